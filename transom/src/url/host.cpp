#include "url/host.hpp"

#include <array>
#include <cstdint>
#include <optional>

#include "url/ascii.hpp"
#include "url/input.hpp"
#include "url/percent_encode.hpp"

namespace transom::detail {

namespace {

bool is_forbidden_host_code_point(char c) noexcept {
  switch (c) {
    case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(char c) noexcept {
  const auto byte = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || byte <= 0x1F || c == '%' || byte == 0x7F;
}

// ---- IPv6 ----

using ipv6_address = std::array<std::uint16_t, 8>;

result<ipv6_address> parse_ipv6(std::string_view input) {
  ipv6_address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  auto at = [&](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : -1; };

  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') return make_error(error_kind::parse, "IPv6 address starts with a single ':'");
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  while (at(pointer) != -1) {
    if (piece_index == 8) return make_error(error_kind::parse, "IPv6 address has too many pieces");
    if (at(pointer) == ':') {
      if (compress) return make_error(error_kind::parse, "IPv6 address is compressed twice");
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && at(pointer) != -1 && is_ascii_hex_digit(static_cast<char>(at(pointer)))) {
      value = value * 0x10 + static_cast<unsigned>(hex_value(static_cast<char>(at(pointer))));
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return make_error(error_kind::parse, "IPv6 address has an empty IPv4 part");
      pointer -= length;
      if (piece_index > 6) return make_error(error_kind::parse, "IPv6 address has no room for its IPv4 part");
      int numbers_seen = 0;
      while (at(pointer) != -1) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(pointer) != '.' || numbers_seen >= 4) {
            return make_error(error_kind::parse, "IPv6 address has a malformed IPv4 part");
          }
          ++pointer;
        }
        if (at(pointer) == -1 || !is_ascii_digit(static_cast<char>(at(pointer)))) {
          return make_error(error_kind::parse, "IPv6 address has a malformed IPv4 part");
        }
        while (at(pointer) != -1 && is_ascii_digit(static_cast<char>(at(pointer)))) {
          const unsigned number = static_cast<unsigned>(at(pointer) - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return make_error(error_kind::parse, "IPv6 address has a leading zero in its IPv4 part");
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return make_error(error_kind::parse, "IPv6 address has an IPv4 number above 255");
          ++pointer;
        }
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return make_error(error_kind::parse, "IPv6 address has a short IPv4 part");
      break;
    }
    if (at(pointer) == ':') {
      ++pointer;
      if (at(pointer) == -1) return make_error(error_kind::parse, "IPv6 address ends in ':'");
    } else if (at(pointer) != -1) {
      return make_error(error_kind::parse, "IPv6 address has an invalid code point");
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return make_error(error_kind::parse, "IPv6 address has too few pieces");
  }
  return address;
}

std::string serialize_ipv6(const ipv6_address& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::optional<std::size_t> compress;
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best_length) {
      best_length = end - i;
      compress = i;
    }
    i = end;
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    const unsigned piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      if (digit != 0 || started || shift == 0) {
        out.push_back(hex[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// ---- IPv4 ----

// Values above 2^32 - 1 are all reported as 2^32: no address part can take them.
constexpr std::uint64_t ipv4_overflow = std::uint64_t{1} << 32;

// One dot-separated number: decimal, octal with a leading "0", or hexadecimal after "0x".
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    const int digit = hex_value(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    if (value < ipv4_overflow) value = value * radix + static_cast<unsigned>(digit);
    if (value > ipv4_overflow) value = ipv4_overflow;
  }
  return value;
}

// Whether a domain's last label makes it an IPv4 address (so that it must parse as one).
bool ends_in_a_number(std::string_view input) {
  if (input.empty()) return false;
  if (input.back() == '.') {
    input.remove_suffix(1);
    if (input.empty()) return false;  // "." alone
  }
  const std::size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_ascii_digit(c);
  return all_digits || parse_ipv4_number(last).has_value();
}

result<std::uint32_t> parse_ipv4(std::string_view input) {
  if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  for (std::size_t start = 0;;) {
    const std::size_t dot = input.find('.', start);
    const std::string_view part = input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (count == 4) return make_error(error_kind::parse, "IPv4 address has more than four parts");
    const auto number = parse_ipv4_number(part);
    if (!number) return make_error(error_kind::parse, "IPv4 address has a part that is not a number");
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return make_error(error_kind::parse, "IPv4 address has a part above 255");
  }
  const std::uint64_t last = numbers[count - 1];
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) {
    return make_error(error_kind::parse, "IPv4 address is out of range");
  }
  std::uint64_t ipv4 = last;
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

// ---- domains ----

// Domain to ASCII for the inputs this parser supports: an ASCII domain without "xn--" labels,
// for which the mapping is ASCII lower-casing. Everything that would need the Unicode IDNA
// mapping and punycode is refused.
result<std::string> domain_to_ascii(std::string domain) {
  if (!is_ascii(domain)) {
    // Bytes that are not UTF-8 decode to U+FFFD, which no domain may hold: a failure whatever
    // the IDNA processing, so say so rather than blame the missing IDNA support.
    if (repair_utf8(domain) != domain || domain.find("\xEF\xBF\xBD") != std::string_view::npos) {
      return make_error(error_kind::parse, "domain is not valid UTF-8 or holds U+FFFD");
    }
    return make_error(error_kind::parse, std::string(idna_unsupported_reason));
  }
  for (char& c : domain) c = to_ascii_lower(c);
  for (std::size_t start = 0; start <= domain.size();) {
    if (domain.compare(start, 4, "xn--") == 0) return make_error(error_kind::parse, std::string(idna_unsupported_reason));
    const std::size_t dot = domain.find('.', start);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return domain;
}

result<parsed_host> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_code_point(c)) return make_error(error_kind::parse, "host holds a forbidden code point");
  }
  parsed_host host{input.empty() ? url_host_kind::empty : url_host_kind::opaque, {}};
  percent_encode_into(host.text, input, encode_set::c0_control);
  return host;
}

}  // namespace

result<parsed_host> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return make_error(error_kind::parse, "IPv6 address lacks its closing ']'");
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(std::move(address.error()));
    return parsed_host{url_host_kind::ipv6, serialize_ipv6(*address)};
  }
  if (is_opaque) return parse_opaque_host(input);
  if (input.empty()) return make_error(error_kind::parse, "host is empty");

  auto ascii_domain = domain_to_ascii(percent_decode(input));
  if (!ascii_domain) return std::unexpected(std::move(ascii_domain.error()));
  for (char c : *ascii_domain) {
    if (is_forbidden_domain_code_point(c)) return make_error(error_kind::parse, "domain holds a forbidden code point");
  }
  if (ends_in_a_number(*ascii_domain)) {
    auto address = parse_ipv4(*ascii_domain);
    if (!address) return std::unexpected(std::move(address.error()));
    return parsed_host{url_host_kind::ipv4, serialize_ipv4(*address)};
  }
  return parsed_host{url_host_kind::domain, std::move(*ascii_domain)};
}

}  // namespace transom::detail
