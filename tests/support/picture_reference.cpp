/*
 * Works out the bytes expected for three printer commands. Each builder writes a header, then
 * packs pixels eight to a byte through dot(), which compares seen_colour() with a threshold. The
 * builders may step past the picture's edges, because dot() answers false there and so pads with
 * blank bits.
 */
#include "picture_reference.h"

namespace ravo::testing::reference {

namespace {

bool dot(const TestPicture& p, std::uint64_t x, std::uint64_t y, std::uint32_t threshold) {
  if (x >= p.width || y >= p.height) return false;
  // The comparison is strict: with threshold_white, 0xFFFFFF stays blank and 0xFFFFFE prints.
  return seen_colour(p, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) < threshold;
}

// The topmost pixel lands in the highest bit: dots at y0 and y0 + 7 alone give 0x81.
std::uint8_t column_byte(const TestPicture& p, std::uint64_t x, std::uint64_t y0) {
  std::uint8_t byte = 0;
  for (int n = 0; n < 8; ++n)
    if (dot(p, x, y0 + n, threshold_8000000)) byte |= static_cast<std::uint8_t>(0x80 >> n);
  return byte;
}

}  // namespace

std::uint32_t seen_colour(const TestPicture& p, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = std::size_t{y} * p.width + x;
  // An empty alpha means an opaque picture. A partial alpha leaves the colour unblended.
  if (!p.alpha.empty() && p.alpha[i] == 0) return 0xFFFFFF;
  return p.colours[i];
}

ByteVector down_logo(const TestPicture& p) {
  // Both sizes round up to whole bytes: a width of 10 gives wr 16 and a width field of 2.
  const std::uint64_t wr = (p.width + 7ull) / 8 * 8, hr = (p.height + 7ull) / 8 * 8;
  ByteVector out{0x1C,
                 0x71,
                 0x01,
                 static_cast<std::uint8_t>((wr / 8) % 256),
                 static_cast<std::uint8_t>((wr / 8) / 256),
                 static_cast<std::uint8_t>((hr / 8) % 256),
                 static_cast<std::uint8_t>((hr / 8) / 256)};
  for (std::uint64_t x = 0; x < wr; ++x)
    for (std::uint64_t y0 = 0; y0 < hr; y0 += 8) out.push_back(column_byte(p, x, y0));
  out.insert(out.end(), {0, 0, 0});
  return out;
}

std::vector<ByteVector> column_bands(const TestPicture& p) {
  const std::uint64_t columns = p.width < 640 ? p.width : 640;
  const std::uint64_t hr = (p.height + 23ull) / 24 * 24;
  std::vector<ByteVector> bands;
  // The bound is inclusive, so a blank band follows the picture: a height of 24 gives bands at 0
  // and 24.
  for (std::uint64_t y0 = 0; y0 <= hr; y0 += 24) {
    ByteVector band{0x1B, 0x2A, 0x21, static_cast<std::uint8_t>(columns % 256),
                    static_cast<std::uint8_t>(columns / 256)};
    for (std::uint64_t x = 0; x < columns; ++x)
      for (int part = 0; part < 3; ++part) band.push_back(column_byte(p, x, y0 + 8 * part));
    band.insert(band.end(), {0x1B, 0x4A, 0x18});
    bands.push_back(band);
  }
  return bands;
}

ByteVector raster(const TestPicture& p, std::uint32_t threshold) {
  const std::uint64_t x_bytes = (p.width + 7ull) / 8;
  ByteVector out{0x1D,
                 0x76,
                 0x30,
                 0x00,
                 static_cast<std::uint8_t>(x_bytes % 256),
                 static_cast<std::uint8_t>(x_bytes / 256),
                 static_cast<std::uint8_t>(p.height % 256),
                 static_cast<std::uint8_t>(p.height / 256)};
  for (std::uint64_t y = 0; y < p.height; ++y)
    for (std::uint64_t x0 = 0; x0 < x_bytes * 8; x0 += 8) {
      std::uint8_t byte = 0;
      for (int n = 0; n < 8; ++n)
        if (dot(p, x0 + n, y, threshold)) byte |= static_cast<std::uint8_t>(0x80 >> n);
      out.push_back(byte);
    }
  return out;
}

}  // namespace ravo::testing::reference
