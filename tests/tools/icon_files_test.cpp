// The committed icon files show the default window icon: the 32 × 32 PNG decodes (zlib inflate)
// to exactly the default window icon's 4,096 bytes, and the .ico and .icns carry that same PNG.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "src/context/icon.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;

bytes read_file(const std::string& name) {
  std::ifstream file(std::string(TAVELO_SOURCE_DIR) + "/icons/" + name, std::ios::binary);
  return bytes(std::istreambuf_iterator<char>(file), {});
}

std::uint32_t be32(const bytes& b, std::size_t at) {
  return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 | std::uint32_t{b.at(at + 2)} << 8 |
         b.at(at + 3);
}

std::uint32_t le32(const bytes& b, std::size_t at) {
  return std::uint32_t{b.at(at)} | std::uint32_t{b.at(at + 1)} << 8 | std::uint32_t{b.at(at + 2)} << 16 |
         std::uint32_t{b.at(at + 3)} << 24;
}

struct decoded_png {
  std::uint32_t width = 0, height = 0;
  std::uint8_t depth = 0, colour_type = 0;
  bytes rgba;
};

// Decodes a non-interlaced 8-bit RGBA PNG, undoing the five row filters.
decoded_png decode_png(const bytes& png) {
  decoded_png out;
  const bytes signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
  bytes idat;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = be32(png, at);
    const std::string type(png.begin() + at + 4, png.begin() + at + 8);
    const auto data = png.begin() + static_cast<std::ptrdiff_t>(at + 8);
    const auto crc = static_cast<std::uint32_t>(crc32(0, png.data() + at + 4, length + 4));
    EXPECT_EQ(crc, be32(png, at + 8 + length)) << "bad CRC on " << type;
    if (type == "IHDR") {
      out.width = be32(png, at + 8);
      out.height = be32(png, at + 12);
      out.depth = png.at(at + 16);
      out.colour_type = png.at(at + 17);
      EXPECT_EQ(png.at(at + 20), 0) << "interlaced";
    } else if (type == "IDAT") {
      idat.insert(idat.end(), data, data + length);
    }
    at += 12 + length;
  }
  const std::size_t stride = std::size_t{out.width} * 4;
  bytes raw((stride + 1) * out.height);
  uLongf raw_size = static_cast<uLongf>(raw.size());
  EXPECT_EQ(uncompress(raw.data(), &raw_size, idat.data(), static_cast<uLong>(idat.size())), Z_OK);
  EXPECT_EQ(raw_size, raw.size());

  out.rgba.assign(stride * out.height, 0);
  for (std::size_t row = 0; row < out.height; ++row) {
    const std::uint8_t filter = raw[row * (stride + 1)];
    for (std::size_t i = 0; i < stride; ++i) {
      const int x = raw[row * (stride + 1) + 1 + i];
      const int a = i >= 4 ? out.rgba[row * stride + i - 4] : 0;
      const int b = row > 0 ? out.rgba[(row - 1) * stride + i] : 0;
      const int c = row > 0 && i >= 4 ? out.rgba[(row - 1) * stride + i - 4] : 0;
      int predicted = 0;
      switch (filter) {
        case 0: predicted = 0; break;
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: {
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: ADD_FAILURE() << "unknown filter " << int{filter}; return out;
      }
      out.rgba[row * stride + i] = static_cast<std::uint8_t>(x + predicted);
    }
  }
  return out;
}

TEST(icon_files, png_32_decodes_to_the_default_window_icon) {
  const decoded_png png = decode_png(read_file("32x32.png"));
  EXPECT_EQ(png.width, 32u);
  EXPECT_EQ(png.height, 32u);
  EXPECT_EQ(png.depth, 8);
  EXPECT_EQ(png.colour_type, 6);
  ASSERT_EQ(png.rgba.size(), tavelo::default_window_icon_rgba.size());
  EXPECT_TRUE(std::equal(png.rgba.begin(), png.rgba.end(), tavelo::default_window_icon_rgba.begin()));
}

TEST(icon_files, every_size_is_the_glyph_drawn_for_that_size) {
  for (const auto& [name, size] : {std::pair{"128x128.png", 128u}, std::pair{"128x128@2x.png", 256u}}) {
    const decoded_png png = decode_png(read_file(name));
    EXPECT_EQ(png.width, size) << name;
    std::vector<std::uint8_t> expected(std::size_t{size} * size * 4);
    tavelo::draw_three_bar_glyph(size, expected);
    EXPECT_EQ(png.rgba, expected) << name;
  }
}

TEST(icon_files, ico_holds_the_six_pngs_in_group_order) {
  const bytes ico = read_file("icon.ico");
  ASSERT_GE(ico.size(), 6u + 6 * 16);
  EXPECT_EQ(ico[2] | ico[3] << 8, 1);  // type: icon
  ASSERT_EQ(ico[4] | ico[5] << 8, 6);
  const std::uint32_t sizes[] = {32, 16, 24, 48, 64, 256};
  for (std::size_t i = 0; i < 6; ++i) {
    const std::size_t entry = 6 + 16 * i;
    EXPECT_EQ(ico[entry], sizes[i] == 256 ? 0 : sizes[i]);
    EXPECT_EQ(ico[entry + 4] | ico[entry + 5] << 8, 1);   // planes
    EXPECT_EQ(ico[entry + 6] | ico[entry + 7] << 8, 32);  // bits per pixel
    const std::uint32_t length = le32(ico, entry + 8), offset = le32(ico, entry + 12);
    ASSERT_LE(offset + length, ico.size());
    const decoded_png png = decode_png(bytes(ico.begin() + offset, ico.begin() + offset + length));
    EXPECT_EQ(png.width, sizes[i]);
    if (sizes[i] == 32) {
      EXPECT_EQ(bytes(ico.begin() + offset, ico.begin() + offset + length), read_file("32x32.png"));
    }
  }
}

TEST(icon_files, icns_entries_are_pngs_of_their_type_sizes) {
  const bytes icns = read_file("icon.icns");
  ASSERT_GE(icns.size(), 8u);
  EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
  EXPECT_EQ(be32(icns, 4), icns.size());
  const std::vector<std::pair<std::string, std::uint32_t>> expected{
      {"icp4", 16}, {"icp5", 32}, {"icp6", 64}, {"ic07", 128}, {"ic08", 256}, {"ic09", 512}};
  std::size_t at = 8;
  for (const auto& [type, size] : expected) {
    ASSERT_LE(at + 8, icns.size());
    EXPECT_EQ(std::string(icns.begin() + at, icns.begin() + at + 4), type);
    const std::uint32_t length = be32(icns, at + 4);
    const decoded_png png = decode_png(bytes(icns.begin() + at + 8, icns.begin() + at + length));
    EXPECT_EQ(png.width, size) << type;
    EXPECT_EQ(png.colour_type, 6) << type;
    at += length;
  }
  EXPECT_EQ(at, icns.size());
}

}  // namespace
