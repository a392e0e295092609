// Pictures from memory: the grey of each colour over white, area-averaged narrowing, the four dithers
// and the GS v 0 bands. Every expected dot and grey below was worked out by hand from the rules in the
// comments (error shares truncated toward zero).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/dither.h"
#include "image/grey_picture.h"
#include "image/raster_bands.h"
#include "image/scale.h"

namespace {

using namespace ravo::image;
using Bytes = std::vector<std::uint8_t>;

GreyPicture grey(std::uint32_t width, std::uint32_t height, Bytes levels) {
  return GreyPicture{width, height, std::move(levels)};
}

GreyPicture flat(std::uint32_t width, std::uint32_t height, std::uint8_t level) {
  return grey(width, height, Bytes(std::size_t{width} * height, level));
}

// --- Grey and transparency ---

TEST(PictureGrey, ColoursOverWhite) {
  struct Row {
    std::uint8_t r, g, b, a, grey;
    const char* why;
  } rows[] = {
      {0, 0, 0, 255, 0, "opaque black"},
      {255, 255, 255, 255, 255, "opaque white"},
      {0, 0, 0, 0, 255, "transparent black is paper"},
      {10, 200, 30, 0, 255, "any transparent colour is paper"},
      {0, 0, 0, 128, 127, "half-transparent black: 255 - 65280*128/65280 rounded = 255 - 128"},
      {100, 100, 100, 255, 100, "opaque grey keeps its level"},
      {255, 0, 0, 255, 77, "red: 77*255/256 = 76.7"},
      {0, 255, 0, 255, 149, "green: 150*255/256 = 149.4"},
      {0, 0, 255, 255, 29, "blue: 29*255/256 = 28.9"},
      {255, 0, 0, 51, 219, "red at a fifth: 255 - 178.3/5 = 255 - 35.7"},
  };
  for (const Row& row : rows) EXPECT_EQ(grey_over_white(row.r, row.g, row.b, row.a), row.grey) << row.why;
}

TEST(PictureGrey, RgbaRowsFollowTheStride) {
  // Two rows of two pixels, each row padded to 12 bytes with bytes that must not be read as pixels.
  const Bytes rgba = {
      0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255,  // black, white, padding
      0, 0, 0, 0,   50,  50,  50,  255, 0, 0, 0, 255,  // transparent, grey 50, padding
  };
  const RgbaPixels pixels{rgba.data(), 2, 2, 12};
  ASSERT_TRUE(usable(pixels));
  EXPECT_EQ(grey_from_rgba(pixels).levels, (Bytes{0, 255, 255, 50}));
}

TEST(PictureGrey, UnusablePixelsAddNothing) {
  const Bytes rgba(64, 0);
  const RgbaPixels refused[] = {
      {nullptr, 2, 2, 8},      // no pixels
      {rgba.data(), 0, 2, 8},  // no width
      {rgba.data(), 2, 0, 8},  // no height
      {rgba.data(), 2, 2, 7},  // a stride shorter than a row
  };
  for (const RgbaPixels& pixels : refused) {
    Bytes out = {0xAA};
    EXPECT_FALSE(append_rgba_picture(pixels, 576, Dither::threshold, out));
    EXPECT_EQ(out, Bytes{0xAA});
  }
}

TEST(PictureGrey, FileColoursAreRedInTheLowByte) {
  ravo::platform::Picture picture;
  picture.width = 3;
  picture.height = 1;
  picture.pixels.reset(new std::uint32_t[3]{0x0000FF, 0xFF0000, 0x646464});  // red, blue, grey 100
  EXPECT_EQ(grey_from_picture(picture).levels, (Bytes{77, 29, 100}));
}

// --- Area averaging ---

TEST(PictureScale, AreaAveragesToExactGreys) {
  struct Row {
    GreyPicture in;
    std::uint32_t width;
    GreyPicture out;
    const char* why;
  } rows[] = {
      {grey(4, 2, {0, 100, 200, 255, 50, 50, 50, 50}), 2, grey(2, 1, {50, 139}),
       "2 x 2 blocks: (0+100+50+50)/4, (200+255+50+50)/4 = 138.75"},
      {grey(3, 1, {0, 90, 255}), 2, grey(2, 1, {30, 200}),
       "thirds: (2*0 + 90)/3 and (90 + 2*255)/3, the middle pixel split between both"},
      {grey(3, 3, {0, 0, 0, 90, 90, 90, 255, 255, 255}), 2, grey(2, 2, {30, 30, 200, 200}),
       "rows split the same way: 3 rows to 2"},
      {grey(8, 3, Bytes(24, 7)), 4, grey(4, 2, Bytes(8, 7)), "height 3 * 4/8 = 1.5 rounds to 2"},
      {grey(1000, 1, Bytes(1000, 255)), 10, grey(10, 1, Bytes(10, 255)), "height never below 1"},
      {grey(2, 2, {1, 2, 3, 4}), 4, grey(2, 2, {1, 2, 3, 4}), "narrower than the paper: never widened"},
      {grey(4, 1, {1, 2, 3, 4}), 4, grey(4, 1, {1, 2, 3, 4}), "as wide as the paper: unchanged"},
      {grey(4, 1, {1, 2, 3, 4}), 0, grey(4, 1, {1, 2, 3, 4}), "width 0: unchanged"},
  };
  for (Row& row : rows) {
    const GreyPicture out = fit_to_width(row.in, row.width);
    EXPECT_EQ(out.width, row.out.width) << row.why;
    EXPECT_EQ(out.height, row.out.height) << row.why;
    EXPECT_EQ(out.levels, row.out.levels) << row.why;
  }
}

TEST(PictureScale, FlatGreyStaysFlatAtAnyRatio) {
  // Weights that do not sum to the whole area would show as a level other than 200 somewhere.
  for (std::uint32_t from : {577u, 1000u, 1153u, 4096u}) {
    const GreyPicture out = fit_to_width(flat(from, 7, 200), 576);
    EXPECT_EQ(out.width, 576u);
    EXPECT_EQ(out.levels, Bytes(std::size_t{576} * out.height, 200)) << from;
  }
}

// --- Dithers ---

TEST(PictureDither, ThresholdAt128) {
  // 127 is a dot, 128 is not; ten dots make two bytes, the last six dots blank.
  const DotRows dots = dither(grey(10, 1, {0, 127, 128, 255, 0, 0, 255, 255, 127, 127}), Dither::threshold);
  EXPECT_EQ(dots.row_bytes, 2u);
  EXPECT_EQ(dots.bytes, (Bytes{0xCC, 0xC0}));
}

TEST(PictureDither, HalfGreyByEachDither) {
  struct Row {
    Dither method;
    Bytes rows;
    const char* why;
  } rows[] = {
      // Row 0: 128 blank (error -127: -55 right, -23, -39, -7 below); 73 dot (+31 right); 159 blank
      // (-42 right); 86 dot. Row 1 carries -26, -3, -10, 20 and alternates the other way; rows 2 and 3
      // repeat the pattern (143 blank, 74 dot, 167 blank, 73 dot; 106 dot, 174 blank, 83 dot, 181 blank).
      {Dither::floyd_steinberg, {0x50, 0xA0, 0x50, 0xA0}, "a checkerboard"},
      // Row 0: 128 blank (share -15 to six); 113 dot (share 14); 127 dot (share 15); 157 blank.
      // Row 1 carries -1, 14, 17, 3: 127 dot, 157 blank, 148 blank, 106 dot. Row 2 carries -12, 4, 3, -12:
      // 116 dot, 146 blank, 132 blank, 88 dot. Row 3 carries 16, -26, -30, 9: 144 blank, 89 dot, 96 dot,
      // 160 blank.
      {Dither::atkinson, {0x60, 0x90, 0x90, 0x60}, "pairs of dots"},
      // A dot where 128 < 16 * m + 8, i.e. m >= 8.
      {Dither::bayer, {0x50, 0xA0, 0x50, 0xA0}, "the matrix's upper half"},
      {Dither::threshold, {0x00, 0x00, 0x00, 0x00}, "128 is not below 128"},
  };
  for (const Row& row : rows) EXPECT_EQ(dither(flat(4, 4, 128), row.method).bytes, row.rows) << row.why;
}

int dots_printed(const DotRows& dots) {
  int printed = 0;
  for (std::uint8_t byte : dots.bytes) printed += __builtin_popcount(byte);
  return printed;
}

TEST(PictureDither, FlatGreysPrintTheirShareOfDots) {
  // Floyd-Steinberg and Bayer keep the mean: the share of dots follows the darkness, and an error sent
  // the wrong way or dropped drifts far from it. Atkinson drops a quarter of each error on purpose, so
  // light and dark greys go to paper and black, but it must still be darker for every darker grey.
  const int levels[] = {32, 64, 96, 128, 160, 192, 224};
  for (Dither method : {Dither::floyd_steinberg, Dither::bayer})
    for (int level : levels) {
      const double share = dots_printed(dither(flat(64, 64, static_cast<std::uint8_t>(level)), method)) / 4096.0;
      EXPECT_NEAR(share, (255.0 - level) / 255.0, 0.04) << static_cast<int>(method) << " at " << level;
    }
  int before = 4096;
  for (int level : levels) {
    const int printed = dots_printed(dither(flat(64, 64, static_cast<std::uint8_t>(level)), Dither::atkinson));
    EXPECT_LE(printed, before) << level;
    before = printed;
  }
  EXPECT_NEAR(dots_printed(dither(flat(64, 64, 128), Dither::atkinson)) / 4096.0, 0.5, 0.04);
}

TEST(PictureDither, NoiseKeepsItsMeanDarkness) {
  // Random greys, including runs of black and white, drive the carried errors to their extremes; the
  // dots still follow the mean, and (under the address sanitizer) no share is looked up out of range.
  GreyPicture noise = flat(128, 128, 0);
  std::uint32_t state = 12345;
  long total = 0;
  for (std::uint8_t& level : noise.levels) {
    state = state * 1664525 + 1013904223;
    const std::uint32_t pick = state >> 24;
    level = static_cast<std::uint8_t>(pick < 40 ? 0 : pick > 215 ? 255 : pick);
    total += level;
  }
  const double darkness = 1.0 - total / (255.0 * 128 * 128);
  EXPECT_NEAR(dots_printed(dither(noise, Dither::floyd_steinberg)) / (128.0 * 128), darkness, 0.02);
  const double atkinson = dots_printed(dither(noise, Dither::atkinson)) / (128.0 * 128);
  EXPECT_NEAR(atkinson, darkness, 0.1);
}

TEST(PictureDither, BayerRampAgainstTheMatrix) {
  // Pixel k (row after row) has grey 16 * k + 8, so it is a dot where k < m at its place in
  //   0  8  2 10      row 0: k 0-3 against 0 8 2 10     -> . # . #
  //  12  4 14  6      row 1: k 4-7 against 12 4 14 6    -> # . # .
  //   3 11  1  9      row 2: k 8-11 against 3 11 1 9    -> . # . .
  //  15  7 13  5      row 3: k 12-15 against 15 7 13 5  -> # . . .
  GreyPicture ramp = flat(4, 4, 0);
  for (std::uint8_t k = 0; k < 16; ++k) ramp.levels[k] = static_cast<std::uint8_t>(16 * k + 8);
  EXPECT_EQ(dither(ramp, Dither::bayer).bytes, (Bytes{0x50, 0xA0, 0x40, 0x80}));
}

TEST(PictureDither, BayerMatrixOnEveryPosition) {
  // Each pixel at its own threshold 16 * m + 8 is blank; one level darker is a dot. Eight wide and
  // eight high, so the matrix repeats on both axes.
  GreyPicture at = flat(8, 8, 0);
  GreyPicture below = flat(8, 8, 0);
  for (std::uint32_t y = 0; y < 8; ++y)
    for (std::uint32_t x = 0; x < 8; ++x) {
      at.row(y)[x] = static_cast<std::uint8_t>(16 * bayer_matrix[y % 4][x % 4] + 8);
      below.row(y)[x] = static_cast<std::uint8_t>(at.row(y)[x] - 1);
    }
  EXPECT_EQ(dither(at, Dither::bayer).bytes, Bytes(8, 0x00));
  EXPECT_EQ(dither(below, Dither::bayer).bytes, Bytes(8, 0xFF));
  // Black is all dots and white none, with every dither.
  for (Dither method : {Dither::threshold, Dither::floyd_steinberg, Dither::atkinson, Dither::bayer}) {
    EXPECT_EQ(dither(flat(9, 3, 0), method).bytes, (Bytes{0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80}));
    EXPECT_EQ(dither(flat(9, 3, 255), method).bytes, Bytes(6, 0x00));
  }
}

TEST(PictureDither, ErrorsStayInsideTheRow) {
  // Row 0 ends on 200 (blank, error -55): its shares to the right must fall off the edge, not onto
  // the next row's first pixel, which is exactly 128 and so blank (it would be a dot at 128 - 24 or
  // 128 - 6). Its other neighbours are white, so nothing else reaches it.
  const GreyPicture picture = grey(3, 2, {255, 255, 200, 128, 255, 255});
  for (Dither method : {Dither::floyd_steinberg, Dither::atkinson})
    EXPECT_EQ(dither(picture, method).bytes, (Bytes{0x00, 0x00})) << static_cast<int>(method);
}

TEST(PictureDither, ErrorsReachTheLastColumnBelow) {
  // The last pixel of row 0 (40, a dot, error 40) sends 5/16 (12) or 1/8 (5) straight down: 124 below
  // it becomes 136 or 129, blank. Lost on the way, 124 would print.
  const GreyPicture picture = grey(2, 2, {255, 40, 255, 124});
  for (Dither method : {Dither::floyd_steinberg, Dither::atkinson})
    EXPECT_EQ(dither(picture, method).bytes, (Bytes{0x40, 0x00})) << static_cast<int>(method);
}

TEST(PictureDither, RowsDependOnlyOnTheRowsAbove) {
  // Rows are diffused two at a time, an odd last row alone: a picture's first rows dither the same
  // whatever follows them. One pixel wide, 128 alternates blank (error -127, -39 down) and dot.
  GreyPicture noise = flat(37, 7, 0);
  for (std::size_t i = 0; i < noise.levels.size(); ++i) noise.levels[i] = static_cast<std::uint8_t>(i * 97 % 251);
  for (Dither method : {Dither::floyd_steinberg, Dither::atkinson}) {
    const DotRows all = dither(noise, method);
    for (std::uint32_t rows = 1; rows < 7; ++rows) {
      GreyPicture top = grey(37, rows, Bytes(noise.levels.begin(), noise.levels.begin() + 37 * rows));
      EXPECT_EQ(dither(top, method).bytes, Bytes(all.bytes.begin(), all.bytes.begin() + 5 * rows))
          << static_cast<int>(method) << ", " << rows << " rows";
    }
  }
  EXPECT_EQ(dither(flat(1, 4, 128), Dither::floyd_steinberg).bytes, (Bytes{0x00, 0x80, 0x00, 0x80}));
}

TEST(PictureDither, BandsInTurnGiveTheWholePicture) {
  // A page dithered a band at a time carries its errors and its place in the ordered pattern from one
  // band to the next: any split gives the dots of the whole, for odd and even band heights and widths.
  for (std::uint32_t width : {1u, 2u, 9u, 37u}) {
    GreyPicture noise = flat(width, 23, 0);
    for (std::size_t i = 0; i < noise.levels.size(); ++i) noise.levels[i] = static_cast<std::uint8_t>(i * 97 % 251);
    for (Dither method : {Dither::threshold, Dither::floyd_steinberg, Dither::atkinson, Dither::bayer}) {
      const DotRows all = dither(noise, method);
      for (std::uint32_t band_rows : {1u, 2u, 3u, 5u, 22u}) {
        BandDither bands(width, method);
        Bytes joined;
        DotRows dots;
        for (std::uint32_t top = 0; top < noise.height; top += band_rows) {
          const std::uint32_t rows = std::min(band_rows, noise.height - top);
          const auto first = noise.levels.begin() + std::ptrdiff_t{top} * width;
          bands.next(grey(width, rows, Bytes(first, first + std::ptrdiff_t{rows} * width)), dots);
          ASSERT_EQ(dots.height, rows);
          joined.insert(joined.end(), dots.bytes.begin(), dots.bytes.end());
        }
        EXPECT_EQ(joined, all.bytes) << "method " << static_cast<int>(method) << ", width " << width << ", bands of "
                                     << band_rows;
      }
    }
  }
}

// --- Bands ---

Bytes band_head(std::uint32_t row_bytes, std::uint32_t rows) {
  // GS v 0 m xL xH yL yH
  return {0x1D,
          0x76,
          0x30,
          0x00,
          static_cast<std::uint8_t>(row_bytes & 0xFF),
          static_cast<std::uint8_t>(row_bytes >> 8),
          static_cast<std::uint8_t>(rows & 0xFF),
          static_cast<std::uint8_t>(rows >> 8)};
}

TEST(PictureBands, SplitAt255Rows) {
  struct Row {
    std::uint32_t rows;
    std::vector<std::uint32_t> bands;
  } rows[] = {{1, {1}}, {255, {255}}, {256, {255, 1}}, {511, {255, 255, 1}}};
  for (const Row& row : rows) {
    // Black, 9 dots wide: each row is FF 80.
    const DotRows dots = dither(flat(9, row.rows, 0), Dither::threshold);
    Bytes expected = {0x42};  // what was there before stays
    for (std::uint32_t band : row.bands) {
      const Bytes head = band_head(2, band);
      expected.insert(expected.end(), head.begin(), head.end());
      for (std::uint32_t r = 0; r < band; ++r) expected.insert(expected.end(), {0xFF, 0x80});
    }
    Bytes out = {0x42};
    ASSERT_TRUE(append_raster_bands(dots, out));
    EXPECT_EQ(out, expected) << row.rows << " rows";
  }
}

TEST(PictureBands, ExactHeaderBytes) {
  const DotRows dots = dither(flat(576, 300, 0), Dither::threshold);
  Bytes out;
  ASSERT_TRUE(append_raster_bands(dots, out));
  ASSERT_EQ(out.size(), 8 + 72 * 255 + 8 + 72 * 45u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), (Bytes{0x1D, 0x76, 0x30, 0x00, 0x48, 0x00, 0xFF, 0x00}));
  const std::size_t second = 8 + 72 * 255;
  EXPECT_EQ(Bytes(out.begin() + second, out.begin() + second + 8),
            (Bytes{0x1D, 0x76, 0x30, 0x00, 0x48, 0x00, 0x2D, 0x00}));
}

