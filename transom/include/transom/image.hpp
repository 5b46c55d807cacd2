#pragma once

#include <cstdint>
#include <span>

namespace transom {

// An RGBA image (8 bits a channel, rows from the top) whose pixels the shell borrows.
struct image {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace transom
