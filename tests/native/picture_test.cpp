// The picture commands from inside: every fixture through the decoders and the three layouts, held
// against the reference worked out pixel by pixel; the refusals in their order; the decoders' colours.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "frame/deliver.h"
#include "image/down_logo.h"
#include "image/picture_prints.h"
#include "image/sampling.h"
#include "jpeg_files.h"
#include "picture_files.h"
#include "picture_hostile.h"
#include "picture_reference.h"
#include "platform/picture_decoder.h"

namespace {

using namespace ravo;
using namespace ravo::testing;

// Colours on both sides of both thresholds.
const std::vector<std::uint32_t> mixed = {
    0x000000,  // black
    0xFFFFFF,  // white: blank everywhere
    0x797979,  // grey 121: a dot under 8,000,000
    0x7A7A7A,  // grey 122: blank under 8,000,000, a dot under white
    0x7A11FF,  // (255, 17, 122): a dot
    0x7A1200,  // (0, 18, 122) = 8,000,000 itself: blank
    0xC8C8C8,  // (200, 200, 200): only the unified raster prints it
    0x0000FF,  // pure red: a dot
    0xFF0000,  // pure blue: blank
    0xFEFFFF,  // almost white: a dot under white only
};

// Every write a command makes, with what the writer answers.
struct Recorder {
  std::vector<ByteVector> writes;
  std::vector<int> ports;
  std::function<int(std::size_t)> answer = [](std::size_t) { return 1; };

