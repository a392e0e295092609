// The rendered paper, checked by independent means: symbols read back by ZXing from the PNG, pictures
// compared dot for dot, text found by its ink.

#include <gtest/gtest.h>

#include "vp_support.h"

namespace ravo::vprinter::testing {
namespace {

Bitmap only_page(const Job& r) {
  EXPECT_EQ(r.pages.size(), 1u);
  return r.pages.empty() ? Bitmap{} : through_png(r.pages.front());
}

struct BarcodeCase {
  int m;
  std::string data;
  std::string expected;  // as ZXing reads it
  std::string format;
};

TEST(VirtualPrinterRender, BarcodesReadBackToTheirData) {
  const BarcodeCase cases[] = {
      {73, "{BRAVO-128", "RAVO-128", "Code128"},
      {73, "{C\x0c\x22\x38", "123456", "Code128"},  // set C: one byte per digit pair
      {67, "401234567890", "4012345678901", "EAN-13"},
      {2, "401234567890", "4012345678901", "EAN-13"},  // form A, NUL-terminated
      {68, "9638507", "96385074", "EAN-8"},
      {65, "03600029145", "036000291452", "UPC-A"},
      {69, "CODE39", "CODE39", "Code39"},
      {70, "12345678", "12345678", "ITF"},
      {71, "A40156B", "A40156B", "Codabar"},
      {72, "RAVO93", "RAVO93", "Code93"},
  };
  for (const BarcodeCase& c : cases) {
    SCOPED_TRACE(c.data);
    Bytes job = hex("1B 61 01 1D 68 50 1D 77 02 1D 48 02 1D 6B") + Bytes{static_cast<std::uint8_t>(c.m)};
    if (c.m <= 6)
      job = job + ascii(c.data) + hex("00");
    else
      job = job + Bytes{static_cast<std::uint8_t>(c.data.size())} + ascii(c.data);
    const Job r = run(job + hex("0A 1D 56 00"));
    EXPECT_TRUE(r.problems.empty());
    const Decoded d = decode_symbol(only_page(r));
    EXPECT_EQ(d.text, c.expected);
    EXPECT_EQ(d.format, c.format);
  }
}

TEST(VirtualPrinterRender, PrintbarCodesJobPrintsItsBarcodeAndText) {
  // the whole sequence the library's barcode job sends, HRI below
  const Job r =
      run(hex("1B 40 1B 61 01 1D 48 02 1D 77 03 1D 68 A2 1D 6B 49 0A 7B 42 52 43 50 54 2D 30 30 31 "
              "54 48 41 4E 4B 53 0A 0A 1B 40 00 1D 56 01"));
  const Bitmap page = only_page(r);
  EXPECT_EQ(decode_symbol(page).text, "RCPT-001");
  const auto lines = ink_lines(page);
  ASSERT_GE(lines.size(), 3u);  // bars, HRI, trailing text
  EXPECT_EQ(lines[0].height(), 162);
}

TEST(VirtualPrinterRender, QrCodesInBothFormsReadBack) {
  // the library's QR job: short forms, the data with its NUL, print, feed and cut
  const std::string data = "https://example.com/r/0042";
  Bytes job = hex("1B 40 0A 1D 28 6B 30 67 06 1D 28 6B 30 69 50 1D 28 6B 30 80") +
              Bytes{static_cast<std::uint8_t>(data.size() + 1), 0} + ascii(data) + hex("00") +
              hex("1D 28 6B 30 81 1B 4A FA 1D 56 01");
  Decoded d = decode_symbol(only_page(run(job)));
  EXPECT_EQ(d.text, data);
  EXPECT_EQ(d.format, "QRCode");

  // the full forms: model, size, level, store, print
  const std::string text = "Full form 12345";
  job = hex("1B 61 01 1D 28 6B 04 00 31 41 32 00 1D 28 6B 03 00 31 43 05 1D 28 6B 03 00 31 45 31 1D 28 6B") +
        Bytes{static_cast<std::uint8_t>(text.size() + 3), 0} + hex("31 50 30") + ascii(text) +
        hex("1D 28 6B 03 00 31 51 30 1D 56 00");
  const Job r = run(job);
  const Bitmap page = only_page(r);
  EXPECT_EQ(decode_symbol(page).text, text);
  // module size 5: the symbol's side is a multiple of 5 dots, and it is centred
  const auto lines = ink_lines(page);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].width() % 5, 0);
  EXPECT_NEAR((lines[0].x0 + lines[0].x1) / 2.0, 287.5, 3);
}

