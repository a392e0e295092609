// The one place a decoded picture's pixels are allocated, after its size has been checked.

#include <algorithm>
#include <new>

#include "platform/picture_decoder.h"

namespace ravo::platform {

Decoded check_size(std::uint64_t width, std::uint64_t height, const PictureLimits& limits) {
  if (width == 0 || height == 0) return Decoded::undecodable;
  // Each factor is checked first, so the product cannot wrap.
  if (width > max_picture_pixels || height > max_picture_pixels || width * height > max_picture_pixels)
    return Decoded::too_large;
  if (width > limits.max_width || height > limits.max_height) return Decoded::too_large;
  return Decoded::picture;
}

Decoded allocate_picture(std::uint64_t width, std::uint64_t height, Picture& picture, const PictureLimits& limits) {
  if (const Decoded checked = check_size(width, height, limits); checked != Decoded::picture) return checked;
  const std::uint64_t kept = std::min<std::uint64_t>(width, limits.kept_columns);
  picture.pixels.reset(new (std::nothrow) std::uint32_t[kept * height]);
  if (!picture.pixels) return Decoded::out_of_memory;
  picture.width = static_cast<std::uint32_t>(kept);
  picture.height = static_cast<std::uint32_t>(height);
  return Decoded::picture;
}

}  // namespace ravo::platform
