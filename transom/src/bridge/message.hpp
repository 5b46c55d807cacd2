#pragma once

// The bridge's messages as the page's script posts them, decoded strictly: a missing or an extra
// member, a member of the wrong type, a repeated member name or a text over the limits is an
// error, never a guess.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "transom/error.hpp"

namespace transom::detail {

using header_map = std::map<std::string, std::string, std::less<>>;

// One call: {"cmd": text, "payload": any JSON, "headers": {name: text}, "key": text}.
struct bridge_message {
  std::string cmd;
  nlohmann::json payload;
  header_map headers;
  std::string key;
};

// The same call wrapped for a transport that answers through a page-side reply function:
// {"id": 32 lower-case hex digits, "message": {...}}.
struct enveloped_message {
  std::string id;
  nlohmann::json message;
};

inline constexpr std::size_t max_message_bytes = 4 * 1024 * 1024;
inline constexpr std::size_t max_nesting = 128;
inline constexpr std::size_t max_command_bytes = 256;
inline constexpr std::size_t max_headers = 64;
inline constexpr std::size_t max_header_name_bytes = 256;
inline constexpr std::size_t max_header_value_bytes = 8 * 1024;
inline constexpr std::size_t call_id_size = 32;

// `text` as one JSON value. Errors (error_kind::parse): over max_message_bytes, nested deeper
// than max_nesting, not JSON (invalid UTF-8 included), or an object with a repeated member name.
[[nodiscard]] result<nlohmann::json> parse_message_json(std::string_view text);

// The call in `value`. Errors (error_kind::parse) name the member at fault.
[[nodiscard]] result<bridge_message> decode_message(nlohmann::json value);
[[nodiscard]] result<bridge_message> decode_message(std::string_view text);

// The envelope in `value`; its message is left for decode_message.
[[nodiscard]] result<enveloped_message> decode_envelope(nlohmann::json value);

// The "key" member of a message object, when it has one that is text; nothing otherwise.
[[nodiscard]] const std::string* presented_key(const nlohmann::json& message) noexcept;

}  // namespace transom::detail
