#pragma once
// One fuzz target per decoder: the input is a whole file; what decodes is also turned into each of the
// picture commands, so that the sampling runs over whatever sizes the decoder lets through.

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
  auto bands = image::column_bands(std::move(picture));
  while (bands.source.next()) {
  }
  return 0;
}

}  // namespace ravo::fuzz
