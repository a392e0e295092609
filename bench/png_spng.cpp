// PNG through libspng, for the benchmark that compares it with libpng: every colour type decoded to
// 8-bit RGBA a row at a time (interlaced pictures whole), then laid over white.

#include <spng.h>

#include <bit>
#include <memory>

#include "platform/linux/picture_formats.h"
#include "platform/picture_pixels.h"

namespace ravo::platform::posix {

namespace {

// A short read becomes SPNG_IO_EOF, so a truncated file makes the decoder call that needed the
// bytes fail.
int read_bytes(spng_ctx*, void* user, void* out, std::size_t length) {
  return static_cast<Source*>(user)->read_exactly(out, length) ? 0 : SPNG_IO_EOF;
}

}  // namespace

Decoded decode_png_spng(Source& source, Picture& picture, const PictureLimits& limits) {
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context(spng_ctx_new(0), spng_ctx_free);
  if (!context) return Decoded::out_of_memory;
  // A checksum mismatch is an error in critical and ancillary chunks alike.
  spng_set_crc_action(context.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
  // libspng's own size limits are opened to the format's maximum, leaving allocate_picture to
  // apply the caller's limits once the header is read.
  spng_set_image_limits(context.get(), 0x7FFFFFFF, 0x7FFFFFFF);
  spng_set_chunk_limits(context.get(), 1 << 20, 1 << 20);
  if (spng_set_png_stream(context.get(), read_bytes, &source) != 0) return Decoded::undecodable;
  spng_ihdr header{};
  if (spng_get_ihdr(context.get(), &header) != 0) return Decoded::undecodable;
  const Decoded allocated = allocate_picture(header.width, header.height, picture, limits);
  if (allocated != Decoded::picture) return allocated;
  const std::size_t row_size = std::size_t{picture.width} * 4;
  spng_trns trns{};
  // Bit 4 of the colour type marks an alpha channel (types 4 and 6); other types can be
  // transparent only through a tRNS chunk.
  const bool transparent = (header.color_type & 4) != 0 || spng_get_trns(context.get(), &trns) == 0;
  // Colour values as stored, without gamma, as libpng gives them.
  if (header.interlace_method != 0) {
    // Interlacing spreads a row's pixels over several passes, so blending waits until the whole
    // picture is decoded.
    if (spng_decode_image(context.get(), picture.pixels.get(), row_size * picture.height, SPNG_FMT_RGBA8,
                          SPNG_DECODE_TRNS) != 0)
      return Decoded::undecodable;
    for (std::uint32_t y = 0; y < picture.height; ++y) rgba_over_white(picture.row(y), picture.width);
    return Decoded::picture;
  }
  // With no buffer, the progressive call only prepares decoding; the loop below fetches the rows.
  if (spng_decode_image(context.get(), nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) != 0)
    return Decoded::undecodable;
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const int status = spng_decode_row(context.get(), picture.row(y), row_size);
    // SPNG_EOI accompanies the final row: at height 200 it is accepted at y = 199, and earlier it
    // means failure.
    if (status != 0 && !(status == SPNG_EOI && y + 1 == picture.height)) return Decoded::undecodable;
    // Opaque rows skip blending and just lose their alpha byte: 0xFF332211 becomes 0x00332211.
    if (transparent)
      rgba_over_white(picture.row(y), picture.width);
    else
      for (std::uint32_t x = 0; x < picture.width; ++x) picture.row(y)[x] &= 0x00FFFFFF;
  }
  return Decoded::picture;
}

}  // namespace ravo::platform::posix
