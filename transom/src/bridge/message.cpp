#include "bridge/message.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <vector>

namespace transom::detail {

namespace {

std::unexpected<error> invalid(std::string reason, std::source_location where = std::source_location::current()) {
  return make_error(error_kind::parse, "invalid bridge message: " + std::move(reason), where);
}

// The deepest nesting of arrays and objects in a JSON text, counted outside strings, or more
// than `limit` as soon as it is passed. Checked before parsing so that nothing deeper than the
// limit is ever built or walked.
bool nesting_within(std::string_view text, std::size_t limit) noexcept {
  std::size_t depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    }
  }
  return true;
}

bool has_control_character(std::string_view s, bool allow_tab = false) noexcept {
  return std::ranges::any_of(s, [allow_tab](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && !(allow_tab && c == '\t')) || u == 0x7F;
  });
}

template <std::size_t N>
result<void> exact_members(const nlohmann::json& object, const std::array<std::string_view, N>& names,
                           std::string_view what) {
  if (!object.is_object()) return invalid(std::string(what) + " is not an object");
  for (std::string_view name : names)
    if (!object.contains(name)) return invalid(std::string(what) + " has no \"" + std::string(name) + "\" member");
  if (object.size() != names.size()) {
    for (const auto& [name, value] : object.items())
      if (std::ranges::find(names, name) == names.end())
        return invalid(std::string(what) + " has an unknown member \"" + name.substr(0, 64) + '"');
  }
  return {};
}

result<header_map> decode_headers(const nlohmann::json& value) {
  if (!value.is_object()) return invalid("\"headers\" is not an object");
  if (value.size() > max_headers) return invalid("more than " + std::to_string(max_headers) + " headers");
  header_map headers;
  for (const auto& [name, text] : value.items()) {
    if (name.empty() || name.size() > max_header_name_bytes || has_control_character(name))
      return invalid("a header name is empty, too long or holds a control character");
    if (!text.is_string()) return invalid("header \"" + name + "\" is not text");
    const auto& s = text.get_ref<const std::string&>();
    if (s.size() > max_header_value_bytes || has_control_character(s, true))
      return invalid("header \"" + name + "\" is too long or holds a control character");
    headers.emplace_hint(headers.end(), name, s);
  }
  return headers;
}

}  // namespace

result<nlohmann::json> parse_message_json(std::string_view text) {
  if (text.size() > max_message_bytes)
    return invalid("longer than " + std::to_string(max_message_bytes) + " bytes");
  if (!nesting_within(text, max_nesting)) return invalid("nested deeper than " + std::to_string(max_nesting));

  // JSON.parse keeps the last of repeated names; a message that repeats one is refused instead,
  // so that no two readers can see different calls in one text.
  std::vector<std::optional<std::set<std::string, std::less<>>>> open;
  bool repeated = false;
  const auto check = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using ev = nlohmann::json::parse_event_t;
    switch (event) {
      case ev::object_start: open.emplace_back(std::in_place); break;
      case ev::array_start: open.emplace_back(std::nullopt); break;
      case ev::object_end:
      case ev::array_end:
        if (!open.empty()) open.pop_back();
        break;
      case ev::key:
        if (!open.empty() && open.back() && !open.back()->insert(parsed.get<std::string>()).second) repeated = true;
        break;
      case ev::value: break;
    }
    return true;
  };
  nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), check, /*allow_exceptions=*/false);
  if (value.is_discarded()) return invalid("not JSON");
  if (repeated) return invalid("an object repeats a member name");
  return value;
}

result<bridge_message> decode_message(nlohmann::json value) {
  static constexpr std::array<std::string_view, 4> members{"cmd", "payload", "headers", "key"};
  if (auto shape = exact_members(value, members, "the message"); !shape) return std::unexpected(shape.error());

  auto& cmd = value["cmd"];
  if (!cmd.is_string()) return invalid("\"cmd\" is not text");
  const auto& name = cmd.get_ref<const std::string&>();
  if (name.empty()) return invalid("\"cmd\" is empty");
  if (name.size() > max_command_bytes)
    return invalid("\"cmd\" is longer than " + std::to_string(max_command_bytes) + " bytes");
  if (has_control_character(name)) return invalid("\"cmd\" holds a control character");
  if (!value["key"].is_string()) return invalid("\"key\" is not text");
  auto headers = decode_headers(value["headers"]);
  if (!headers) return std::unexpected(std::move(headers.error()));

  return bridge_message{
      .cmd = std::move(cmd.get_ref<std::string&>()),
      .payload = std::move(value["payload"]),
      .headers = std::move(*headers),
      .key = std::move(value["key"].get_ref<std::string&>()),
  };
}

result<bridge_message> decode_message(std::string_view text) {
  auto value = parse_message_json(text);
  if (!value) return std::unexpected(std::move(value.error()));
  return decode_message(std::move(*value));
}

result<enveloped_message> decode_envelope(nlohmann::json value) {
  static constexpr std::array<std::string_view, 2> members{"id", "message"};
  if (auto shape = exact_members(value, members, "the envelope"); !shape) return std::unexpected(shape.error());
  auto& id = value["id"];
  const bool well_formed = id.is_string() && id.get_ref<const std::string&>().size() == call_id_size &&
                           std::ranges::all_of(id.get_ref<const std::string&>(), [](char c) {
                             return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                           });
  if (!well_formed) return invalid("\"id\" is not 32 lower-case hex digits");
  return enveloped_message{.id = std::move(id.get_ref<std::string&>()), .message = std::move(value["message"])};
}

const std::string* presented_key(const nlohmann::json& message) noexcept {
  if (!message.is_object()) return nullptr;
  const auto found = message.find("key");
  if (found == message.end() || !found->is_string()) return nullptr;
  return &found->get_ref<const std::string&>();
}

}  // namespace transom::detail
