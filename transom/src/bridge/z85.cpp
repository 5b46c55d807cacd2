#include "bridge/z85.hpp"

#include <string_view>

namespace transom::detail {

namespace {

constexpr std::string_view alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(alphabet.size() == 85);

}  // namespace

bool z85_encode(std::span<const std::uint8_t> bytes, std::span<char> out) noexcept {
  if (bytes.size() % 4 != 0 || out.size() != bytes.size() / 4 * 5) return false;
  for (std::size_t group = 0; group < bytes.size() / 4; ++group) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | bytes[group * 4 + i];
    // Most significant digit first.
    for (std::size_t i = 5; i-- > 0;) {
      out[group * 5 + i] = alphabet[value % 85];
      value /= 85;
    }
  }
  return true;
}

}  // namespace transom::detail
