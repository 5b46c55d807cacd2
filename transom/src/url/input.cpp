/*
 * Cleans raw URL text before parsing. prepare_input trims C0 controls and spaces from both ends,
 * then scans once for any tab, newline or invalid UTF-8. Only if it finds one does it rebuild the
 * text into caller-owned storage through append_cleaned. repair_utf8 uses the same rebuild but
 * keeps tabs and newlines. utf8_sequence_length is the shared validity test; append_cleaned runs
 * its own lead-byte analysis only when that test returns 0.
 */
#include "url/input.hpp"

namespace transom::detail {

namespace {

// The UTF-8 encoding of U+FFFD, appended once for each invalid subpart.
constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

bool is_tab_or_newline(char c) noexcept { return c == '\t' || c == '\n' || c == '\r'; }

bool is_c0_control_or_space(char c) noexcept {
  // The unsigned cast keeps bytes from 0x80 up out of this set, which spans NUL through space.
  return static_cast<unsigned char>(c) <= 0x20;
}

// The defaults accept any continuation byte; callers narrow the range only for the byte after an
// E0, ED, F0 or F4 lead.
bool is_continuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF) noexcept {
  return byte >= low && byte <= high;
}

// Appends `text` to `out` with invalid sequences replaced; when `drop_tabs` is set, tabs and
// newlines are left out as well.
void append_cleaned(std::string& out, std::string_view text, bool drop_tabs) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (!(drop_tabs && is_tab_or_newline(text[i]))) out.push_back(text[i]);
      ++i;
      continue;
    }
    if (const std::size_t n = utf8_sequence_length(text, i); n != 0) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    // An invalid sequence: its lead byte and the continuation bytes that were still acceptable
    // become one U+FFFD; the byte that broke it is read again.
    std::size_t skip = 1;
    const std::size_t rest = text.size() - i;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    std::size_t needed = 0;
    // Stray continuation bytes and the leads C0, C1 and F5 to FF leave needed at 0, so each one
    // becomes its own replacement.
    if (byte >= 0xC2 && byte <= 0xDF) needed = 1;
    else if (byte >= 0xE0 && byte <= 0xEF) {
      needed = 2;
      if (byte == 0xE0) second_low = 0xA0;
      if (byte == 0xED) second_high = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      needed = 3;
      if (byte == 0xF0) second_low = 0x90;
      if (byte == 0xF4) second_high = 0x8F;
    }
    // For example, with "\xE2\x82A", E2 needs 2 and 0x82 is in range, so skip becomes 2. 'A' then
    // stops the loop, so both bytes become one U+FFFD and 'A' is read next as ASCII.
    if (needed > 0 && rest > 1 && is_continuation(at(1), second_low, second_high)) {
      skip = 2;
      while (skip <= needed && skip < rest && is_continuation(at(skip))) ++skip;
    }
    out.append(replacement_character);
    i += skip;
  }
}

}  // namespace

// Precondition: i < text.size(), because at(0) reads text[i] unchecked.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) noexcept {
  const std::size_t rest = text.size() - i;
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  // C0 and C1 are excluded because they could only start overlong two-byte forms.
  if (lead >= 0xC2 && lead <= 0xDF) return rest >= 2 && is_continuation(at(1)) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    // Bounds from the UTF-8 standard: after E0 the floor A0 rejects overlong forms, and after ED
    // the ceiling 9F rejects surrogates.
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    return rest >= 3 && is_continuation(at(1), low, high) && is_continuation(at(2)) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    // After F0 the floor 90 rejects overlong forms, and after F4 the ceiling 8F keeps code points
    // at or below U+10FFFF.
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    return rest >= 4 && is_continuation(at(1), low, high) && is_continuation(at(2)) &&
                   is_continuation(at(3))
               ? 4
               : 0;
  }
  return 0;
}

std::string repair_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_cleaned(out, text, false);
  return out;
}

std::string_view prepare_input(std::string_view input, std::string& storage) {
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);

  bool clean = true;
  // The scan stops at the first tab, newline or invalid byte; if none is found, the trimmed view
  // of input is returned without copying.
  for (std::size_t i = 0; i < input.size() && clean;) {
    const char c = input[i];
    if (is_tab_or_newline(c)) {
      clean = false;
    } else if (static_cast<unsigned char>(c) < 0x80) {
      ++i;
    } else if (const std::size_t n = utf8_sequence_length(input, i); n != 0) {
      i += n;
    } else {
      clean = false;
    }
  }
  if (clean) return input;

  // The returned view points into storage, so it is valid only while the caller keeps storage
  // alive and unchanged.
  storage.clear();
  storage.reserve(input.size() + 8);
  append_cleaned(storage, input, true);
  return storage;
}

}  // namespace transom::detail
