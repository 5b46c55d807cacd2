#pragma once

#include <string>
#include <string_view>

namespace transom::detail {

// Readies a parser's input: strips leading and trailing C0 controls and spaces, removes every
// tab, line feed and carriage return, and replaces each invalid UTF-8 sequence by U+FFFD the
// way a UTF-8 decoder does (one replacement per maximal invalid subpart). Returns a view of
// `input` when nothing but stripping was needed, else a view of `storage`.
[[nodiscard]] std::string_view prepare_input(std::string_view input, std::string& storage);

// Replaces invalid UTF-8 sequences of `text` by U+FFFD, as prepare_input does.
[[nodiscard]] std::string repair_utf8(std::string_view text);

// The length of the valid UTF-8 sequence at `text[i]`, or 0 when none starts there.
[[nodiscard]] std::size_t utf8_sequence_length(std::string_view text, std::size_t i) noexcept;

}  // namespace transom::detail
