/*
 * Writes a bitmap as a PNG row by row, packing one-byte dots into bits. write_png owns the file,
 * the libpng structures and the row buffer, while write_rows makes the calls that may jump on
 * error, so cleanup happens in one place.
 */
#include "png_writer.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace ravo::vprinter {

namespace {

// libpng reports errors by longjmp: this frame holds nothing but plain values, so nothing is skipped.
bool write_rows(png_structp png, png_infop info, std::FILE* file, const Bitmap& page, png_bytep row,
                std::size_t row_size) {
  // Must precede the libpng calls below: an error in one of them returns here with a nonzero
  // value.
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(page.width), static_cast<png_uint_32>(page.height), 1,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, 7992, 7992, PNG_RESOLUTION_METER);  // 203 dpi
  png_write_info(png, info);
  for (int y = 0; y < page.height; ++y) {
    // A set bit is white in greyscale, so the row starts white and printed dots clear bits: x = 10
    // clears 0x20 in row[1].
    for (std::size_t i = 0; i < row_size; ++i) row[i] = 0xFF;
    const std::uint8_t* dots = &page.dots[static_cast<std::size_t>(y) * page.width];
    for (int x = 0; x < page.width; ++x)
      if (dots[x]) row[x / 8] &= static_cast<png_byte>(~(0x80 >> (x % 8)));
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

bool write_png(const std::string& path, const Bitmap& page) {
  if (page.empty()) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Rounded up to whole bytes: 576 dots need 72 bytes, 577 need 73.
  std::vector<png_byte> row(static_cast<std::size_t>(page.width + 7) / 8);
  const bool ok = png && info && write_rows(png, info, file, page, row.data(), row.size());
  png_destroy_write_struct(&png, &info);
  // The file is closed whatever happened before, and a failed close counts as failure because
  // buffered data may be written only then.
  return std::fclose(file) == 0 && ok;
}

}  // namespace ravo::vprinter
