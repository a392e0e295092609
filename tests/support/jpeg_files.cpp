/*
 * Encodes a picture in memory with libjpeg: the settings go in first, then each row is repacked
 * from 0x00BBGGRR words into interleaved samples and handed over, and the finished buffer is
 * copied into a vector.
 */
#include "jpeg_files.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace ravo::testing {

ByteVector jpeg_file(const TestPicture& p, JpegKind kind, int quality, bool progressive) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = p.width;
  info.image_height = p.height;
  info.input_components = kind == JpegKind::grey ? 1 : kind == JpegKind::cmyk ? 4 : 3;
  info.in_color_space = kind == JpegKind::grey ? JCS_GRAYSCALE : kind == JpegKind::cmyk ? JCS_CMYK : JCS_RGB;
  // The defaults depend on in_color_space, so it is set before this call; quality and progression
  // change those defaults and come after it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  // Four bytes per pixel fit the widest kind, CMYK.
  ByteVector row(std::size_t{p.width} * 4);
  while (info.next_scanline < info.image_height) {
    for (std::uint32_t x = 0; x < p.width; ++x) {
      const std::uint32_t c = p.at(x, info.next_scanline);
      switch (kind) {
        case JpegKind::grey:
          row[x] = static_cast<std::uint8_t>(c);
          break;
        case JpegKind::cmyk:
          for (int k = 0; k < 4; ++k) row[4 * x + k] = static_cast<std::uint8_t>(k == 3 ? 255 : c >> (8 * k));
          break;
        case JpegKind::rgb:
          for (int k = 0; k < 3; ++k) row[3 * x + k] = static_cast<std::uint8_t>(c >> (8 * k));
          break;
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  ByteVector out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  // jpeg_mem_dest allocated this with malloc, and destroying the compressor does not free it.
  std::free(buffer);
  return out;
}

}  // namespace ravo::testing
