#pragma once

// Percent-encoding and -decoding of URL parts.

#include <string>
#include <string_view>

namespace transom::detail {

// The sets of code points that a URL part percent-encodes. Every set contains the C0 controls
// and everything above U+007E.
enum class encode_set : unsigned char {
  c0_control,     // opaque hosts and opaque paths
  fragment,       // c0_control and space " < > `
  query,          // c0_control and space " # < >
  special_query,  // query and '  (queries of special URLs)
  path,           // query and ? ` { }
  userinfo,       // path and / : ; = @ [ \ ] ^ |
};

[[nodiscard]] bool in_encode_set(unsigned char byte, encode_set set) noexcept;

// Appends `text` to `out`, writing each byte in `set` as "%XX" (upper-case hex). `text` is
// UTF-8, so this is the UTF-8 percent-encoding of its code points.
void percent_encode_into(std::string& out, std::string_view text, encode_set set);

// Appends one byte of UTF-8 text to `out`, as "%XX" when it is in `set`.
void percent_encode_into(std::string& out, char byte, encode_set set);

// Replaces each "%XX" of two hex digits by its byte; any other '%' stays as it is.
[[nodiscard]] std::string percent_decode(std::string_view text);

}  // namespace transom::detail