TEST(VirtualPrinterRender, Pdf417ReadsBack) {
  const std::string data = "PDF417 from the virtual printer";
  const Bytes job = hex("1B 61 01 1D 28 6B 03 00 30 41 04 1D 28 6B 03 00 30 43 02 1D 28 6B 03 00 30 44 03 1D 28 6B") +
                    Bytes{static_cast<std::uint8_t>(data.size() + 3), 0} + hex("30 50 30") + ascii(data) +
                    hex("1D 28 6B 03 00 30 51 30 1D 56 00");
  const Decoded d = decode_symbol(only_page(run(job)));
  EXPECT_EQ(d.text, data);
  EXPECT_EQ(d.format, "PDF417");
  // 20 rows of 2 × 3 dots: the symbol is 120 dots high, and still reads
  const Bitmap tall = only_page(run(hex("1D 28 6B 03 00 30 42 14") + job));
  const auto lines = ink_lines(tall);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].height(), 20 * 6);
  EXPECT_EQ(decode_symbol(tall).text, data);
}

TEST(VirtualPrinterRender, MaxiCodeReadsBack) {
  const Bytes job =
      hex("1D 28 6B 03 00 32 41 34 1D 28 6B 08 00 32 50 30 48 65 6C 6C 6F 1D 28 6B 03 00 32 51 30 1D 56 00");
  const Job r = run(job);
  const Bitmap page = only_page(r);
  const auto lines = ink_lines(page);
  ASSERT_FALSE(lines.empty());
  int x0 = page.width, x1 = 0;
  for (const Box& b : lines) x0 = std::min(x0, b.x0), x1 = std::max(x1, b.x1);
  EXPECT_NEAR(x1 - x0 + 1, 1.11 * 203, 40);  // the symbology's fixed size, about 28 mm
  EXPECT_NEAR(lines.back().y1 - lines.front().y0 + 1, 1.05 * 203, 40);
  const Decoded d = decode_maxicode(page);
  EXPECT_EQ(d.text, "Hello");
  EXPECT_EQ(d.format, "MaxiCode");
}

// A picture made in code, sent as the library's raster command would send it: rows of bytes, the
// leftmost dot in bit 7, each row padded to whole bytes.
Bitmap test_picture(int w, int h) {
  Bitmap p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.at(x, y) = ((x / 3 + y / 5) % 2 == 0) || (x == y) || (x == w - 1) ? 1 : 0;
  return p;
}

Bytes raster_command(const Bitmap& p) {
  const int row = (p.width + 7) / 8;
  Bytes b = hex("1D 76 30 00");
  b.push_back(static_cast<std::uint8_t>(row & 0xFF));
  b.push_back(static_cast<std::uint8_t>(row >> 8));
  b.push_back(static_cast<std::uint8_t>(p.height & 0xFF));
  b.push_back(static_cast<std::uint8_t>(p.height >> 8));
  for (int y = 0; y < p.height; ++y)
    for (int x0 = 0; x0 < p.width; x0 += 8) {
      std::uint8_t byte = 0;
      for (int n = 0; n < 8 && x0 + n < p.width; ++n)
        if (p.at(x0 + n, y)) byte |= static_cast<std::uint8_t>(0x80 >> n);
      b.push_back(byte);
    }
  return b;
}

TEST(VirtualPrinterRender, RasterPictureComesBackDotForDot) {
  const Bitmap picture = test_picture(100, 30);  // 13 bytes a row, the last four dots blank
  const Job r = run(raster_command(picture));
  const Bitmap page = only_page(r);
  ASSERT_GE(page.height, picture.height);
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      const std::uint8_t want = (x < picture.width && y < picture.height) ? picture.at(x, y) : 0;
      ASSERT_EQ(page.at(x, y), want) << "dot " << x << "," << y;
    }
}

TEST(VirtualPrinterRender, RasterPictureInDoubleSizeAndCentred) {
  const Bitmap picture = test_picture(64, 20);
  Bytes job = raster_command(picture);
  job[3] = 3;  // m = 3: double width and height
  const Bitmap page = only_page(run(hex("1B 61 01") + job));
  const int left = (576 - 128) / 2;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 128; ++x) ASSERT_EQ(page.at(left + x, y), picture.at(x / 2, y / 2)) << x << "," << y;
}

