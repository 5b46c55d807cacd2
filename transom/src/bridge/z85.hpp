#pragma once

// Z85 (ZeroMQ RFC 32): four bytes as five printable characters.

#include <cstdint>
#include <span>

namespace transom::detail {

// Writes the Z85 text of `bytes` to `out`. False, and nothing written, unless the input is a
// whole number of four-byte groups and `out` has room for exactly five characters per group.
[[nodiscard]] bool z85_encode(std::span<const std::uint8_t> bytes, std::span<char> out) noexcept;

}  // namespace transom::detail
