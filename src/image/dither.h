#pragma once
// From grey levels to one bit per dot, packed as row bytes (eight dots a byte, the leftmost in bit 7,
// the dots after the last pixel of a row blank). A dot is printed where the picture is dark.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/grey_picture.h"

namespace ravo::image {

enum class Dither {
  threshold,        // a dot where the grey is below 128
  floyd_steinberg,  // error diffusion: 7/16 right, 3/16 below left, 5/16 below, 1/16 below right
  atkinson,         // error diffusion: 1/8 to each of six neighbours, a quarter of the error dropped
  bayer,            // ordered: the grey against a 4 x 4 matrix of thresholds
};

// Rows of packed dots.
struct DotRows {
  std::uint32_t width = 0;  // dots per row
  std::uint32_t height = 0;
  std::uint32_t row_bytes = 0;      // (width + 7) / 8
  std::vector<std::uint8_t> bytes;  // row_bytes * height, row after row

  const std::uint8_t* row(std::uint32_t y) const { return bytes.data() + std::size_t{y} * row_bytes; }
};

// The 4 x 4 ordered-dither matrix, [row][column]: a pixel is a dot when its grey is below
// 16 * m + 8, so that a flat grey g prints (256 - g) / 16 of every 16 dots, rounded.
inline constexpr std::uint8_t bayer_matrix[4][4] = {
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
};

DotRows dither(const GreyPicture& picture, Dither method);

// Dithering a picture that arrives a band of rows at a time, so that a page of any height needs the
// memory of one band: the errors diffused out of one band's last rows are carried into the next, and
// the rows keep their place in the ordered pattern, so the bands dithered in turn give exactly the
// dots of the whole picture.
class BandDither {
 public:
  BandDither(std::uint32_t width, Dither method);

  // The dots of the next rows (a band as wide as the picture) into `dots`, whose storage is reused.
  void next(const GreyPicture& band, DotRows& dots);

  std::uint32_t width() const { return width_; }

 private:
  std::uint32_t width_;
  Dither method_;
  std::uint32_t rows_done_ = 0;  // only its value modulo 4 matters, so wrapping is harmless
  std::vector<int> errors_;      // four rows of carried errors, for the diffusing dithers
  std::vector<std::uint32_t> levels_;
};

}  // namespace ravo::image