TEST(VirtualPrinterRender, ColumnImagesNvLogosAndGraphics) {
  // ESC * 33: three bytes a column, top first, as the library's 24-dot bands send them; then ESC J 24.
  Bytes band = hex("1B 2A 21 02 00 80 00 01 FF FF FF 1B 4A 18");
  Bitmap page = only_page(run(band));
  EXPECT_EQ(page.at(0, 0), 1);
  EXPECT_EQ(page.at(0, 1), 0);
  EXPECT_EQ(page.at(0, 23), 1);
  for (int y = 0; y < 24; ++y) EXPECT_EQ(page.at(1, y), 1);
  EXPECT_EQ(page.height, 24);

  // FS q then FS p: the stored logo, column after column, printed at double width
  const Bytes logo = hex("1C 71 01 01 00 01 00 FF 00 FF 00 FF 00 FF 00 00 00 00 1C 70 01 01");
  page = only_page(run(logo));
  for (int x = 0; x < 16; ++x) EXPECT_EQ(page.at(x, 3), (x / 2) % 2 == 0 ? 1 : 0) << x;

  // GS ( L: raster graphics stored, then printed
  const Bytes graphics = hex("1D 28 4C 0C 00 30 70 30 01 01 31 08 00 02 00 F0 0F 1D 28 4C 02 00 30 32");
  page = only_page(run(graphics));
  EXPECT_EQ(page.at(0, 0), 1);
  EXPECT_EQ(page.at(4, 0), 0);
  EXPECT_EQ(page.at(4, 1), 1);
  EXPECT_EQ(page.at(0, 1), 0);

  // GS * then GS /: the downloaded bit image
  page = only_page(run(hex("1D 2A 01 01 FF 00 00 00 00 00 00 00 1D 2F 00")));
  for (int y = 0; y < 8; ++y) EXPECT_EQ(page.at(0, y), 1);
  EXPECT_EQ(page.at(1, 0), 0);
}

TEST(VirtualPrinterRender, TextLinesMoveWithAlignmentAndSize) {
  const Job r = run(ascii("HELLO\n") + hex("1B 61 01") + ascii("HELLO\n") + hex("1B 61 02") + ascii("HELLO\n") +
                    hex("1B 61 00 1D 21 11") + ascii("HELLO\n") + hex("1D 21 00 1B 4D 01") + ascii("HELLO\n") +
                    hex("1B 4D 00 1D 4C 40 00") + ascii("HELLO\n"));
  const Bitmap page = only_page(r);
  const auto lines = ink_lines(page);
  ASSERT_EQ(lines.size(), 6u);
  const Box& left = lines[0];
  const Box& centre = lines[1];
  const Box& right = lines[2];
  const Box& big = lines[3];
  const Box& small = lines[4];
  const Box& margin = lines[5];
  // five font A cells are 60 dots; the ink lies inside them
  EXPECT_LT(left.x0, 4);
  EXPECT_GT(left.width(), 45);
  EXPECT_LE(left.width(), 60);
  EXPECT_NEAR(centre.x0 - left.x0, (576 - 60) / 2, 1);
  EXPECT_NEAR(right.x0 - left.x0, 576 - 60, 1);
  EXPECT_EQ(centre.width(), left.width());
  // double size: twice as wide and twice as tall
  EXPECT_NEAR(big.width(), 2 * left.width(), 2);
  EXPECT_NEAR(big.height(), 2 * left.height(), 2);
  // font B is 9 dots a character
  EXPECT_LT(small.width(), 46);
  EXPECT_LT(small.height(), left.height());
  // the left margin moves the line by 64 dots
  EXPECT_EQ(margin.x0 - left.x0, 64);
  // a line is 30 dots of line spacing unless it is taller
  EXPECT_NEAR(lines[1].y0 - lines[0].y0, 30, 1);
}

