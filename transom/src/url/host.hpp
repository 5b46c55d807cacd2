#pragma once

// The host parser: domains, IPv4 and IPv6 addresses, and the opaque hosts of non-special URLs.

#include <string>
#include <string_view>

#include "transom/error.hpp"
#include "transom/url.hpp"

namespace transom::detail {

// A parsed host as a URL holds it: its kind and its serialization ("example.com",
// "192.168.0.1", "[::1]", "%C3%A9t%C3%A9", or "" for the empty host).
struct parsed_host {
  url_host_kind kind = url_host_kind::none;
  std::string text;

  friend bool operator==(const parsed_host&, const parsed_host&) = default;
};

// The reason given when a domain would need internationalised-domain processing.
inline constexpr std::string_view idna_unsupported_reason =
    "internationalized domain names (IDNA) are not supported";

// Parses a non-empty host text. `is_opaque` is set for non-special URLs.
[[nodiscard]] result<parsed_host> parse_host(std::string_view input, bool is_opaque);

}  // namespace transom::detail