  auto writer() {
    return [this](int port, char* data, int length) {
      ports.push_back(port);
      writes.emplace_back(data, data + length);
      return answer(writes.size() - 1) == 1 ? length : answer(writes.size() - 1);
    };
  }
};

bool any_handle(int) { return true; }
bool no_handle(int) { return false; }

int down_logo(Recorder& r, const std::string& path, int port = 1) {
  return frame::deliver(r.writer(), port, commands::DownLogo(path.c_str()));
}
int bands(Recorder& r, const char* path) { return image::print_column_bands(r.writer(), any_handle, 1, path); }
int raster(Recorder& r, const char* path, int third = 0) {
  return image::print_raster_image(r.writer(), any_handle, 1, path, third);
}
int usb_raster(Recorder& r, const char* path, int index) {
  return image::print_usb_raster_image(r.writer(), any_handle, 1, path, index);
}

struct Fixture {
  const char* name;
  TestPicture picture;
  const char* shows;
};

std::vector<Fixture> fixtures() {
  return {
      {"1x1", plain_picture(1, 1, 0x000000), "one dot: the smallest grid of every layout"},
      {"7x1", pattern_picture(7, 1, mixed, 2), "a row byte with one blank padding dot"},
      {"8x1", pattern_picture(8, 1, mixed, 3), "exactly one row byte, no padding"},
      {"9x25", pattern_picture(9, 25, mixed, 4), "a second byte of one dot; a band boundary at row 24"},
      {"100x30", pattern_picture(100, 30, mixed, 5), "the 104 x 32 logo grid, three bands, 13 row bytes"},
      {"700x24", pattern_picture(700, 24, mixed, 6), "the bands cut at 640 columns"},
      {"576x300", pattern_picture(576, 300, mixed, 7), "reaches the 576-dot print width"},
      {"1000x1", pattern_picture(1000, 1, mixed, 8), "wider than every print width: sent whole"},
      {"grey 121/122", TestPicture{2, 1, {0x797979, 0x7A7A7A}, {}}, "grey 121 is a dot, 122 is not"},
      {"(255,17,122) vs (0,18,122)", TestPicture{2, 1, {0x7A11FF, 0x7A1200}, {}}, "the threshold's exact edge"},
      {"(200,200,200)", plain_picture(3, 2, 0xC8C8C8), "a dot only in the unified raster"},
  };
}

TEST(PictureCommands, EveryFixtureSendsTheReferenceBytesInEveryLayout) {
  for (const Fixture& f : fixtures()) {
    SCOPED_TRACE(std::string(f.name) + ": " + f.shows);
    const std::string path = write_temp_file("fixture.png", png_file(f.picture, PngKind::rgb));

    Recorder logo;
    EXPECT_EQ(down_logo(logo, path), 1);
    EXPECT_EQ(logo.writes, std::vector<ByteVector>{reference::down_logo(f.picture)});

    Recorder band;
    EXPECT_EQ(bands(band, path.c_str()), 1);
    EXPECT_EQ(band.writes, reference::column_bands(f.picture));

    Recorder uni;
    EXPECT_EQ(raster(uni, path.c_str()), 1);
    EXPECT_EQ(uni.writes, std::vector<ByteVector>{reference::raster(f.picture, reference::threshold_white)});

    Recorder usb;
    const bool wide_enough = f.picture.width >= 384;
    EXPECT_EQ(usb_raster(usb, path.c_str(), 0), wide_enough ? 1 : -4);
    EXPECT_EQ(usb.writes, wide_enough
                              ? std::vector<ByteVector>{reference::raster(f.picture, reference::threshold_8000000)}
                              : std::vector<ByteVector>{});
  }
}

TEST(PictureCommands, TheLayoutsExamplesByteForByte) {
  Recorder r;
  const std::string black8 = write_temp_file("black8.png", png_file(plain_picture(8, 8, 0), PngKind::rgb));
  ASSERT_EQ(down_logo(r, black8), 1);
  EXPECT_EQ(to_hex(r.writes.at(0)), "1C 71 01 01 00 01 00 FF FF FF FF FF FF FF FF 00 00 00");

  const std::string p100x30 = write_temp_file("100x30.png", png_file(pattern_picture(100, 30, mixed), PngKind::rgb));
  r = {};
  ASSERT_EQ(down_logo(r, p100x30), 1);
  ASSERT_EQ(r.writes.at(0).size(), 426u);
  EXPECT_EQ(to_hex(ByteVector(r.writes[0].begin(), r.writes[0].begin() + 7)), "1C 71 01 0D 00 04 00");
  for (int column = 0; column < 104; ++column) {
    const std::uint8_t fourth = r.writes[0][7 + 4 * column + 3];
    EXPECT_EQ(fourth & 0x03, 0) << "rows 30 and 31 are blank, column " << column;
    if (column >= 100) {
      for (int unit = 0; unit < 4; ++unit)
        EXPECT_EQ(r.writes[0][7 + 4 * column + unit], 0) << "padding column " << column;
    }
  }
  r = {};
  ASSERT_EQ(raster(r, p100x30.c_str()), 1);
  ASSERT_EQ(r.writes.at(0).size(), 398u);
  EXPECT_EQ(to_hex(ByteVector(r.writes[0].begin(), r.writes[0].begin() + 8)), "1D 76 30 00 0D 00 1E 00");
  r = {};
  ASSERT_EQ(bands(r, p100x30.c_str()), 1);
  EXPECT_EQ(r.writes.size(), 3u) << "rows 0-23, 24-47 and a blank band 48-71";

  const std::string p100x24 = write_temp_file("100x24.png", png_file(pattern_picture(100, 24, mixed), PngKind::rgb));
  r = {};
  ASSERT_EQ(bands(r, p100x24.c_str()), 1);
  ASSERT_EQ(r.writes.size(), 2u);
  for (const ByteVector& band : r.writes) EXPECT_EQ(band.size(), 308u);
  EXPECT_EQ(to_hex(ByteVector(r.writes[1].begin(), r.writes[1].begin() + 5)), "1B 2A 21 64 00");
  EXPECT_EQ(ByteVector(r.writes[1].begin() + 5, r.writes[1].end() - 3), ByteVector(300, 0));

  const std::string p700 = write_temp_file("700.png", png_file(plain_picture(700, 1, 0), PngKind::rgb));
  r = {};
  ASSERT_EQ(bands(r, p700.c_str()), 1);
  EXPECT_EQ(r.writes.at(0).size(), 1928u);
  EXPECT_EQ(to_hex(ByteVector(r.writes[0].begin(), r.writes[0].begin() + 5)), "1B 2A 21 80 02");

  const std::string wide = write_temp_file("2048.png", png_file(plain_picture(2048, 1, 0), PngKind::rgb));
  r = {};
  ASSERT_EQ(down_logo(r, wide), 1);
  EXPECT_EQ(to_hex(ByteVector(r.writes[0].begin(), r.writes[0].begin() + 7)), "1C 71 01 00 01 01 00");

  const std::string p576 = write_temp_file("576.png", png_file(pattern_picture(576, 300, mixed), PngKind::rgb));
  r = {};
  EXPECT_EQ(usb_raster(r, p576.c_str(), 2), 1);
  EXPECT_EQ(to_hex(ByteVector(r.writes.at(0).begin() + 4, r.writes[0].begin() + 8)), "48 00 2C 01");
  r = {};
  EXPECT_EQ(usb_raster(r, p576.c_str(), 3), -4);
  EXPECT_TRUE(r.writes.empty());

  const std::string p1000 = write_temp_file("1000.png", png_file(pattern_picture(1000, 2, mixed), PngKind::rgb));
  r = {};
  EXPECT_EQ(usb_raster(r, p1000.c_str(), 0), 1);
  EXPECT_EQ(r.writes.at(0).size(), 8u + 2 * 125);

  Recorder third0, third2;
  EXPECT_EQ(raster(third0, p100x30.c_str(), 0), 1);
  EXPECT_EQ(raster(third2, p100x30.c_str(), 2), 1);
  EXPECT_EQ(third0.writes, third2.writes) << "the unified raster's third argument changes nothing";
}

// The decoders' colours for the same picture in every lossless form the library reads.
TEST(PictureDecoders, EveryLosslessFormGivesTheSameColours) {
  TestPicture with_alpha = pattern_picture(37, 19, mixed, 9);
  with_alpha.alpha.assign(with_alpha.colours.size(), 255);
  for (std::size_t i = 0; i < with_alpha.colours.size(); i += 3) {
    with_alpha.colours[i] = 0x000000;  // transparent over black colour values must not print
    with_alpha.alpha[i] = 0;
  }
  TestPicture grey = pattern_picture(23, 11, {0x000000, 0x797979, 0x7A7A7A, 0xC8C8C8, 0xFFFFFF}, 10);
  TestPicture two = pattern_picture(33, 17, {0x000000, 0xFFFFFF}, 11);
  TestPicture sixteen = pattern_picture(35, 13, mixed, 12);
  for (auto& c : sixteen.colours) c = bmp16_colour(c);
  TestPicture palette_transparent = pattern_picture(21, 9, mixed, 13);
  palette_transparent.alpha.assign(palette_transparent.colours.size(), 255);
  for (std::size_t i = 0; i < palette_transparent.colours.size(); ++i)
    if (palette_transparent.colours[i] == palette_transparent.colours[0]) palette_transparent.alpha[i] = 0;

  struct Case {
    std::string name;
    TestPicture picture;
    ByteVector file;
  };
  const TestPicture plain = pattern_picture(37, 19, mixed, 14);
  std::vector<Case> cases = {
      {"PNG RGB", plain, png_file(plain, PngKind::rgb)},
      {"PNG RGBA, transparent pixels black underneath", with_alpha, png_file(with_alpha, PngKind::rgba)},
      {"PNG palette", plain, png_file(plain, PngKind::palette)},
      {"PNG palette with a transparent entry", palette_transparent,
       png_file(palette_transparent, PngKind::palette_with_transparency)},
      {"PNG grey", grey, png_file(grey, PngKind::grey)},
      {"PNG interlaced, transparent pixels black underneath", with_alpha, interlaced_png(with_alpha)},
      {"GIF with a transparent index", with_alpha, gif_file(with_alpha)},
      {"GIF interlaced", plain, gif_file(plain, true)},
  };
  for (bool top_down : {false, true}) {
    const std::string order = top_down ? " top-down" : " bottom-up";
    cases.push_back({"BMP 1" + order, two, bmp_file(two, 1, top_down)});
    cases.push_back({"BMP 4" + order, plain, bmp_file(plain, 4, top_down)});
    cases.push_back({"BMP 8" + order, plain, bmp_file(plain, 8, top_down)});
    cases.push_back({"BMP 16" + order, sixteen, bmp_file(sixteen, 16, top_down)});
    cases.push_back({"BMP 24" + order, plain, bmp_file(plain, 24, top_down)});
    cases.push_back({"BMP 32" + order, plain, bmp_file(plain, 32, top_down)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.file.size()) + " bytes");
    platform::Picture picture;
    ASSERT_EQ(platform::decode_picture(write_temp_file("form", c.file), picture), platform::Decoded::picture);
    ASSERT_EQ(picture.width, c.picture.width);
    ASSERT_EQ(picture.height, c.picture.height);
    for (std::uint32_t y = 0; y < picture.height; ++y)
      for (std::uint32_t x = 0; x < picture.width; ++x)
        ASSERT_EQ(picture.row(y)[x], reference::seen_colour(c.picture, x, y)) << "pixel " << x << "," << y;
  }
}

// A BMP of 8-bit or 4-bit run lengths: 5 x 3 over a palette of three colours.
ByteVector run_length_bmp(bool four, const ByteVector& data) {
  ByteVector out{'B', 'M'};
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&](std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  const std::uint32_t offset = 14 + 40 + 3 * 4;
  put32(offset + static_cast<std::uint32_t>(data.size()));
  put32(0);
  put32(offset);
  put32(40);
  put32(5);
  put32(3);
  put16(1);
  put16(four ? 4 : 8);
  put32(four ? 2 : 1);
  put32(static_cast<std::uint32_t>(data.size()));
  put32(0);
  put32(0);
  put32(3);
  put32(0);
  for (std::uint32_t c : {0xFFFFFFu, 0x000000u, 0x0000FFu}) {  // B G R 0: white, black, red
    out.insert(out.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                           static_cast<std::uint8_t>(c), 0});
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

TEST(PictureDecoders, RunLengthBmpsRunLiteralsMovesAndEnds) {
  // Bottom row: a run of 3 black, then a literal of 2 (red, black) padded to 16 bits; end of row.
  // Middle row: moved 2 to the right, a run of 1 red; end of row. Top row: end of picture at once:
  // pixels no code reaches keep palette entry 0 (white).
  const ByteVector rle8 = {3, 1, 0, 3, 2, 1, 1, 0, 0, 0, 0, 2, 2, 0, 1, 2, 0, 0, 0, 1};
  // The same picture in 4-bit runs: a run alternates its two nibbles.
  const ByteVector rle4 = {3, 0x11, 0, 3, 0x21, 0x10, 0, 0, 0, 2, 2, 0, 1, 0x20, 0, 0, 0, 1};
  const std::vector<std::uint32_t> expected = {
      0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,  // top
      0xFFFFFF, 0xFFFFFF, 0x0000FF, 0xFFFFFF, 0xFFFFFF,  // middle
      0x000000, 0x000000, 0x000000, 0x0000FF, 0x000000,  // bottom: 3 black, red, black (literal of 3)
  };
  for (bool four : {false, true}) {
    SCOPED_TRACE(four ? "RLE4" : "RLE8");
    platform::Picture picture;
    ASSERT_EQ(platform::decode_picture(write_temp_file("rle.bmp", run_length_bmp(four, four ? rle4 : rle8)), picture),
              platform::Decoded::picture);
    ASSERT_EQ(picture.width, 5u);
    ASSERT_EQ(picture.height, 3u);
    EXPECT_EQ(std::vector<std::uint32_t>(picture.pixels.get(), picture.pixels.get() + 15), expected);
  }
}

TEST(PictureDecoders, BmpChannelMasksIncludingAnEmptyOne) {
  // 2 x 1, 32 bits with the masks after the 40-byte header: red 0 (no bits), green 0xFF00, blue 0xFF
  // (a mask of zero once made the reader loop forever). Then 16 bits as 5-6-5.
  auto bitfields = [](int bits, std::uint32_t r, std::uint32_t g, std::uint32_t b, const ByteVector& row) {
    ByteVector file = bmp_file(plain_picture(2, 1, 0), 24, false);
    file.resize(14 + 40);
    file[10] = 14 + 40 + 12;  // pixel data after the masks
    file[28] = static_cast<std::uint8_t>(bits);
    file[30] = 3;  // BI_BITFIELDS
    for (std::uint32_t m : {r, g, b})
      for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(m >> (8 * i)));
    file.insert(file.end(), row.begin(), row.end());
    return file;
  };
  platform::Picture p;
  ASSERT_EQ(platform::decode_picture(
                write_temp_file("masks32.bmp",
                                bitfields(32, 0, 0xFF00, 0xFF, {0x11, 0x22, 0x33, 0x44, 0xFF, 0x00, 0xFF, 0xFF})),
                p),
            platform::Decoded::picture);
  EXPECT_EQ(p.row(0)[0], 0x112200u);  // blue 0x11, green 0x22, red none
  EXPECT_EQ(p.row(0)[1], 0xFF0000u);
  ASSERT_EQ(platform::decode_picture(
                write_temp_file("masks16.bmp", bitfields(16, 0xF800, 0x07E0, 0x001F, {0xFF, 0xFF, 0x20, 0x00})), p),
            platform::Decoded::picture);
  EXPECT_EQ(p.row(0)[0], 0xFFFFFFu);
  EXPECT_EQ(p.row(0)[1], 0x000400u) << "green 1 of 63 widens to 4";
}

TEST(PictureDecoders, JpegKeepsItsSizeAndItsColoursWithinATolerance) {
  // Blocks of flat colour, so that the lossy coding stays close to them away from the edges.
  TestPicture p = plain_picture(64, 48, 0xFFFFFF);
  for (std::uint32_t y = 0; y < 48; ++y)
    for (std::uint32_t x = 0; x < 64; ++x) p.colours[y * 64 + x] = x < 32 ? (y < 24 ? 0x000000 : 0x7A7A7A) : 0xFFFFFF;
  for (bool cmyk : {false, true}) {
    SCOPED_TRACE(cmyk ? "CMYK" : "YCbCr");
    platform::Picture picture;
    ASSERT_EQ(platform::decode_picture(
                  write_temp_file("p.jpg", jpeg_file(p, cmyk ? JpegKind::cmyk : JpegKind::rgb, 95)), picture),
              platform::Decoded::picture);
    ASSERT_EQ(picture.width, 64u);
    ASSERT_EQ(picture.height, 48u);
    for (std::uint32_t y : {4u, 30u, 44u})
      for (std::uint32_t x : {4u, 20u, 50u}) {
        const std::uint32_t got = picture.row(y)[x], want = p.at(x, y);
        for (int shift : {0, 8, 16}) {
          const int a = static_cast<int>((got >> shift) & 0xFF), b = static_cast<int>((want >> shift) & 0xFF);
          EXPECT_LE(std::abs(a - b), 6) << x << "," << y;
        }
      }
  }
}

// Files that exist and are no picture, and pictures too large for a command's header fields.
struct Refusals {
  std::string directory = temp_directory();
  std::string missing = temp_directory() + "/no such file.png";
  std::string truncated, random, unknown, wide, tall, huge;