TEST(VirtualPrinterRender, StylesChangeTheInk) {
  auto ink = [](const Bytes& job) {
    const Bitmap page = only_page(run(job));
    long dots = 0;
    for (auto d : page.dots) dots += d;
    return std::pair{dots, ink_lines(page)};
  };
  const auto [plain, plain_lines] = ink(ascii("WIDE LINE\n"));
  const auto [bold, bold_lines] = ink(hex("1B 45 01") + ascii("WIDE LINE\n"));
  EXPECT_GT(bold, plain * 1.2);
  const auto [under, under_lines] = ink(hex("1B 2D 02") + ascii("WIDE LINE\n"));
  EXPECT_GE(under - plain, 2 * 9 * 12 - 12);  // two full rows under nine cells, where ink did not cover them
  const auto [reverse, reverse_lines] = ink(hex("1D 42 01") + ascii("WIDE LINE\n"));
  EXPECT_EQ(reverse + plain, 9 * 12 * 24);  // every dot of the cells is flipped
  // upside down: the same ink, turned about the line's centre
  const auto [turned, turned_lines] = ink(hex("1B 7B 01") + ascii("WIDE LINE\n"));
  EXPECT_EQ(turned, plain);
  EXPECT_EQ(turned_lines[0].x1, 575 - plain_lines[0].x0);
  // rotated: each cell turns a quarter, so two characters lie 24 dots wide each and at most 12 high
  const auto [rotated, rotated_lines] = ink(hex("1B 56 01") + ascii("AB\n"));
  ASSERT_EQ(rotated_lines.size(), 1u);
  EXPECT_LE(rotated_lines[0].height(), 12);
  EXPECT_GT(rotated_lines[0].width(), 24);
  // right-side spacing: every cell but the last adds its spacing to the line's width
  const auto [spaced, spaced_lines] = ink(hex("1B 20 06") + ascii("WIDE LINE\n"));
  EXPECT_EQ(spaced, plain);
  EXPECT_EQ(spaced_lines[0].width(), plain_lines[0].width() + 8 * 6);
  // and for double-byte characters, FS S puts space on both sides
  const auto kanji = ink_lines(only_page(run(hex("1C 26 C4 E3 BA C3 0A"))));
  const auto kanji_spaced = ink_lines(only_page(run(hex("1C 26 1C 53 04 08 C4 E3 BA C3 0A"))));
  EXPECT_EQ(kanji_spaced[0].x0 - kanji[0].x0, 4);
  EXPECT_EQ(kanji_spaced[0].width(), kanji[0].width() + 12);
  (void)bold_lines, (void)under_lines, (void)reverse_lines, (void)rotated;
}

TEST(VirtualPrinterRender, CodePagesAndDoubleByteCharacters) {
  // 0x82 is é in CP437 and ‚ in CP1252: different ink
  const Bitmap cp437 = only_page(run(hex("82 0A")));
  const Bitmap cp1252 = only_page(run(hex("1B 74 10 82 0A")));
  EXPECT_NE(cp437.dots, cp1252.dots);
  // the same character reached through two tables prints the same: é is 0x82 in CP850 and 0xE9 in CP1252
  EXPECT_EQ(only_page(run(hex("1B 74 02 82 0A"))).dots, only_page(run(hex("1B 74 10 E9 0A"))).dots);
  // ESC R replaces ASCII positions: Germany's [ is Ä, the United Kingdom's # is £ (0x8E and 0x9C in CP850)
  EXPECT_EQ(only_page(run(hex("1B 52 02 5B 0A"))).dots, only_page(run(hex("1B 74 02 8E 0A"))).dots);
  EXPECT_EQ(only_page(run(hex("1B 52 03 23 0A"))).dots, only_page(run(hex("1B 74 02 9C 0A"))).dots);
  EXPECT_NE(only_page(run(hex("1B 52 03 23 0A"))).dots, only_page(run(hex("23 0A"))).dots);
  // GB18030 in double-byte mode: two characters of 24 × 24
  const auto lines = ink_lines(only_page(run(hex("1C 26 C4 E3 BA C3 1C 2E 0A"))));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_GT(lines[0].width(), 30);
  EXPECT_LE(lines[0].width(), 48);
  // outside double-byte mode the same bytes are four single-byte characters, 48 dots
  const auto single = ink_lines(only_page(run(hex("C4 E3 BA C3 0A"))));
  ASSERT_EQ(single.size(), 1u);
  EXPECT_GT(single[0].width(), 36);
}

TEST(VirtualPrinterRender, TabsAndPositions) {
  const auto lines = ink_lines(only_page(run(hex("09 49 0A 1B 24 64 00 49 0A 1B 44 02 00 09 49 0A"))));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NEAR(lines[0].x0, 8 * 12 + 4, 4);  // default tab: every 8 characters
  EXPECT_NEAR(lines[1].x0, 100 + 4, 4);     // ESC $ 100 dots
  EXPECT_NEAR(lines[2].x0, 2 * 12 + 4, 4);  // ESC D 2
}

