/*
 * Turns RGBA pixels or a decoded picture into one grey byte per pixel. The RGBA conversion checks
 * nothing itself, so usable() must have accepted its pixels first.
 */
#include "image/grey_picture.h"

namespace ravo::image {

bool usable(const RgbaPixels& pixels) {
  // Dividing the stride avoids 4 * width, which could wrap in 32 bits: stride 11 gives 2, too
  // little for width 3.
  return pixels.bytes != nullptr && pixels.width != 0 && pixels.height != 0 && pixels.stride / 4 >= pixels.width &&
         std::uint64_t{pixels.width} * pixels.height <= platform::max_picture_pixels;
}

GreyPicture grey_from_rgba(const RgbaPixels& pixels) {
  GreyPicture grey{pixels.width, pixels.height, std::vector<std::uint8_t>(std::size_t{pixels.width} * pixels.height)};
  for (std::uint32_t y = 0; y < pixels.height; ++y) {
    const std::uint8_t* in = pixels.bytes + y * pixels.stride;
    std::uint8_t* out = grey.row(y);
    for (std::uint32_t x = 0; x < pixels.width; ++x, in += 4) out[x] = grey_over_white(in[0], in[1], in[2], in[3]);
  }
  return grey;
}

GreyPicture grey_from_picture(const platform::Picture& picture) {
  GreyPicture grey{picture.width, picture.height,
                   std::vector<std::uint8_t>(std::size_t{picture.width} * picture.height)};
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const std::uint32_t* in = picture.row(y);
    std::uint8_t* out = grey.row(y);
    // Red is the low byte: 0x000000FF reads as r = 255 and becomes grey 77.
    for (std::uint32_t x = 0; x < picture.width; ++x)
      out[x] = grey_over_white(in[x] & 0xFF, (in[x] >> 8) & 0xFF, (in[x] >> 16) & 0xFF, 255);
  }
  return grey;
}

}  // namespace ravo::image
