// icongen: writes the program's icon files from the one three-bar glyph drawing.
//
//   icongen <folder>
//
// writes into <folder>:
//   icon-32.png, icon-16.png, icon-24.png, icon-48.png, icon-64.png, icon-256.png
//                   the executable's icon images (8-bit RGBA PNGs)
//   tavelo.ico      those six PNGs in that order, for the executable's icon group
//   32x32.png, 128x128.png, 128x128@2x.png, icon.icns, icon.ico
//                   the bundle's icon files (committed under icons/)
//
// Output is deterministic: no time stamps or other metadata, fixed zlib settings.
// Runs on the build host.

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "src/context/icon.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;

void put_be32(bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void put_le16(bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_le32(bytes& out, std::uint32_t v) {
  put_le16(out, v & 0xFFFF);
  put_le16(out, v >> 16);
}

void put_chunk(bytes& out, std::string_view type, const bytes& data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  bytes body(type.begin(), type.end());
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put_be32(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// The glyph at `size` as a PNG: colour type 6 (RGBA), 8 bits per channel, no interlace, every
// row with filter 0, and only the IHDR, IDAT and IEND chunks.
[[nodiscard]] bool encode_png(std::uint32_t size, bytes& png) {
  std::vector<std::uint8_t> rgba(std::size_t{size} * size * 4);
  tavelo::draw_three_bar_glyph(size, rgba);

  bytes raw;
  raw.reserve(rgba.size() + size);
  for (std::uint32_t row = 0; row < size; ++row) {
    raw.push_back(0);
    const auto* begin = rgba.data() + std::size_t{row} * size * 4;
    raw.insert(raw.end(), begin, begin + std::size_t{size} * 4);
  }

  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  bytes packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) {
    return false;
  }
  packed.resize(packed_size);

  static constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  png.assign(signature.begin(), signature.end());
  bytes ihdr;
  put_be32(ihdr, size);
  put_be32(ihdr, size);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // depth 8, RGBA, deflate, adaptive filters, no interlace
  put_chunk(png, "IHDR", ihdr);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", {});
  return true;
}

// An .ico file whose images are PNGs, in the given order: 32 bits per pixel, 1 plane, colour
// count 0 in every directory entry (a 256-pixel side is written as 0, as the format asks).
[[nodiscard]] bytes make_ico(const std::vector<std::pair<std::uint32_t, bytes>>& images) {
  bytes out;
  put_le16(out, 0);  // reserved
  put_le16(out, 1);  // type: icon
  put_le16(out, static_cast<std::uint32_t>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const auto& [size, png] : images) {
    out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
    out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
    out.push_back(0);  // colour count
    out.push_back(0);  // reserved
    put_le16(out, 1);  // planes
    put_le16(out, 32);  // bits per pixel
    put_le32(out, static_cast<std::uint32_t>(png.size()));
    put_le32(out, offset);
    offset += static_cast<std::uint32_t>(png.size());
  }
  for (const auto& entry : images) out.insert(out.end(), entry.second.begin(), entry.second.end());
  return out;
}

// An Apple icon file with PNG-based entries.
[[nodiscard]] bytes make_icns(const std::vector<std::pair<std::string_view, bytes>>& entries) {
  bytes body;
  for (const auto& [type, png] : entries) {
    body.insert(body.end(), type.begin(), type.end());
    put_be32(body, static_cast<std::uint32_t>(png.size() + 8));
    body.insert(body.end(), png.begin(), png.end());
  }
  bytes out{'i', 'c', 'n', 's'};
  put_be32(out, static_cast<std::uint32_t>(body.size() + 8));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

[[nodiscard]] bool write_file(const std::string& path, const bytes& data) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  file.close();
  if (!file) {
    std::cerr << "icongen: cannot write " << path << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: icongen <output folder>\n";
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";

  // The executable's icon group, in its stored order.
  static constexpr std::array<std::uint32_t, 6> group_sizes{32, 16, 24, 48, 64, 256};
  std::vector<std::pair<std::uint32_t, bytes>> group;
  for (const std::uint32_t size : group_sizes) {
    bytes png;
    if (!encode_png(size, png)) {
      std::cerr << "icongen: compression failed at " << size << " px\n";
      return 1;
    }
    if (!write_file(folder + "icon-" + std::to_string(size) + ".png", png)) return 1;
    group.emplace_back(size, std::move(png));
  }
  const bytes ico = make_ico(group);
  if (!write_file(folder + "tavelo.ico", ico)) return 1;

  bytes png128;
  bytes png512;
  if (!encode_png(128, png128) || !encode_png(512, png512)) {
    std::cerr << "icongen: compression failed\n";
    return 1;
  }
  const bytes& png16 = group[1].second;
  const bytes& png32 = group[0].second;
  const bytes& png64 = group[4].second;
  const bytes& png256 = group[5].second;

  // icp4/icp5/icp6: 16, 32, 64 px; ic07/ic08/ic09: 128, 256, 512 px; all PNG data.
  const bytes icns = make_icns({{"icp4", png16}, {"icp5", png32}, {"icp6", png64},
                                {"ic07", png128}, {"ic08", png256}, {"ic09", png512}});

  const bool ok = write_file(folder + "32x32.png", png32) && write_file(folder + "128x128.png", png128) &&
                  write_file(folder + "128x128@2x.png", png256) && write_file(folder + "icon.icns", icns) &&
                  write_file(folder + "icon.ico", ico);
  return ok ? 0 : 1;
}