TEST(VirtualPrinterRender, PagesComeOutAtEachCutAndAtTheEndOfTheJob) {
  const Job r = run(ascii("one\n") + hex("1D 56 00") + ascii("two\n") + hex("1D 56 42 00") + ascii("three\n"));
  ASSERT_EQ(r.pages.size(), 3u);
  EXPECT_EQ(r.state.cuts, 2);
  // an empty cut makes no paper
  EXPECT_EQ(run(hex("1D 56 00 1D 56 00")).pages.size(), 0u);
  // 58 mm paper
  const Job narrow = run(hex("1B 61 02") + ascii("X\n"), 0, 0, 384);
  ASSERT_EQ(narrow.pages.size(), 1u);
  EXPECT_EQ(narrow.pages[0].width, 384);
  EXPECT_GT(ink_lines(narrow.pages[0])[0].x1, 372);
}

TEST(VirtualPrinterRender, PageModeLaysOutInItsAreaAndDirection) {
  // area at x 100, 200 × 100 dots; text at the top left of the area
  const Bytes area = hex("1B 4C 1B 57 64 00 00 00 C8 00 64 00");
  Bitmap page = only_page(run(area + ascii("AB") + hex("0C")));
  auto lines = ink_lines(page);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0].x0, 100, 4);
  EXPECT_LT(lines[0].y0, 24);
  EXPECT_EQ(page.height, 100);
  // direction 2 (upside down): the text ends up at the bottom right of the area
  page = only_page(run(area + hex("1B 54 02") + ascii("AB") + hex("0C")));
  lines = ink_lines(page);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0].x1, 299, 4);
  EXPECT_GT(lines[0].y1, 100 - 24);
  // direction 3 (top to bottom): the line runs down the right edge of the area
  page = only_page(run(area + hex("1B 54 03") + ascii("ABCD") + hex("0C")));
  lines = ink_lines(page);
  ASSERT_FALSE(lines.empty());
  EXPECT_GT(lines.front().x0, 299 - 24);
  EXPECT_GT(lines.back().y1 - lines.front().y0, 36);
  // GS $ moves the vertical position; CAN discards the page's data
  const int top = ink_lines(only_page(run(area + ascii("A") + hex("0C"))))[0].y0;
  page = only_page(run(area + hex("1D 24 32 00") + ascii("A") + hex("0C")));
  EXPECT_EQ(ink_lines(page)[0].y0 - top, 50);
  EXPECT_TRUE(ink_lines(only_page(run(area + ascii("A") + hex("18 0C")))).empty());
}

TEST(VirtualPrinterRender, UserDefinedCharacters) {
  // 'A' defined as 12 full columns: a black block 12 × 24 where the letter was
  Bytes define = hex("1B 26 03 41 41 0C");
  for (int i = 0; i < 36; ++i) define.push_back(0xFF);
  const auto lines = ink_lines(only_page(run(define + hex("1B 25 01 41 0A"))));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].width(), 12);
  EXPECT_EQ(lines[0].height(), 24);
  // cancelled with ESC ?, the font's letter prints again
  const auto font = ink_lines(only_page(run(define + hex("1B 25 01 1B 3F 41 41 0A"))));
  EXPECT_LT(font[0].height(), 24);
}

}  // namespace
}  // namespace ravo::vprinter::testing

namespace ravo::vprinter::testing {
namespace {

TEST(VirtualPrinterRender, NoInputMakesThePrinterHoldMoreThanItsPaper) {
  // a raster 65535 bytes wide: only what fits the paper is kept, and it is the picture's left edge
  Bytes wide = hex("1D 76 30 00 FF FF 02 00");
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 65535; ++x) wide.push_back(x == 0 ? 0x80 : 0x00);
  Bitmap page = only_page(run(wide));
  EXPECT_EQ(page.width, 576);
  EXPECT_EQ(page.height, 2);
  EXPECT_EQ(page.at(0, 0), 1);
  EXPECT_EQ(page.at(1, 0), 0);
  // a raster of no width but some height draws nothing and holds nothing up
  EXPECT_TRUE(run(hex("1D 68 01 1D 76 30 02 00 00 02 00") + ascii("x\n")).problems.empty());
  // feeding on and on: the paper comes out in pages of at most 5 m
  Bytes feeds;
  for (int i = 0; i < 1000; ++i) feeds = feeds + hex("1B 4A FF");
  const Job job = run(feeds);
  ASSERT_EQ(job.pages.size(), 7u);  // 255 000 dots of feed
  for (const Bitmap& p : job.pages) EXPECT_LE(p.height, 40000);
  // a user-defined character taller than a line is not taken
  const Bytes tall = hex("1B 26 FF 41 41 01") + Bytes(255, 0xFF) + hex("1B 25 01 41 0A");
  EXPECT_LT(ink_lines(only_page(run(tall)))[0].height(), 24);
}

}  // namespace
}  // namespace ravo::vprinter::testing

