#pragma once
// Picture files made by the tests, byte by byte, so that both test programs (and the fuzz seeds) have
// the same fixtures without an encoding library: PNG with stored (uncompressed) deflate blocks, BMP of
// every bit depth, GIF with literal codes only.

#include <cstdint>
#include <string>
#include <vector>

#include "hex.h"

namespace ravo::testing {

// Colours 0x00BBGGRR, rows from the top; alpha per pixel (0 transparent .. 255 opaque), or none.
struct TestPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> colours;
  std::vector<std::uint8_t> alpha;

  std::uint32_t at(std::uint32_t x, std::uint32_t y) const { return colours[std::size_t{y} * width + x]; }
};

// Every pixel one colour.
TestPicture plain_picture(std::uint32_t width, std::uint32_t height, std::uint32_t colour);
// A pattern that crosses both dark thresholds often: colours picked from `palette` by a hash of (x, y).
TestPicture pattern_picture(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& palette,
                            std::uint32_t seed = 1);

enum class PngKind { rgb, rgba, palette, palette_with_transparency, grey };
ByteVector png_file(const TestPicture& picture, PngKind kind);
// One PNG chunk (length, type, body, CRC) whose length field may claim more than the body holds.
void png_chunk(ByteVector& out, const char* type, const ByteVector& body, std::uint32_t declared_length);

// bits 1, 4, 8 (a palette of the picture's colours, which must fit), 16 (5 bits per channel: colours are
// widened as v << 3 | v >> 2), 24 or 32 (the fourth byte 0).
ByteVector bmp_file(const TestPicture& picture, int bits, bool top_down);
// The colours a 16-bit BMP can hold exactly: each channel's 5 bits widened.
std::uint32_t bmp16_colour(std::uint32_t colour);

// The picture with its palette in a global colour table; pixels with alpha 0 use the transparent index.
// Interlaced: the rows in the four passes (every 8th from 0, every 8th from 4, every 4th from 2, every
// 2nd from 1).
ByteVector gif_file(const TestPicture& picture, bool interlaced = false);

// A file under the test's temporary directory; returns its full path.
std::string write_temp_file(const std::string& name, const ByteVector& bytes);
std::string temp_directory();

}  // namespace ravo::testing
