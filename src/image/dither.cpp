// Each row is made as levels of 0 (dot) or 255 (blank), or as the grey itself for the threshold, and
// packed by the same dot packer as the picture files. Error diffusion runs left to right on every row;
// each share of an error is the error times its weight divided and truncated toward zero, so the sums
// can be followed by hand.

#include "image/dither.h"

#include <algorithm>
#include <array>

#include "image/sampling.h"

namespace ravo::image {

namespace {

constexpr std::uint32_t middle = 128;  // below it is dark

// A value (grey plus the errors carried to it) against the middle: what is left once it is printed as
// a dot (0) or left blank (255).
constexpr int error_of(int value) { return value - (value < static_cast<int>(middle) ? 0 : 255); }

// 0 for a dot, 255 for blank, without a branch: the choice is as good as random in a dithered picture,
// and a mispredicted branch per pixel would cost more than all the rest of the pixel's work.
constexpr int blank_level(int value) { return ((static_cast<int>(middle) - 1 - value) >> 31) & 255; }

// No error is ever beyond +-127: a first pixel's is not, and each pixel gets at most one whole error in
// shares (7 + 3 + 5 + 1 sixteenths, or six eighths), so a value stays within -127 .. 382 and its error
// within +-127 again. The shares come from tables over that range: a lookup is the only step between
// one pixel and the next, and it replaces the divisions.
constexpr int lowest_value = -127;
constexpr int values = 382 - lowest_value + 1;

// Floyd-Steinberg's four shares of one error.
struct FloydSteinbergShares {
  int right, below_left, below, below_right;
};

constexpr std::array<FloydSteinbergShares, values> floyd_steinberg_shares = [] {
  std::array<FloydSteinbergShares, values> table{};
  for (int i = 0; i < values; ++i) {
    const int error = error_of(i + lowest_value);
    table[i] = {error * 7 / 16, error * 3 / 16, error * 5 / 16, error / 16};
  }
  return table;
}();

constexpr std::array<int, values> atkinson_share = [] {
  std::array<int, values> table{};
  for (int i = 0; i < values; ++i) table[i] = error_of(i + lowest_value) / 8;
  return table;
}();

// The shares bound for the right and for the row below are kept in locals until they are complete, so
// each pixel reads the carried errors once and writes each row of them once: no chain through memory.

// Floyd-Steinberg over one row: `here` holds the errors carried into this row, and `below` is filled with
// those for the next; pixel x's entry is at x + 1.
void floyd_steinberg_row(const std::uint8_t* grey, std::uint32_t width, const int* here, int* below,
                         std::uint32_t* out) {
  int right = 0;       // 7/16 of the last error, for this pixel
  int under = 0;       // what pixel x below has so far: 1/16 from x - 1
  int under_next = 0;  // the same for pixel x + 1
  for (std::uint32_t x = 0; x < width; ++x) {
    const int value = grey[x] + here[x + 1] + right;
    const FloydSteinbergShares& shares = floyd_steinberg_shares[static_cast<std::size_t>(value - lowest_value)];
    right = shares.right;
    below[x] = under + shares.below_left;  // pixel x - 1 below is complete
    under = under_next + shares.below;
    under_next = shares.below_right;
    out[x] = static_cast<std::uint32_t>(blank_level(value));
  }
  below[width] = under;
  below[width + 1] = under_next;
}

// Atkinson over one row: `below` already holds what the row above sent two rows down, and gets this
// row's shares added; `further` is filled afresh. Pixel x's entry is at x + 1.
void atkinson_row(const std::uint8_t* grey, std::uint32_t width, const int* here, int* below, int* further,
                  std::uint32_t* out) {
  int right = 0, right_next = 0;  // for pixels x and x + 1 of this row
  int under_before = 0;           // this row's shares so far for pixel x - 1 below
  int under = 0;                  // and for pixel x below
  for (std::uint32_t x = 0; x < width; ++x) {
    const int value = grey[x] + here[x + 1] + right;
    const int level = blank_level(value);
    const int share = atkinson_share[static_cast<std::size_t>(value - lowest_value)];
    right = right_next + share;
    right_next = share;
    below[x] += under_before + share;  // pixel x - 1 below is complete
    under_before = under + share;
    under = share;
    further[x + 1] = share;
    out[x] = static_cast<std::uint32_t>(level);
  }
  below[width] += under_before;
  below[width + 1] += under;
  // The spare entries, so that what lands on them never adds up over the rows.
  further[0] = further[width + 1] = further[width + 2] = 0;
}

void bayer_row(const std::uint8_t* grey, std::uint32_t width, std::uint32_t y, std::uint32_t* out) {
  const std::uint8_t* thresholds = bayer_matrix[y % 4];
  for (std::uint32_t x = 0; x < width; ++x) out[x] = grey[x] < 16u * thresholds[x % 4] + 8 ? 0 : 255;
}

}  // namespace

DotRows dither(const GreyPicture& picture, Dither method) {
  const std::uint32_t width = picture.width;
  DotRows dots{width, picture.height, (width + 7) / 8, {}};
  dots.bytes.resize(std::size_t{dots.row_bytes} * dots.height);
  std::vector<std::uint32_t> levels(width);
  // Three rows of carried errors, used in turn.
  const std::size_t span = std::size_t{width} + 3;
  std::vector<int> errors(method == Dither::floyd_steinberg || method == Dither::atkinson ? 3 * span : 0);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* grey = picture.row(y);
    int* here = errors.data() + (y % 3) * span;
    int* below = errors.data() + ((y + 1) % 3) * span;
    int* further = errors.data() + ((y + 2) % 3) * span;
    switch (method) {
      case Dither::threshold:
        std::copy(grey, grey + width, levels.begin());
        break;
      case Dither::floyd_steinberg:
        floyd_steinberg_row(grey, width, here, below, levels.data());
        break;
      case Dither::atkinson:
        atkinson_row(grey, width, here, below, further, levels.data());
        break;
      case Dither::bayer:
        bayer_row(grey, width, y, levels.data());
        break;
    }
    pack_row(levels.data(), width, middle, dots.bytes.data() + std::size_t{y} * dots.row_bytes);
  }
  return dots;
}

}  // namespace ravo::image