  Refusals() {
    ByteVector png = png_file(pattern_picture(40, 40, mixed), PngKind::rgb);
    png.resize(png.size() / 2);
    truncated = write_temp_file("truncated.png", png);
    ByteVector noise(4096);
    std::uint32_t state = 12345;
    for (auto& b : noise) b = static_cast<std::uint8_t>((state = state * 1103515245 + 12345) >> 16);
    random = write_temp_file("random.png", noise);
    unknown = write_temp_file("text.png", ByteVector{'h', 'e', 'l', 'l', 'o'});
    // 1-bit BMPs: 600000 x 1 is 75 kB on disk; 1 x 600000 is 2.4 MB.
    wide = write_temp_file("wide.bmp", bmp_file(plain_picture(600000, 1, 0), 1, false));
    tall = write_temp_file("tall.bmp", bmp_file(plain_picture(1, 600000, 0), 1, false));
    // A header claiming 40000 x 40000 pixels (more than 2^28) over no data.
    ByteVector big = bmp_file(plain_picture(8, 1, 0), 1, false);
    for (int i = 0; i < 4; ++i) {
      big[18 + i] = static_cast<std::uint8_t>(40000 >> (8 * i));
      big[22 + i] = static_cast<std::uint8_t>(40000 >> (8 * i));
    }
    huge = write_temp_file("huge.bmp", big);
  }
};

TEST(PictureCommands, RefusalsComeInTheirOrderAndSendNothing) {
  const Refusals f;
  const std::string good = write_temp_file("good.png", png_file(pattern_picture(400, 10, mixed), PngKind::rgb));
  const std::string blank_good = " " + good;
  struct Case {
    const char* what;
    const char* path;
    int third;
    int bands, uni, usb;  // uniPrintImg1b2a, uniPrintImg1d76, usbPrintImg1d76
    int logo;             // DownLogo (the path as given; nullptr is not passed to it)
  };
  const Case cases[] = {
      {"null path", nullptr, 0, -1, -1, -1, -99},
      {"empty path", "", 0, -1, -1, -1, 0},
      {"blanks only", " \t ", 0, -1, -1, -1, 0},
      {"leading blank before a real file", blank_good.c_str(), 0, -2, -2, -2, 0},
      {"missing file", f.missing.c_str(), 0, -2, -2, -2, 0},
      {"missing file, bad third argument", f.missing.c_str(), 4, -2, -2, -2, 0},
      {"directory", f.directory.c_str(), 0, -6, -6, -6, 0},
      {"directory, third argument -1: checked before loading", f.directory.c_str(), -1, -6, -3, -3, 0},
      {"truncated PNG", f.truncated.c_str(), 0, -6, -6, -6, 0},
      {"random bytes", f.random.c_str(), 0, -6, -6, -6, 0},
      {"not a picture format", f.unknown.c_str(), 0, -6, -6, -6, 0},
      {"more pixels than the decoders take", f.huge.c_str(), 0, -6, -6, -6, 0},
      {"600000 x 1: X above 65535; the bands cut it to 640", f.wide.c_str(), 0, 1, -6, -6, 0},
      {"1 x 600000: H above 65535, known from the header before the width is held against the paper", f.tall.c_str(), 0,
       1, -6, -6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder b, u, s, l;
    EXPECT_EQ(image::print_column_bands(b.writer(), any_handle, 1, c.path), c.bands);
    if (c.bands != 1) {
      EXPECT_TRUE(b.writes.empty());
    }
    EXPECT_EQ(image::print_raster_image(u.writer(), any_handle, 1, c.path, c.third), c.uni);
    EXPECT_TRUE(u.writes.empty());
    EXPECT_EQ(image::print_usb_raster_image(s.writer(), any_handle, 1, c.path, c.third), c.usb);
    EXPECT_TRUE(s.writes.empty());
    if (c.path != nullptr) {
      EXPECT_EQ(frame::deliver(l.writer(), 1, commands::DownLogo(c.path)), c.logo);
      EXPECT_TRUE(l.writes.empty());
    }
    // An unknown handle or port id comes first: the path is never looked at.
    Recorder none;
    EXPECT_EQ(image::print_column_bands(none.writer(), no_handle, 1, c.path), 0);
    EXPECT_EQ(image::print_raster_image(none.writer(), no_handle, 1, c.path, c.third), 0);
    EXPECT_EQ(image::print_usb_raster_image(none.writer(), no_handle, 1, c.path, c.third), 0);
    EXPECT_TRUE(none.writes.empty());
  }
}

TEST(PictureCommands, WidePicturesPrintTheirFirst640ColumnsInBands) {
  const Refusals f;
  Recorder r;
  ASSERT_EQ(bands(r, f.wide.c_str()), 1);
  ASSERT_EQ(r.writes.size(), 2u);
  EXPECT_EQ(to_hex(ByteVector(r.writes[0].begin(), r.writes[0].begin() + 5)), "1B 2A 21 80 02");
  EXPECT_EQ(r.writes[0][5], 0x80) << "the black top row is a dot in every column";
  r = {};
  ASSERT_EQ(bands(r, f.tall.c_str()), 1);
  EXPECT_EQ(r.writes.size(), 600000u / 24 + 1);
}

TEST(PictureCommands, ALeadingBlankIsTestedThenTrimmedForTheDecoder) {
  // When a file with the blank exists, the existence test passes and the decoder opens the path
  // without it: the picture printed is the one without the blank.
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(temp_directory());
  const TestPicture black = plain_picture(8, 1, 0), white = plain_picture(8, 1, 0xFFFFFF);
  write_temp_file(" pic.png", png_file(white, PngKind::rgb));
  write_temp_file("pic.png", png_file(black, PngKind::rgb));
  Recorder r;
  EXPECT_EQ(raster(r, " pic.png"), 1);
  EXPECT_EQ(r.writes, std::vector<ByteVector>{reference::raster(black, reference::threshold_white)});
  r = {};
  EXPECT_EQ(down_logo(r, " pic.png"), 1) << "DownLogo opens the path as given";
  EXPECT_EQ(r.writes, std::vector<ByteVector>{reference::down_logo(white)});
  std::filesystem::current_path(before);
}

TEST(PictureCommands, WriterResultsBecomeTheDocumentedResults) {
  const std::string path = write_temp_file("bands.png", png_file(pattern_picture(50, 60, mixed), PngKind::rgb));
  for (int failure : {0, -1}) {
    SCOPED_TRACE(failure);
    Recorder r;
    r.answer = [failure](std::size_t write) { return write == 1 ? failure : 1; };
    EXPECT_EQ(bands(r, path.c_str()), failure) << "the failing band's own result";
    EXPECT_EQ(r.writes.size(), 2u) << "the bands after it are not sent";

    Recorder u;
    u.answer = [failure](std::size_t) { return failure; };
    EXPECT_EQ(raster(u, path.c_str()), -5);
    Recorder s;
    s.answer = u.answer;
    EXPECT_EQ(usb_raster(s, path.c_str(), 0), -4) << "50 dots is narrower than 384";

    Recorder l;
    l.answer = u.answer;
    EXPECT_EQ(down_logo(l, path), 0) << "a negative writer result is no stored logo";
    EXPECT_EQ(l.writes.size(), 1u);
  }
  Recorder ports;
  EXPECT_EQ(down_logo(ports, path, 7), 1);
  EXPECT_EQ(ports.ports, std::vector<int>{7});
}

// Without memory for the picture or the command: the picture prints give -5, DownLogo 0. In a child
// process whose address space is capped below the picture's 1 GiB of pixels.
TEST(PictureCommands, NoMemoryForThePictureOrItsCommandSendsNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under an address-space limit";
#endif
  // RLE8 pictures of 2^28 pixels (the most the decoders take) in a few bytes: 16384 x 16384, and for the
  // band print, which keeps 640 columns only, 640 x 419430.
  auto run_lengths_of = [](std::uint32_t width, std::uint32_t height) {
    ByteVector file = run_length_bmp(false, ByteVector{0, 1});
    for (int i = 0; i < 4; ++i) {
      file[18 + i] = static_cast<std::uint8_t>(width >> (8 * i));
      file[22 + i] = static_cast<std::uint8_t>(height >> (8 * i));
    }
    return file;
  };
  const std::string path = write_temp_file("big-rle.bmp", run_lengths_of(16384, 16384));
  const std::string tall = write_temp_file("tall-rle.bmp", run_lengths_of(640, 419430));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{512u << 20, 512u << 20};
    setrlimit(RLIMIT_AS, &limit);
    Recorder r;
    const int uni = raster(r, path.c_str());
    const int band = bands(r, tall.c_str());
    const int logo = down_logo(r, path);
    // A picture that fits, but whose command (1 GB) does not: its pixels are never reached.
    platform::Picture wide;
    wide.width = 524280;
    wide.height = 16000;
    const auto raster_command = image::raster_command(wide, image::dark_below_white);
    const auto logo_command = image::down_logo_command(wide);
    const bool commands_refused = raster_command.refused == -5 && logo_command.refused == 0;
    _exit(uni == -5 && band == -5 && logo == 0 && commands_refused && r.writes.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A picture decoded for the band print keeps its first columns only, and they are the columns a whole
// decode gives, in every form: rows in whole and in Adam7 passes, every BMP depth (odd widths end 4-bit
// rows mid-byte), run lengths, GIF images, JPEG rows.
TEST(PictureDecoders, ACroppedDecodeKeepsTheFirstColumnsOfEveryForm) {
  TestPicture wide = pattern_picture(701, 13, mixed, 41);
  wide.alpha.assign(wide.colours.size(), 255);
  for (std::size_t i = 0; i < wide.alpha.size(); i += 5) wide.alpha[i] = static_cast<std::uint8_t>(i % 256);
  const TestPicture two = pattern_picture(701, 9, {0x000000, 0xFFFFFF}, 42);
  ByteVector runs;  // runs of 200 pixels that cross the kept edge, a literal stretch, the end
  for (int i = 0; i < 4; ++i) runs.insert(runs.end(), {200, static_cast<std::uint8_t>(0x12 * i)});
  runs.insert(runs.end(), {0, 3, 0x01, 0x23, 0x45, 0, 0, 0, 0, 1});
  const std::vector<std::pair<std::string, ByteVector>> forms = {
      {"PNG RGB", png_file(wide, PngKind::rgb)},
      {"PNG RGBA", png_file(wide, PngKind::rgba)},
      {"PNG palette", png_file(wide, PngKind::palette)},
      {"PNG grey", png_file(wide, PngKind::grey)},
      {"PNG interlaced RGBA", interlaced_png(wide)},
      {"BMP 1", bmp_file(two, 1, false)},
      {"BMP 4", bmp_file(wide, 4, true)},
      {"BMP 8", bmp_file(wide, 8, false)},
      {"BMP 16", bmp_file(wide, 16, false)},
      {"BMP 24", bmp_file(wide, 24, true)},
      {"BMP 32", bmp_file(wide, 32, false)},
      {"BMP RLE8",
       [&] {
         ByteVector f = run_length_bmp(false, runs);
         for (int i = 0; i < 4; ++i) f[18 + i] = static_cast<std::uint8_t>(701 >> (8 * i));
         return f;
       }()},
      {"GIF", gif_file(wide)},
      {"GIF interlaced", gif_file(wide, true)},
      {"JPEG", jpeg_file(wide)},
      {"JPEG CMYK", jpeg_file(wide, JpegKind::cmyk)},
  };
  for (const auto& [name, file] : forms) {
    const std::string path = write_temp_file("crop", file);
    platform::Picture whole;
    ASSERT_EQ(platform::decode_picture(path, whole), platform::Decoded::picture) << name;
    for (std::uint32_t kept : {640u, 3u}) {
      SCOPED_TRACE(name + ", " + std::to_string(kept) + " columns kept");
      platform::PictureLimits limits;
      limits.kept_columns = kept;
      platform::Picture cropped;
      ASSERT_EQ(platform::decode_picture(path, cropped, limits), platform::Decoded::picture);
      ASSERT_EQ(cropped.width, kept);
      ASSERT_EQ(cropped.height, whole.height);
      for (std::uint32_t y = 0; y < whole.height; ++y)
        for (std::uint32_t x = 0; x < kept; ++x)
          ASSERT_EQ(cropped.row(y)[x] & 0xFFFFFF, whole.row(y)[x] & 0xFFFFFF) << x << "," << y;
    }
  }
}

// What one child process took to run `body`: its peak resident memory and its time.
struct ChildRun {
  std::vector<int> results;
  long peak_kib = 0;
  double seconds = 0;
};

template <class Body>
ChildRun run_in_child(Body body) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    const std::vector<int> results = body();
    const auto bytes = static_cast<ssize_t>(results.size() * sizeof(int));
    _exit(write(pipe_ends[1], results.data(), static_cast<std::size_t>(bytes)) == bytes ? 0 : 1);
  }
  close(pipe_ends[1]);
  ChildRun run;
  int value = 0;
  while (read(pipe_ends[0], &value, sizeof value) == sizeof value) run.results.push_back(value);
  close(pipe_ends[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peak_kib = usage.ru_maxrss;
  return run;
}

// Files whose headers claim far more than they hold take no more memory than a fixed amount, and each
// is refused with nothing sent: a chunk claiming 2 GiB, a 4 GiB sparse file, 2^28 rows of one pixel
// (cut short, and complete but too tall for the commands), a GIF screen or BMP header with no pixels,
// a truncated JPEG. Each in a child process, whose peak resident memory the system reports.
TEST(PictureCommands, HostileFilesTakeAFixedAmountOfMemoryAndAreRefused) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's shadow memory and quarantine make resident memory no measure of the library's.
  constexpr bool measure_memory = false;
#else
  constexpr bool measure_memory = true;
#endif
  const ChildRun baseline = run_in_child([] { return std::vector<int>{}; });
  for (const HostileFile& f : hostile_files()) {
    SCOPED_TRACE(f.name);
    const ChildRun run = run_in_child([&f] {
      Recorder r;
      const int logo = down_logo(r, f.path);
      const int uni = raster(r, f.path.c_str());
      const int usb = usb_raster(r, f.path.c_str(), 0);
      const int band = f.bands ? bands(r, f.path.c_str()) : -6;
      return std::vector<int>{logo, uni, usb, band, static_cast<int>(r.writes.size())};
    });
    std::printf("[ hostile ] %-40s peak %7ld KiB over a baseline of %ld KiB, %.2f s\n", f.name.c_str(),
                run.peak_kib - baseline.peak_kib, baseline.peak_kib, run.seconds);
    ASSERT_EQ(run.results.size(), 5u);
    EXPECT_EQ(run.results[0], 0) << "DownLogo";
    EXPECT_EQ(run.results[1], -6) << "uniPrintImg1d76";
    EXPECT_TRUE(run.results[2] == -6 || run.results[2] == -4) << "usbPrintImg1d76: " << run.results[2];
    EXPECT_EQ(run.results[3], -6) << "uniPrintImg1b2a";
    EXPECT_EQ(run.results[4], 0) << "writes";
    if (measure_memory) {
      EXPECT_LT(run.peak_kib - baseline.peak_kib, 64 * 1024);
    }
  }
}

// The band print samples 640 columns: a picture of 100000 x 2000 (2 x 10^8 pixels, within the budget)
// takes the memory of its first 640 columns and one row, not 800 MB.
TEST(PictureCommands, BandsOfAVeryWidePictureTakeTheMemoryOfTheColumnsTheySample) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine make resident memory no measure of the library's";
#endif
  const ChildRun baseline = run_in_child([] { return std::vector<int>{}; });
  const std::string files[] = {wide_black_bmp("wide.bmp", 100000, 2000), wide_black_png("wide.png", 100000, 2000)};
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const ChildRun run = run_in_child([&path] {
      Recorder r;
      const int result = bands(r, path.c_str());
      const bool black =
          !r.writes.empty() && r.writes[0].size() == 1928 &&
          std::all_of(r.writes[0].begin() + 5, r.writes[0].end() - 3, [](std::uint8_t b) { return b == 0xFF; });
      return std::vector<int>{result, static_cast<int>(r.writes.size()), black ? 1 : 0};
    });
    std::printf("[ wide    ] %-40s peak %7ld KiB over a baseline of %ld KiB, %.2f s\n",
                std::filesystem::path(path).filename().c_str(), run.peak_kib - baseline.peak_kib, baseline.peak_kib,
                run.seconds);
    ASSERT_EQ(run.results.size(), 3u);
    EXPECT_EQ(run.results[0], 1);
    EXPECT_EQ(run.results[1], 2016 / 24 + 1);
    EXPECT_EQ(run.results[2], 1) << "the first band: 640 black columns";
    EXPECT_LT(run.peak_kib - baseline.peak_kib, 64 * 1024);
  }
}

TEST(PictureSampling, EightDotsPerByteAgreeWithOneAtATime) {
  // Every width from 1 to 40 and several heights through both packers, against the per-pixel rule; the
  // colours include 0xFFFFFFFF, the colour of a pixel that cannot be read, which is blank everywhere, and
  // colours with filler in bits 24-31 (as libjpeg's RGBX rows have), which is no part of the colour.
  std::vector<std::uint32_t> colours = mixed;
  colours.insert(colours.end(), {0xFFFFFFFF, 0xFF000000, 0xFF7A11FF, 0x807A1200, 0x01FEFFFF});
  auto below = [](std::uint32_t colour, std::uint32_t threshold) { return (colour & 0xFFFFFF) < threshold; };
  for (std::uint32_t width = 1; width <= 40; ++width)
    for (std::uint32_t height : {1u, 7u, 8u, 9u, 17u}) {
      const TestPicture t = pattern_picture(width, height, colours, width * 31 + height);
      platform::Picture p;
      ASSERT_EQ(platform::allocate_picture(width, height, p), platform::Decoded::picture);
      std::copy(t.colours.begin(), t.colours.end(), p.pixels.get());
      for (std::uint32_t y0 = 0; y0 < height + 8; y0 += 8) {
        std::vector<std::uint8_t> columns(width, 0xAA);
        image::pack_columns(p, std::min(y0, height), width, image::dark_below_8000000, columns.data(), 1);
        for (std::uint32_t x = 0; x < width; ++x) {
          std::uint8_t want = 0;
          for (std::uint32_t n = 0; n < 8; ++n)
            if (y0 + n < height && below(t.at(x, y0 + n), 8000000)) want |= static_cast<std::uint8_t>(0x80 >> n);
          ASSERT_EQ(columns[x], y0 >= height ? 0 : want) << width << "x" << height << " column " << x << " y0 " << y0;
        }
      }
      for (std::uint32_t threshold : {image::dark_below_8000000, image::dark_below_white})
        for (std::uint32_t y = 0; y < height; ++y) {
          std::vector<std::uint8_t> row((width + 7) / 8, 0xAA);
          image::pack_row(p.row(y), width, threshold, row.data());
          for (std::uint32_t x0 = 0; x0 < width; x0 += 8) {
            std::uint8_t want = 0;
            for (std::uint32_t n = 0; n < 8 && x0 + n < width; ++n)
              if (below(t.at(x0 + n, y), threshold)) want |= static_cast<std::uint8_t>(0x80 >> n);
            ASSERT_EQ(row[x0 / 8], want) << width << " wide, row " << y << ", byte " << x0 / 8;
          }
        }
    }
}

}  // namespace