namespace ravo::vprinter::testing {
namespace {

TEST(VirtualPrinterRender, JustificationAndUpsideDownAreTakenAtTheStartOfALine) {
  // switched off before the line feed, upside down still holds for the line it began
  const auto plain = ink_lines(only_page(run(ascii("Up\n"))));
  const auto turned = ink_lines(only_page(run(hex("1B 7B 01") + ascii("Up") + hex("1B 7B 00 0A"))));
  ASSERT_EQ(turned.size(), 1u);
  EXPECT_EQ(turned[0].x1, 575 - plain[0].x0);
  // justification given after the line's first character does not move it
  const auto late = ink_lines(only_page(run(ascii("Up") + hex("1B 61 02 0A") + ascii("Up\n"))));
  ASSERT_EQ(late.size(), 2u);
  EXPECT_EQ(late[0].x0, plain[0].x0);
  EXPECT_GT(late[1].x0, 500);
}

}  // namespace
}  // namespace ravo::vprinter::testing

namespace ravo::vprinter::testing {
namespace {

bool dark(const Bitmap& p, int x, int y) { return x < p.width && y < p.height && p.at(x, y); }

// The bands the library's column-image print sends: ESC * 33 with three bytes a column, then ESC J 24,
// one band per 24 rows and one blank band more.
Bytes column_bands(const Bitmap& p) {
  Bytes out;
  const int rows = (p.height + 23) / 24 * 24;
  for (int y0 = 0; y0 <= rows; y0 += 24) {
    out = out + hex("1B 2A 21") +
          Bytes{static_cast<std::uint8_t>(p.width & 0xFF), static_cast<std::uint8_t>(p.width >> 8)};
    for (int x = 0; x < p.width; ++x)
      for (int k = 0; k < 3; ++k) {
        std::uint8_t byte = 0;
        for (int n = 0; n < 8; ++n)
          if (dark(p, x, y0 + 8 * k + n)) byte |= static_cast<std::uint8_t>(0x80 >> n);
        out.push_back(byte);
      }
    out = out + hex("1B 4A 18");
  }
  return out;
}

// The stored logo's command: FS q 1, the size in units of 8 dots, the columns top down, three zero bytes.
Bytes nv_logo(const Bitmap& p) {
  const int wr = (p.width + 7) / 8 * 8, hr = (p.height + 7) / 8 * 8;
  Bytes out = hex("1C 71 01") + Bytes{static_cast<std::uint8_t>(wr / 8), 0, static_cast<std::uint8_t>(hr / 8), 0};
  for (int x = 0; x < wr; ++x)
    for (int y0 = 0; y0 < hr; y0 += 8) {
      std::uint8_t byte = 0;
      for (int n = 0; n < 8; ++n)
        if (dark(p, x, y0 + n)) byte |= static_cast<std::uint8_t>(0x80 >> n);
      out.push_back(byte);
    }
  return out + hex("00 00 00");
}

void expect_same_dots(const Bitmap& page, const Bitmap& picture, int rows) {
  ASSERT_GE(page.height, rows);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < page.width; ++x)
      ASSERT_EQ(page.at(x, y), dark(picture, x, y) ? 1 : 0) << "dot " << x << "," << y;
}

TEST(VirtualPrinterRender, ColumnBandsComeBackDotForDot) {
  const Bitmap picture = test_picture(100, 30);
  const Bitmap page = only_page(run(column_bands(picture)));
  EXPECT_EQ(page.height, 3 * 24);  // two bands of picture and the blank one
  expect_same_dots(page, picture, page.height);
}

TEST(VirtualPrinterRender, StoredLogoComesBackDotForDot) {
  const Bitmap picture = test_picture(100, 30);
  const Bitmap page = only_page(run(nv_logo(picture) + hex("1C 70 01 00")));
  EXPECT_EQ(page.height, 32);
  expect_same_dots(page, picture, page.height);
}

}  // namespace
}  // namespace ravo::vprinter::testing
