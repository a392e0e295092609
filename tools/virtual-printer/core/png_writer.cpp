#include "png_writer.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace ravo::vprinter {

bool write_png(const std::string& path, const Bitmap& page) {
  if (page.empty()) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  std::vector<png_byte> row(static_cast<std::size_t>(page.width + 7) / 8);
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(page.width), static_cast<png_uint_32>(page.height), 1,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, 7992, 7992, PNG_RESOLUTION_METER);  // 203 dpi
    png_write_info(png, info);
    for (int y = 0; y < page.height; ++y) {
      std::fill(row.begin(), row.end(), 0xFF);
      for (int x = 0; x < page.width; ++x)
        if (page.at(x, y)) row[x / 8] &= static_cast<png_byte>(~(0x80 >> (x % 8)));
      png_write_row(png, row.data());
    }
    png_write_end(png, info);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && ok;
}

}  // namespace ravo::vprinter
