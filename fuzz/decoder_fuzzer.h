#pragma once
// One fuzz target per decoder: the input is a whole file; what decodes is also decoded cropped to its
// first columns and turned into each of the picture commands, so that the sampling runs over whatever
// sizes the decoder lets through.

#include <cstddef>
#include <cstdint>

#include "image/column_bands.h"
#include "image/down_logo.h"
#include "image/raster_image.h"
#include "image/sampling.h"
#include "platform/linux/picture_formats.h"

namespace ravo::fuzz {

template <class Decode>
int run(Decode decode, const std::uint8_t* data, std::size_t size) {
  platform::Picture picture;
  platform::posix::Source source(platform::posix::FileBytes{data, size});
  if (decode(source, picture, {}) != platform::Decoded::picture) return 0;
  if (picture.width == 0 || picture.height == 0 || !picture.pixels) __builtin_trap();
  (void)image::down_logo_command(picture);
  (void)image::raster_command(picture, image::dark_below_white);
  // Decoded again keeping only the first columns (as the band print does): the cropped rows must be
  // the whole picture's.
  constexpr std::uint32_t kept = 7;
  if (picture.width > kept) {
    platform::PictureLimits limits;
    limits.kept_columns = kept;
    platform::Picture cropped;
    platform::posix::Source again(platform::posix::FileBytes{data, size});
    if (decode(again, cropped, limits) != platform::Decoded::picture || cropped.width != kept ||
        cropped.height != picture.height)
      __builtin_trap();
    for (std::uint32_t y = 0; y < picture.height; ++y)
      for (std::uint32_t x = 0; x < kept; ++x)
        if (((cropped.row(y)[x] ^ picture.row(y)[x]) & 0xFFFFFF) != 0) __builtin_trap();
  }
  auto bands = image::column_bands(std::move(picture));
  while (bands.source.next()) {
  }
  return 0;
}

}  // namespace ravo::fuzz
