/*
 * Encodes by looking up each ASCII byte in a compile-time table that holds one bit per encode_set.
 * Bytes from 0x80 up skip the table and are always encoded, so each byte of a multi-byte UTF-8
 * sequence becomes its own %XX. Decoding ignores the sets and turns each well-formed %XX back into
 * a byte.
 */
#include "url/percent_encode.hpp"

#include <array>
#include <cstdint>

#include "url/ascii.hpp"

namespace transom::detail {

namespace {

// The bit index is the enumerator's value, so all six sets fit in one byte; for example path, the
// fifth enumerator (value 4), gives 0x10.
constexpr std::uint8_t bit(encode_set set) noexcept {
  return static_cast<std::uint8_t>(1u << static_cast<unsigned>(set));
}

// One bit per set for each ASCII code point; bytes outside printable ASCII are in every set.
constexpr std::array<std::uint8_t, 128> make_ascii_table() {
  std::array<std::uint8_t, 128> table{};
  auto add = [&table](std::string_view chars, std::uint8_t bits) {
    for (char c : chars) table[static_cast<unsigned char>(c)] |= bits;
  };
  const std::uint8_t fragment_and_up = bit(encode_set::fragment);
  const std::uint8_t query_and_up = bit(encode_set::query) | bit(encode_set::special_query) |
                                    bit(encode_set::path) | bit(encode_set::userinfo);
  const std::uint8_t path_and_up = bit(encode_set::path) | bit(encode_set::userinfo);
  const std::uint8_t userinfo_only = bit(encode_set::userinfo);
  // Controls and DEL get 0xFF, which sets every bit including c0_control. No add call below
  // touches c0_control, so among ASCII bytes that set holds only these.
  for (unsigned c = 0; c < 0x20; ++c) table[c] = 0xFF;
  table[0x7F] = 0xFF;
  add(" \"<>", static_cast<std::uint8_t>(fragment_and_up | query_and_up));
  add("`", fragment_and_up);
  add("#", query_and_up);
  add("'", bit(encode_set::special_query));
  // add ORs bits in, so a character can gain bits from several lines. The backtick gets fragment
  // above and path and userinfo here.
  add("?`{}", path_and_up);
  add("/:;=@[\\]^|", userinfo_only);
  return table;
}

constexpr std::array<std::uint8_t, 128> ascii_table = make_ascii_table();

constexpr char upper_hex[] = "0123456789ABCDEF";

}  // namespace

bool in_encode_set(unsigned char byte, encode_set set) noexcept {
  if (byte >= 0x80) return true;
  return (ascii_table[byte] & bit(set)) != 0;
}

void percent_encode_into(std::string& out, char c, encode_set set) {
  const auto byte = static_cast<unsigned char>(c);
  if (!in_encode_set(byte, set)) {
    out.push_back(c);
    return;
  }
  out.push_back('%');
  out.push_back(upper_hex[byte >> 4]);
  out.push_back(upper_hex[byte & 0xF]);
}

void percent_encode_into(std::string& out, std::string_view text, encode_set set) {
  for (char c : text) percent_encode_into(out, c, set);
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs two characters after the '%'. A trailing "%4" or a "%zz" is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex_digit(text[i + 1]) &&
        is_ascii_hex_digit(text[i + 2])) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace transom::detail
