// PNG through libpng: every colour type expanded to 8-bit RGBA, then laid over white.

#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

#include "platform/picture_pixels.h"
#include "platform/linux/picture_formats.h"

namespace ravo::platform::posix {

namespace {

static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

struct Reader {
  FileBytes file;
  std::size_t at = 0;
};

void read_bytes(png_structp png, png_bytep out, png_size_t length) {
  auto& reader = *static_cast<Reader*>(png_get_io_ptr(png));
  if (reader.file.size - reader.at < length) png_error(png, "truncated");
  std::memcpy(out, reader.file.data + reader.at, length);
  reader.at += length;
}

void quiet(png_structp, png_const_charp) {}
[[noreturn]] void stop(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// RGBA bytes in each 32-bit word (0xAABBGGRR) to 0x00BBGGRR over white.
void lay_over_white(Picture& picture) {
  std::uint32_t* pixel = picture.pixels.get();
  std::uint32_t* const end = pixel + std::size_t{picture.width} * picture.height;
  for (; pixel != end; ++pixel) {
    const std::uint32_t v = *pixel;
    const std::uint32_t a = v >> 24;
    *pixel = a == 255 ? v & 0x00FFFFFF : colour_over_white(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, a);
  }
}

// Kept apart from anything with a destructor: a libpng error returns here by longjmp.
Decoded read_png(png_structp png, png_infop info, Reader& reader, Picture& picture,
                 std::unique_ptr<png_bytep[]>& row_store, bool& transparent) {
  if (setjmp(png_jmpbuf(png))) return Decoded::undecodable;
  png_set_read_fn(png, &reader, read_bytes);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const Decoded allocated = allocate_picture(width, height, picture);
  if (allocated != Decoded::picture) return allocated;
  row_store.reset(new (std::nothrow) png_bytep[height]);
  if (!row_store) return Decoded::out_of_memory;
  png_bytep* const rows = row_store.get();
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = reinterpret_cast<png_bytep>(picture.row(y));

  png_set_expand(png);    // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_strip_16(png);  // 16-bit channels keep their high byte
  png_set_gray_to_rgb(png);
  // Opaque pictures get a zero fourth byte and are done; the others' alpha is laid over white after.
  transparent = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
  png_set_add_alpha(png, transparent ? 0xFF : 0x00, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != std::size_t{width} * 4) return Decoded::undecodable;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return Decoded::picture;
}

}  // namespace

Decoded decode_png(FileBytes file, Picture& picture) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, stop, quiet);
  if (png == nullptr) return Decoded::out_of_memory;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Decoded::out_of_memory;
  }
  // Both limits above the largest picture the size check lets through, so that it decides.
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
  // Mutated inputs would otherwise nearly all stop at a checksum.
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#endif
  Reader reader{file};
  std::unique_ptr<png_bytep[]> row_store;
  bool transparent = false;
  const Decoded result = read_png(png, info, reader, picture, row_store, transparent);
  png_destroy_read_struct(&png, &info, nullptr);
  if (result == Decoded::picture && transparent) lay_over_white(picture);
  return result;
}

}  // namespace ravo::platform::posix
