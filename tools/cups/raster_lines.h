#pragma once
// From the lines of a CUPS raster page to rows of grey levels: 1 or 8 bits a pixel, ink as 1 (255) in
// the black colour space or as 0 in the luminance ones, and only the columns the print head has.

#include <cstdint>

namespace ravo::cups {

struct LineFormat {
  std::uint32_t bits = 8;     // 1 or 8 bits a pixel
  bool ink_is_high = false;   // true: 1 (or 255) is full ink; false: 0 is black
  std::uint32_t first = 0;    // the first column printed
  std::uint32_t columns = 0;  // how many are printed
};

// The columns of a page `width` dots wide that a head of `head_dots` prints (0: as many as there are):
// all of them when they fit; otherwise the head's width from the left edge of the page's printable
// area (`left` dots in, or centred when the page gives none).
struct Columns {
  std::uint32_t first, count;
};
Columns printed_columns(std::uint32_t width, std::uint32_t head_dots, bool has_left, std::uint32_t left);

// The format's columns of one line as grey, 0 black to 255 white.
void grey_from_line(const std::uint8_t* line, const LineFormat& format, std::uint8_t* grey);

}  // namespace ravo::cups
