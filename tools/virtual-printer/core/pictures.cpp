/*
 * Unpacks one-bit picture data into bitmaps holding one byte per dot. Both functions clip the
 * picture to the given maxima but step through the data by its full column or row size, so clipped
 * parts do not shift the rest. Data that ends early ends the decoding, and the remaining dots stay
 * as the bitmap was created.
 */
#include "pictures.h"

#include <algorithm>

namespace ravo::vprinter {

Bitmap columns_picture(std::span<const std::uint8_t> data, int columns, int bytes_per_column, int max_columns,
                       int max_rows) {
  Bitmap b(std::min(columns, max_columns), std::min(bytes_per_column * 8, max_rows));
  for (int x = 0; x < b.width; ++x)
    for (int j = 0; j < bytes_per_column; ++j) {
      // With 3 bytes per column, x = 2 and j = 1 read byte 7.
      const std::size_t at = static_cast<std::size_t>(x) * bytes_per_column + j;
      if (at >= data.size()) return b;
      for (int bit = 0; bit < 8 && j * 8 + bit < b.height; ++bit)
        if (data[at] & (0x80 >> bit)) b.at(x, j * 8 + bit) = 1;
    }
  return b;
}

Bitmap raster_picture(std::span<const std::uint8_t> data, int width, int height, int row_bytes, int max_width,
                      int max_rows) {
  Bitmap b(std::min(width, max_width), std::min(height, max_rows));
  if (b.empty()) return b;
  for (int y = 0; y < b.height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * row_bytes;
    std::uint8_t* out = &b.dots[static_cast<std::size_t>(y) * b.width];
    // whole bytes of the row first, then the dots of a last byte cut by the width
    for (int x = 0; x < b.width; x += 8) {
      const std::size_t at = row + static_cast<std::size_t>(x / 8);
      if (at >= data.size()) return b;
      const std::uint8_t byte = data[at];
      const int n = std::min(8, b.width - x);
      // A width of 10 takes 8 dots from the first byte and the top 2 bits of the second.
      for (int bit = 0; bit < n; ++bit) out[x + bit] = (byte >> (7 - bit)) & 1;
    }
  }
  return b;
}

}  // namespace ravo::vprinter
