// JPEG through libjpeg-turbo, straight into the picture's rows as RGBX (CMYK files converted here).

#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include <bit>
#include <csetjmp>
#include <memory>
#include <new>

#include "platform/picture_pixels.h"
#include "platform/linux/picture_formats.h"

namespace ravo::platform::posix {

namespace {

static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

struct ErrorManager {
  jpeg_error_mgr standard;
  std::jmp_buf jump;
};

[[noreturn]] void leave(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }
void quiet(j_common_ptr) {}

// Adobe's CMYK JPEGs store the inks inverted, which is what nearly every CMYK file is.
std::uint32_t from_inverted_cmyk(const std::uint8_t* p) {
  const std::uint32_t k = p[3];
  return colour((p[0] * k + 127) / 255, (p[1] * k + 127) / 255, (p[2] * k + 127) / 255);
}

// Kept apart from anything with a destructor: a libjpeg error returns here by longjmp.
Decoded read_jpeg(jpeg_decompress_struct& info, ErrorManager& errors, FileBytes file, Picture& picture) {
  if (setjmp(errors.jump)) return Decoded::undecodable;
  jpeg_create_decompress(&info);
  // Progressive files keep every coefficient in memory: bounded, so that a header alone cannot claim it all.
  info.mem->max_memory_to_use = 1L << 30;
  jpeg_mem_src(&info, file.data, static_cast<unsigned long>(file.size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return Decoded::undecodable;
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBX;
  const Decoded allocated = allocate_picture(info.image_width, info.image_height, picture);
  if (allocated != Decoded::picture) return allocated;
  jpeg_start_decompress(&info);
  if (info.output_width != picture.width || info.output_height != picture.height || info.output_components != 4)
    return Decoded::undecodable;
  while (info.output_scanline < info.output_height) {
    const JDIMENSION y = info.output_scanline;
    auto* row = reinterpret_cast<JSAMPROW>(picture.row(y));
    if (jpeg_read_scanlines(&info, &row, 1) != 1) return Decoded::undecodable;
    std::uint32_t* pixel = picture.row(y);
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      pixel[x] = cmyk ? from_inverted_cmyk(reinterpret_cast<const std::uint8_t*>(pixel + x)) : pixel[x] & 0x00FFFFFF;
    }
  }
  jpeg_finish_decompress(&info);
  return Decoded::picture;
}

}  // namespace

Decoded decode_jpeg(FileBytes file, Picture& picture) {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.standard);
  errors.standard.error_exit = leave;
  errors.standard.output_message = quiet;
  const Decoded result = read_jpeg(info, errors, file, picture);
  jpeg_destroy_decompress(&info);
  return result;
}

}  // namespace ravo::platform::posix