TEST(PictureBands, RgbaPictureNarrowedToThePaper) {
  // 600 x 10 transparent pixels with one opaque black column block on the left: narrowed to 576 dots
  // (72 bytes) and 10 * 576 / 600 = 9.6 -> 10 rows, all in one band.
  const std::uint32_t width = 600, height = 10;
  Bytes rgba(std::size_t{width} * height * 4, 0);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < 50; ++x) rgba[(y * width + x) * 4 + 3] = 255;  // black, opaque
  Bytes out;
  ASSERT_TRUE(append_rgba_picture({rgba.data(), width, height, width * 4}, 576, Dither::floyd_steinberg, out));
  ASSERT_EQ(out.size(), 8 + 72 * 10u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), (Bytes{0x1D, 0x76, 0x30, 0x00, 0x48, 0x00, 0x0A, 0x00}));
  // Columns 0-47 come from old columns 0-49 only (48 * 600/576 = 50): solid black; the rest is paper.
  for (std::uint32_t y = 0; y < 10; ++y) {
    const std::uint8_t* row = out.data() + 8 + y * 72;
    EXPECT_EQ(Bytes(row, row + 6), Bytes(6, 0xFF)) << y;
    EXPECT_EQ(Bytes(row + 7, row + 72), Bytes(65, 0x00)) << y;
  }
}

}  // namespace
