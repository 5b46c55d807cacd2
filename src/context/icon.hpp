#pragma once

// The three-bar glyph: three equal black bars centred on an opaque white square, with faint rules
// above and below. One drawing serves every size: the default window icon (32 × 32) and the
// executable's and bundle's icon files.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tavelo {

namespace glyph {

// The design, in a 32-unit square, in half units (so edges can sit on half pixels): each shape is
// [x0, x1) × [y0, y1) with its ink (0 = white, 255 = black).
struct shape {
  std::uint32_t x0, x1, y0, y1;
  std::uint32_t ink;
};

inline constexpr std::uint32_t design_units = 64;  // 32 units, in halves
inline constexpr std::array<shape, 5> shapes{{
    {12, 52, 14, 16, 32},   // faint rule, row 7 at 32 px
    {12, 52, 19, 25, 255},  // bar, rows 9.5 to 12.5
    {12, 52, 29, 35, 255},  // bar, rows 14.5 to 17.5
    {12, 52, 39, 45, 255},  // bar, rows 19.5 to 22.5
    {12, 52, 48, 50, 32},   // faint rule, row 24 at 32 px
}};

[[nodiscard]] constexpr std::uint32_t overlap(std::uint64_t a0, std::uint64_t a1, std::uint64_t b0,
                                              std::uint64_t b1) noexcept {
  const auto lo = a0 > b0 ? a0 : b0;
  const auto hi = a1 < b1 ? a1 : b1;
  return hi > lo ? static_cast<std::uint32_t>(hi - lo) : 0;
}

}  // namespace glyph

// Draws the glyph at `size` × `size` into `rgba` (size * size * 4 bytes, rows from the top, RGBA).
// Each pixel's grey is the exact area coverage of the design, rounded; alpha is always 255.
constexpr void draw_three_bar_glyph(std::uint32_t size, std::span<std::uint8_t> rgba) noexcept {
  // Work in a grid where a pixel is `design_units` wide and a design half-unit is `size` wide, so
  // every overlap is an exact integer.
  const std::uint64_t cell = glyph::design_units;
  for (std::uint32_t row = 0; row < size; ++row) {
    for (std::uint32_t col = 0; col < size; ++col) {
      std::uint64_t darkness = 0;  // in units of ink × area
      for (const glyph::shape& s : glyph::shapes) {
        const std::uint64_t ox = glyph::overlap(col * cell, (col + 1) * cell, std::uint64_t{s.x0} * size,
                                                std::uint64_t{s.x1} * size);
        const std::uint64_t oy = glyph::overlap(row * cell, (row + 1) * cell, std::uint64_t{s.y0} * size,
                                                std::uint64_t{s.y1} * size);
        darkness += ox * oy * s.ink;
      }
      const std::uint64_t area = cell * cell;
      const auto dark = static_cast<std::uint32_t>((darkness + area / 2) / area);
      const auto grey = static_cast<std::uint8_t>(255 - (dark > 255 ? 255 : dark));
      const std::size_t at = (std::size_t{row} * size + col) * 4;
      rgba[at + 0] = grey;
      rgba[at + 1] = grey;
      rgba[at + 2] = grey;
      rgba[at + 3] = 255;
    }
  }
}

template <std::uint32_t Size>
[[nodiscard]] constexpr std::array<std::uint8_t, std::size_t{Size} * Size * 4> three_bar_glyph() noexcept {
  std::array<std::uint8_t, std::size_t{Size} * Size * 4> pixels{};
  draw_three_bar_glyph(Size, pixels);
  return pixels;
}

inline constexpr std::uint32_t default_window_icon_size = 32;

// The default window icon's pixels: a constant of the program, drawn at compile time.
inline constexpr std::array<std::uint8_t, 4096> default_window_icon_rgba = three_bar_glyph<default_window_icon_size>();

}  // namespace tavelo
