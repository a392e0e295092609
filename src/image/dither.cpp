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
// each pixel reads the carried errors once and writes each row of them once. Rows then go in pairs, the
// second two pixels behind the first: a pixel needs only the pixels above it up to one to its right, so
// the two rows' chains of pixel after pixel are independent and run side by side. Pixel x's entry in a
// row of errors is at x + 1.

// Four rows of carried errors, used in turn; rows y and y + 1 use entries y % 4 to (y + 3) % 4. Here y
// counts the rows of the whole picture, so a band goes on from where the one before it stopped.
struct ErrorRows {
  std::size_t span;
  int* errors;
  int* operator[](std::uint32_t y) const { return errors + (y % 4) * span; }
};

// Floyd-Steinberg: `here` holds the errors carried into the row, `below` is filled with the next row's.
struct FloydSteinbergRow {
  const std::uint8_t* grey;
  const int* here;
  int* below;
  std::uint32_t* out;
  int right = 0;       // 7/16 of the last error, for this pixel
  int under = 0;       // what pixel x below has so far: 1/16 from x - 1
  int under_next = 0;  // the same for pixel x + 1

  static FloydSteinbergRow at(const std::uint8_t* grey, const ErrorRows& errors, std::uint32_t y, std::uint32_t* out) {
    return {grey, errors[y], errors[y + 1], out};
  }
  void pixel(std::uint32_t x) {
    const int value = grey[x] + here[x + 1] + right;
    const FloydSteinbergShares& shares = floyd_steinberg_shares[static_cast<std::size_t>(value - lowest_value)];
    right = shares.right;
    below[x] = under + shares.below_left;  // pixel x - 1 below is complete
    under = under_next + shares.below;
    under_next = shares.below_right;
    out[x] = static_cast<std::uint32_t>(blank_level(value));
  }
  void finish(std::uint32_t width) {
    below[width] = under;
    below[width + 1] = under_next;
  }
};

// Atkinson: `below` already holds what the row above sent two rows down and gets this row's shares
// added; `further` is filled afresh.
struct AtkinsonRow {
  const std::uint8_t* grey;
  const int* here;
  int* below;
  int* further;
  std::uint32_t* out;
  int right = 0, right_next = 0;  // for pixels x and x + 1 of this row
  int under_before = 0;           // this row's shares so far for pixel x - 1 below
  int under = 0;                  // and for pixel x below

  static AtkinsonRow at(const std::uint8_t* grey, const ErrorRows& errors, std::uint32_t y, std::uint32_t* out) {
    return {grey, errors[y], errors[y + 1], errors[y + 2], out};
  }
  void pixel(std::uint32_t x) {
    const int value = grey[x] + here[x + 1] + right;
    const int share = atkinson_share[static_cast<std::size_t>(value - lowest_value)];
    right = right_next + share;
    right_next = share;
    below[x] += under_before + share;  // pixel x - 1 below is complete
    under_before = under + share;
    under = share;
    further[x + 1] = share;
    out[x] = static_cast<std::uint32_t>(blank_level(value));
  }
  void finish(std::uint32_t width) {
    below[width] += under_before;
    below[width + 1] += under;
    // The spare entries, so that what lands on them never adds up over the rows.
    further[0] = further[width + 1] = further[width + 2] = 0;
  }
};

// The band's rows, the first of them row `first_y` of the picture; `levels` has room for two rows.
template <class Row>
void diffuse(const GreyPicture& band, const ErrorRows& errors, std::uint32_t first_y, std::uint32_t* levels,
             DotRows& dots) {
  const std::uint32_t width = band.width;
  std::uint32_t* first_out = levels;
  std::uint32_t* second_out = levels + width;
  auto pack = [&](std::uint32_t r, const std::uint32_t* out) {
    pack_row(out, width, middle, dots.bytes.data() + std::size_t{r} * dots.row_bytes);
  };
  std::uint32_t r = 0;
  for (; width >= 2 && r + 1 < band.height; r += 2) {
    Row first = Row::at(band.row(r), errors, first_y + r, first_out);
    Row second = Row::at(band.row(r + 1), errors, first_y + r + 1, second_out);
    first.pixel(0);
    first.pixel(1);
    for (std::uint32_t x = 2; x < width; ++x) {
      first.pixel(x);
      second.pixel(x - 2);
    }
    first.finish(width);
    second.pixel(width - 2);
    second.pixel(width - 1);
    second.finish(width);
    pack(r, first_out);
    pack(r + 1, second_out);
  }
  for (; r < band.height; ++r) {
    Row row = Row::at(band.row(r), errors, first_y + r, first_out);
    for (std::uint32_t x = 0; x < width; ++x) row.pixel(x);
    row.finish(width);
    pack(r, first_out);
  }
}

void bayer_row(const std::uint8_t* grey, std::uint32_t width, std::uint32_t y, std::uint32_t* out) {
  const std::uint8_t* thresholds = bayer_matrix[y % 4];
  for (std::uint32_t x = 0; x < width; ++x) out[x] = grey[x] < 16u * thresholds[x % 4] + 8 ? 0 : 255;
}

bool diffusing(Dither method) { return method == Dither::floyd_steinberg || method == Dither::atkinson; }

}  // namespace

BandDither::BandDither(std::uint32_t width, Dither method)
    : width_(width),
      method_(method),
      errors_(diffusing(method) ? 4 * (std::size_t{width} + 3) : 0),
      levels_((diffusing(method) ? 2 : 1) * std::size_t{width}) {}

void BandDither::next(const GreyPicture& band, DotRows& dots) {
  dots.width = width_;
  dots.height = band.height;
  dots.row_bytes = (width_ + 7) / 8;
  dots.bytes.resize(std::size_t{dots.row_bytes} * dots.height);
  const ErrorRows errors{std::size_t{width_} + 3, errors_.data()};
  if (method_ == Dither::floyd_steinberg) {
    diffuse<FloydSteinbergRow>(band, errors, rows_done_, levels_.data(), dots);
  } else if (method_ == Dither::atkinson) {
    diffuse<AtkinsonRow>(band, errors, rows_done_, levels_.data(), dots);
  } else {
    for (std::uint32_t r = 0; r < band.height; ++r) {
      const std::uint8_t* grey = band.row(r);
      if (method_ == Dither::bayer)
        bayer_row(grey, width_, rows_done_ + r, levels_.data());
      else
        std::copy(grey, grey + width_, levels_.begin());
      pack_row(levels_.data(), width_, middle, dots.bytes.data() + std::size_t{r} * dots.row_bytes);
    }
  }
  rows_done_ += band.height;
}

DotRows dither(const GreyPicture& picture, Dither method) {
  DotRows dots;
  BandDither(picture.width, method).next(picture, dots);
  return dots;
}

}  // namespace ravo::image
