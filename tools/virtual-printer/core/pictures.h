#pragma once
// The printer's picture data decoded into dots.

#include <cstdint>
#include <span>

#include "bitmap.h"

namespace ravo::vprinter {

// Column-major pictures (ESC *, FS q, GS *, ESC &): each column is `bytes_per_column` bytes from the top,
// the top dot in bit 7. No wider than max_columns, no taller than max_rows.
Bitmap columns_picture(std::span<const std::uint8_t> data, int columns, int bytes_per_column, int max_columns,
                       int max_rows);
// Row-major pictures (GS v 0, GS ( L): rows of `row_bytes` bytes, the leftmost dot in bit 7.
Bitmap raster_picture(std::span<const std::uint8_t> data, int width, int height, int row_bytes, int max_width,
                      int max_rows);

}  // namespace ravo::vprinter
