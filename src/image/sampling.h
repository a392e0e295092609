#pragma once
// Dots from colours. A pixel is a dot when its colour 0x00BBGGRR, as an unsigned number, is below the
// operation's dark threshold (at most 0xFFFFFF); bits 24-31 of a pixel are ignored. Eight dots make a byte, the first
// in bit 7: a row byte holds eight neighbours of one row from the left, a column byte eight of one column from the top.
// Dots outside the picture are blank, and only the pixels that are sent are read.

#include <cstddef>
#include <cstdint>

#include "platform/picture_decoder.h"

namespace ravo::image {

// Stored logos, column bands and the USB raster print: mostly blue decides (B <= 121 is a dot).
inline constexpr std::uint32_t dark_below_8000000 = 8'000'000;
// The unified raster print: everything but pure white is a dot.
inline constexpr std::uint32_t dark_below_white = 0xFFFFFF;

// The (count + 7) / 8 row bytes of `count` pixels; the dots after the last pixel are blank.
void pack_row(const std::uint32_t* pixels, std::uint32_t count, std::uint32_t threshold, std::uint8_t* out);

// An 8 x 8 block of dots, one byte per row with the top row in the high byte, turned into one byte per
// column with the left column in the high byte.
constexpr std::uint64_t transpose_dots(std::uint64_t x) {
  x = (x & 0xAA55AA55AA55AA55) | ((x & 0x00AA00AA00AA00AA) << 7) | ((x >> 7) & 0x00AA00AA00AA00AA);
  x = (x & 0xCCCC3333CCCC3333) | ((x & 0x0000CCCC0000CCCC) << 14) | ((x >> 14) & 0x0000CCCC0000CCCC);
  x = (x & 0xF0F0F0F00F0F0F0F) | ((x & 0x00000000F0F0F0F0) << 28) | ((x >> 28) & 0x00000000F0F0F0F0);
  return x;
}

// The column bytes with top row y0 of columns 0 .. columns - 1 (columns <= the picture's width):
// column x's byte goes to out[x * stride]. Rows from the picture's height on are blank.
void pack_columns(const platform::Picture& picture, std::uint32_t y0, std::uint32_t columns, std::uint32_t threshold,
                  std::uint8_t* out, std::size_t stride);

}  // namespace ravo::image
