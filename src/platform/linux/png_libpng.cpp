// PNG through libpng, a row at a time straight into the picture's rows: every colour type expanded to
// 8-bit RGBA, then laid over white row by row.

#include <png.h>

#include <bit>
#include <csetjmp>
#include <memory>
#include <new>

#include "platform/linux/picture_formats.h"
#include "platform/picture_pixels.h"

namespace ravo::platform::posix {

namespace {

static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

// The largest chunk libpng may allocate whole. The chunks kept (PLTE, tRNS) are under a kilobyte and the
// image data are read in pieces whatever the picture's size, so no picture needs more.
constexpr png_alloc_size_t chunk_limit = 1 << 20;

void read_bytes(png_structp png, png_bytep out, png_size_t length) {
  if (!static_cast<Source*>(png_get_io_ptr(png))->read_exactly(out, length)) png_error(png, "truncated");
}

void quiet(png_structp, png_const_charp) {}
[[noreturn]] void stop(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Kept apart from anything with a destructor: a libpng error returns here by longjmp.
Decoded read_png(png_structp png, png_infop info, Source& source, Picture& picture, const PictureLimits& limits,
                 std::unique_ptr<std::uint32_t[]>& scratch) {
  if (setjmp(png_jmpbuf(png))) return Decoded::undecodable;
  png_set_read_fn(png, &source, read_bytes);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const Decoded allocated = allocate_picture(width, height, picture, limits);
  if (allocated != Decoded::picture) return allocated;

  png_set_expand(png);    // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_strip_16(png);  // 16-bit channels keep their high byte
  png_set_gray_to_rgb(png);
  // Opaque pictures get a zero fourth byte and are done; the others' alpha is laid over white.
  const bool transparent =
      (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
  png_set_add_alpha(png, transparent ? 0xFF : 0x00, PNG_FILLER_AFTER);
  const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  const bool cropped = picture.width < width;
  const int passes = cropped ? PNG_INTERLACE_ADAM7_PASSES : png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != std::size_t{width} * 4) return Decoded::undecodable;
  if (!cropped) {
    // Straight into the rows. Each pass goes over every row; libpng fills in that pass's pixels and
    // keeps the others.
    for (int pass = 0; pass < passes; ++pass) {
      const bool last = pass == passes - 1;
      for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, reinterpret_cast<png_bytep>(picture.row(y)), nullptr);
        if (last && transparent) rgba_over_white(picture.row(y), width);
      }
    }
  } else {
    // Whole rows (or each pass's reduced rows) through one row of scratch; only the kept columns stay.
    scratch.reset(new (std::nothrow) std::uint32_t[width]);
    if (!scratch) return Decoded::out_of_memory;
    for (int pass = 0; pass < (interlaced ? passes : 1); ++pass) {
      const png_uint_32 rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
      const png_uint_32 columns = interlaced ? PNG_PASS_COLS(width, pass) : width;
      if (rows == 0 || columns == 0) continue;  // libpng skips an empty pass too
      for (png_uint_32 r = 0; r < rows; ++r) {
        png_read_row(png, reinterpret_cast<png_bytep>(scratch.get()), nullptr);
        const png_uint_32 y = interlaced ? PNG_ROW_FROM_PASS_ROW(r, pass) : r;
        std::uint32_t* const row = picture.row(y);
        for (png_uint_32 c = 0; c < columns; ++c) {
          const png_uint_32 x = interlaced ? PNG_COL_FROM_PASS_COL(c, pass) : c;
          if (x >= picture.width) break;
          row[x] = scratch[c];
        }
      }
    }
    if (transparent)
      for (png_uint_32 y = 0; y < height; ++y) rgba_over_white(picture.row(y), picture.width);
  }
  png_read_end(png, nullptr);
  return Decoded::picture;
}

}  // namespace

Decoded decode_png(Source& source, Picture& picture, const PictureLimits& limits) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, stop, quiet);
  if (png == nullptr) return Decoded::out_of_memory;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Decoded::out_of_memory;
  }
  // Both size limits above the largest picture the size check lets through, so that it decides.
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_set_chunk_malloc_max(png, chunk_limit);
  // Only IHDR, PLTE, tRNS, IDAT and IEND matter to a printed picture: every other chunk is skipped unread
  // (text, profiles and suggested palettes are neither decompressed nor kept).
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
  // Mutated inputs would otherwise nearly all stop at a checksum.
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#endif
  std::unique_ptr<std::uint32_t[]> scratch;
  const Decoded result = read_png(png, info, source, picture, limits, scratch);
  png_destroy_read_struct(&png, &info, nullptr);
  return result;
}

}  // namespace ravo::platform::posix
