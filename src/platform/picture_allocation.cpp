// The one place a decoded picture's pixels are allocated, after its size has been checked.

#include <new>

#include "platform/picture_decoder.h"

namespace ravo::platform {

Decoded allocate_picture(std::uint64_t width, std::uint64_t height, Picture& picture) {
  if (width == 0 || height == 0) return Decoded::undecodable;
  // Each factor is checked first, so the product cannot wrap.
  if (width > max_picture_pixels || height > max_picture_pixels || width * height > max_picture_pixels)
    return Decoded::too_large;
  picture.pixels.reset(new (std::nothrow) std::uint32_t[width * height]);
  if (!picture.pixels) return Decoded::out_of_memory;
  picture.width = static_cast<std::uint32_t>(width);
  picture.height = static_cast<std::uint32_t>(height);
  return Decoded::picture;
}

}  // namespace ravo::platform
