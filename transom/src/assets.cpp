#include "transom/assets.hpp"

namespace transom {

std::optional<std::span<const std::byte>> embedded_assets::get(std::string_view key) const {
  for (const auto& [k, bytes] : m_files.entries)
    if (k == key) return bytes;
  return std::nullopt;
}

void embedded_assets::iterate(const std::function<void(std::string_view, std::span<const std::byte>)>& visit) const {
  for (const auto& [k, bytes] : m_files.entries) visit(k, bytes);
}

std::vector<csp_hash> embedded_assets::csp_hashes(std::string_view key) const {
  std::vector<csp_hash> out = m_global_hashes;
  for (const auto& [k, hashes] : m_page_hashes.entries)
    if (k == key) out.insert(out.end(), hashes.begin(), hashes.end());
  return out;
}

}  // namespace transom
