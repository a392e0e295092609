#pragma once
// Pictures as grey levels, the form scaling and dithering work on: one byte per pixel, 0 black to 255
// white, rows top first. Colours become grey by their luminance, after transparent pixels have been laid
// over white paper.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/picture_decoder.h"

namespace ravo::image {

struct GreyPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> levels;  // width * height, row after row

  const std::uint8_t* row(std::uint32_t y) const { return levels.data() + std::size_t{y} * width; }
  std::uint8_t* row(std::uint32_t y) { return levels.data() + std::size_t{y} * width; }
};

// The grey of a colour with its opacity (alpha 255 opaque, 0 transparent) over white: luminance with the
// weights 77, 150, 29 of 256 (0.299, 0.587, 0.114), the darkness scaled by the opacity, rounded.
constexpr std::uint8_t grey_over_white(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t alpha) {
  const std::uint32_t darkness = (65280 - (77 * r + 150 * g + 29 * b)) * alpha;  // up to 65280 * 255
  return static_cast<std::uint8_t>(255 - (darkness + 32640) / 65280);
}

// Caller's pixels: 4 bytes each, red, green, blue, alpha; each row starts `stride` bytes after the last.
struct RgbaPixels {
  const std::uint8_t* bytes = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t stride = 0;
};

// True when the pixels can be read: not null, not empty, a stride of at least 4 * width, and no more
// than the largest picture the library takes.
bool usable(const RgbaPixels& pixels);

// The grey picture of usable pixels.
GreyPicture grey_from_rgba(const RgbaPixels& pixels);

// The grey picture of a decoded file (0x00BBGGRR colours, already over white).
GreyPicture grey_from_picture(const platform::Picture& picture);

}  // namespace ravo::image
