// PNG through libspng: every colour type decoded to 8-bit RGBA, then laid over white. Kept for the
// benchmark that compares it with libpng.

#include <spng.h>

#include <bit>
#include <memory>

#include "platform/picture_pixels.h"
#include "platform/linux/picture_formats.h"

namespace ravo::platform::posix {

Decoded decode_png_spng(FileBytes file, Picture& picture) {
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context(spng_ctx_new(0), spng_ctx_free);
  if (!context) return Decoded::out_of_memory;
  spng_set_crc_action(context.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
  spng_set_image_limits(context.get(), 0x7FFFFFFF, 0x7FFFFFFF);
  if (spng_set_png_buffer(context.get(), file.data, file.size) != 0) return Decoded::undecodable;
  spng_ihdr header{};
  if (spng_get_ihdr(context.get(), &header) != 0) return Decoded::undecodable;
  const Decoded allocated = allocate_picture(header.width, header.height, picture);
  if (allocated != Decoded::picture) return allocated;
  const std::size_t size = std::size_t{picture.width} * picture.height * 4;
  // Colour values as stored, without gamma, as libpng gives them.
  if (spng_decode_image(context.get(), picture.pixels.get(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0)
    return Decoded::undecodable;
  spng_trns trns{};
  const bool transparent = (header.color_type & 4) != 0 || spng_get_trns(context.get(), &trns) == 0;
  std::uint32_t* pixel = picture.pixels.get();
  if (!transparent) {
    // Opaque: only the fourth byte to clear.
    for (std::uint32_t* const end = pixel + std::size_t{picture.width} * picture.height; pixel != end; ++pixel)
      *pixel &= 0x00FFFFFF;
    return Decoded::picture;
  }
  std::uint32_t* const end = pixel + std::size_t{picture.width} * picture.height;
  for (; pixel != end; ++pixel) {
    const std::uint32_t v = *pixel;
    const std::uint32_t a = v >> 24;
    *pixel = a == 255 ? v & 0x00FFFFFF : colour_over_white(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, a);
  }
  return Decoded::picture;
}

}  // namespace ravo::platform::posix
