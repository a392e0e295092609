/*
 * Chooses the columns of a page that the print head can take and turns those columns of each line
 * into grey bytes. The range from printed_columns reaches grey_from_line through the LineFormat,
 * and the line must be long enough to hold it.
 */
#include "raster_lines.h"

#include <algorithm>
#include <cstring>

namespace ravo::cups {

Columns printed_columns(std::uint32_t width, std::uint32_t head_dots, bool has_left, std::uint32_t left) {
  if (head_dots == 0 || width <= head_dots) return {0, width};
  const std::uint32_t spare = width - head_dots;
  // With 640 dots on a head of 576, 64 are spare. A left edge of 100 is held to 64 so that the
  // range ends at the page's edge, and a centred page starts at 32.
  return {has_left ? std::min(left, spare) : spare / 2, head_dots};
}

void grey_from_line(const std::uint8_t* line, const LineFormat& format, std::uint8_t* grey) {
  const std::uint8_t flip = format.ink_is_high ? 0xFF : 0x00;
  if (format.bits == 8) {
    const std::uint8_t* __restrict from = line + format.first;
    std::uint8_t* __restrict to = grey;
    if (!format.ink_is_high) {
      std::memcpy(to, from, format.columns);
      return;
    }
    for (std::uint32_t x = 0; x < format.columns; ++x) to[x] = static_cast<std::uint8_t>(255 - from[x]);
    return;
  }
  // One bit a pixel, the leftmost in bit 7: set is white in the luminance spaces, ink in the black one.
  for (std::uint32_t x = 0; x < format.columns; ++x) {
    const std::uint32_t column = format.first + x;
    // Column 10 is in byte 1, shifted down by 7 - 2 = 5. The XOR with 0xFF then makes ink 0 when
    // set bits are ink.
    const bool set = (line[column / 8] >> (7 - column % 8)) & 1;
    grey[x] = static_cast<std::uint8_t>((set ? 0xFF : 0x00) ^ flip);
  }
}

}  // namespace ravo::cups
