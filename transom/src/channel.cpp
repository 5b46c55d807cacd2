#include "channel.hpp"

#include <algorithm>
#include <charconv>

namespace transom::detail {

void channel_store::put(std::uint32_t id, nlohmann::json data) {
  const std::lock_guard lock(m_lock);
  m_waiting.insert_or_assign(id, std::move(data));
}

std::optional<nlohmann::json> channel_store::take(std::uint32_t id) {
  const std::lock_guard lock(m_lock);
  auto found = m_waiting.find(id);
  if (found == m_waiting.end()) return std::nullopt;
  nlohmann::json data = std::move(found->second);
  m_waiting.erase(found);
  return data;
}

namespace {

bool same_name(std::string_view a, std::string_view b) noexcept {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, {}, lower, lower);
}

class channel_plugin final : public plugin {
 public:
  explicit channel_plugin(channel_store& store) : m_store(store) {}

  std::string_view name() const noexcept override { return "channel"; }
  result<void> initialize(const nlohmann::json&) override { return {}; }

  std::optional<invoke_reply> handle(const invoke_request& request) override {
    if (request.command != "fetch") return std::nullopt;
    const auto id = channel_id(request.headers);
    if (!id) return invoke_reply(std::unexpect, "missing channel id header");
    auto data = m_store.take(*id);
    if (!data) return invoke_reply(std::unexpect, "data not found");
    return invoke_reply(std::move(*data));
  }

 private:
  channel_store& m_store;
};

}  // namespace

std::optional<std::uint32_t> channel_id(const header_map& headers) noexcept {
  const auto found = std::ranges::find_if(headers, [](const auto& h) { return same_name(h.first, channel_id_header); });
  if (found == headers.end()) return std::nullopt;
  const std::string& text = found->second;
  std::uint32_t id = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  // from_chars takes no sign, space or prefix; an empty text, trailing characters or a number
  // too large for 32 bits is no id.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return id;
}

std::unique_ptr<plugin> make_channel_plugin(channel_store& store) { return std::make_unique<channel_plugin>(store); }

}  // namespace transom::detail
