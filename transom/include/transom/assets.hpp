#pragma once

// Web content embedded in a program, behind the interface the shell serves it through.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace transom {

// A content-security hash of an inline script or style, e.g. "'sha256-...'".
struct csp_hash {
  enum class kind { script, style } kind;
  std::string hash;
};

// The shell's view of embedded assets. Called on the main thread.
class assets {
 public:
  virtual ~assets() = default;

  // Prepares the assets once, before the first window loads.
  virtual void setup() = 0;
  // The stored bytes of the asset under `key` (a path such as "index.html"), or nothing.
  [[nodiscard]] virtual std::optional<std::span<const std::byte>> get(std::string_view key) const = 0;
  // Calls `visit` with every asset's key and bytes.
  virtual void iterate(const std::function<void(std::string_view, std::span<const std::byte>)>& visit) const = 0;
  // The content-security hashes that apply to the page `key`: its own and the global ones.
  [[nodiscard]] virtual std::vector<csp_hash> csp_hashes(std::string_view key) const = 0;
};

// A table from key to value placed by a keyed hash, as a generated asset table is.
template <class Value>
struct keyed_table {
  std::uint64_t hash_key = 0;
  std::vector<std::pair<std::string_view, Value>> entries;
};

// Assets compiled into the program: key → bytes, global hashes, per-page hashes.
class embedded_assets final : public assets {
 public:
  embedded_assets(keyed_table<std::span<const std::byte>> files, std::vector<csp_hash> global_hashes,
                  keyed_table<std::vector<csp_hash>> page_hashes)
      : m_files(std::move(files)), m_global_hashes(std::move(global_hashes)), m_page_hashes(std::move(page_hashes)) {}

  void setup() override {}
  [[nodiscard]] std::optional<std::span<const std::byte>> get(std::string_view key) const override;
  void iterate(const std::function<void(std::string_view, std::span<const std::byte>)>& visit) const override;
  [[nodiscard]] std::vector<csp_hash> csp_hashes(std::string_view key) const override;

 private:
  keyed_table<std::span<const std::byte>> m_files;
  std::vector<csp_hash> m_global_hashes;
  keyed_table<std::vector<csp_hash>> m_page_hashes;
};

}  // namespace transom
