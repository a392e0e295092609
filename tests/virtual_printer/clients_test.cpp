// What ESC/POS client libraries send beyond the library's own commands: each of these is decoded, drawn
// and read back (ZXing for symbols, the ink for text styles), or said in the listing where it is not drawn.

#include <gtest/gtest.h>

#include <algorithm>

#include "vp_support.h"

namespace ravo::vprinter::testing {
namespace {

Bitmap page_of(const Job& r) {
  EXPECT_EQ(r.pages.size(), 1u);
  return r.pages.empty() ? Bitmap{} : through_png(r.pages.front());
}

std::string listing_text(const Job& r) { return format_listing(r.listing); }

// How many entries of the listing are of the command.
int count(const Job& r, CommandId id) {
  int n = 0;
  for (const ListingEntry& e : r.listing) n += e.id == id;
  return n;
}

Bytes counted(const std::string& data) {  // a count byte, then the data
  return Bytes{static_cast<std::uint8_t>(data.size())} + ascii(data);
}

TEST(VirtualPrinterClients, SymbolsTheyAskForReadBack) {
  struct Case {
    const char* what;
    Bytes job;
    std::string text;  // as ZXing reads it
    std::string format;
  };
  const Case cases[] = {
      {"EAN-8 with its check digit, NUL-terminated", hex("1D 6B 03") + ascii("96385074") + hex("00"), "96385074",
       "EAN-8"},
      {"EAN-8 with its check digit, counted", hex("1D 6B 44") + counted("96385074"), "96385074", "EAN-8"},
      {"EAN-8 without it", hex("1D 6B 44") + counted("9638507"), "96385074", "EAN-8"},
      {"EAN-13 with its check digit", hex("1D 6B 43") + counted("4012345678901"), "4012345678901", "EAN-13"},
      {"UPC-A with its check digit", hex("1D 6B 00") + ascii("036000291452") + hex("00"), "036000291452", "UPC-A"},
      {"UPC-E with its check digit", hex("1D 6B 42") + counted("01234565"), "01234565", "UPC-E"},
      {"UPC-E of six digits", hex("1D 6B 01") + ascii("123456") + hex("00"), "01234565", "UPC-E"},
      {"GS1-128, AIs in parentheses", hex("1D 6B 4A") + counted("(01)09501101530003(10)AB12"), "010950110153000310AB12",
       "Code128"},
      {"GS1-128, raw with FNC1", hex("1D 6B 4A") + counted("0109501101530003{110AB12{1"), "010950110153000310AB12",
       "Code128"},
      {"GS1 DataBar omnidirectional", hex("1D 6B 4B") + counted("0950110153000"), "09501101530003", "DataBar"},
      {"GS1 DataBar omnidirectional with the check digit", hex("1D 6B 4B") + counted("09501101530003"),
       "09501101530003", "DataBar"},
      {"GS1 DataBar expanded", hex("1D 6B 4E") + counted("(01)09501101530003(3103)000123"),
       "(01)09501101530003(3103)000123", "DataBarExpanded"},
      // the default QR of one client: GS Z 2, then ESC Z version level size dL dH data
      {"QR Code through GS Z and ESC Z", hex("1D 5A 02 1B 5A 03 4C 06 0B 00") + ascii("hello world"), "hello world",
       "QRCode"},
      {"QR Code through ESC Z, level as a number", hex("1D 5A 02 1B 5A 00 02 04 05 00") + ascii("12345"), "12345",
       "QRCode"},
      {"PDF417 through GS Z and ESC Z", hex("1D 5A 00 1B 5A 04 02 03 0A 00") + ascii("PDF417 ESC"), "PDF417 ESC",
       "PDF417"},
      {"DataMatrix through GS Z and ESC Z", hex("1D 5A 01 1B 5A 00 00 05 06 00") + ascii("matrix"), "matrix",
       "DataMatrix"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Job r = run(hex("1B 61 01 1D 68 50 1D 77 02") + c.job + hex("0A 1D 56 00"));
    EXPECT_TRUE(r.problems.empty()) << listing_text(r);
    EXPECT_EQ(listing_text(r).find("not drawn"), std::string::npos) << listing_text(r);
    const Decoded d = decode_symbol(page_of(r));
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.format, c.format);
  }
}

TEST(VirtualPrinterClients, BarcodeDataThatCanNotBeEncodedIsSaidInTheListing) {
  const Bytes cases[] = {
      hex("1D 6B 44") + counted("96385075"),         // EAN-8 with a wrong check digit
      hex("1D 6B 43") + counted("40123456789"),      // EAN-13 one digit short
      hex("1D 6B 4B") + counted("095011015300031"),  // DataBar: too many digits
      hex("1D 6B 4F") + counted("12"),               // a type this printer does not draw
      // wider than the paper at module width 3 (597 dots): a cut-off barcode would not read
      hex("1D 77 03 1D 6B 4A") + counted("(01)09501101530003(10)AB12"),
  };
  for (const Bytes& job : cases) {
    const Job r = run(job + ascii("after") + hex("0A"));
    ASSERT_GE(r.listing.size(), 2u);
    const auto k =
        std::find_if(r.listing.begin(), r.listing.end(), [](const auto& e) { return e.id == CommandId::gs_k; });
    ASSERT_NE(k, r.listing.end()) << listing_text(r);
    EXPECT_NE(k->note.find("not drawn"), std::string::npos) << listing_text(r);
    EXPECT_NE(format_entry(*k).find("not drawn"), std::string::npos);
    ASSERT_EQ(r.pages.size(), 1u);  // the text after it still prints, alone
    EXPECT_EQ(ink_lines(r.pages[0]).size(), 1u);
  }
}

TEST(VirtualPrinterClients, StyleAndMarginCommandsAreTakenWithTheirParameters) {
  // FS ( A as one client sends it at the start of every job: nothing printed of it
  const Job plain = run(ascii("A0") + hex("0A"));
  const Job styled = run(hex("1C 28 41 02 00 30 00") + ascii("A0") + hex("0A"));
  EXPECT_TRUE(styled.problems.empty());
  EXPECT_EQ(count(styled, CommandId::fs_paren_a), 1);
  EXPECT_EQ(page_of(styled).dots, page_of(plain).dots);
  // Kanji font B is understood and not drawn as such: the listing says so
  const Job font_b = run(hex("1C 28 41 02 00 30 01") + ascii("x") + hex("0A"));
  EXPECT_NE(font_b.listing[0].note.find("not drawn"), std::string::npos);

  // ESC l n: n characters of margin, the same as GS L with as many dots
  const Job margin = run(hex("1B 6C 05") + ascii("M") + hex("0A"));
  EXPECT_TRUE(margin.problems.empty());
  EXPECT_EQ(page_of(margin).dots, page_of(run(hex("1D 4C 3C 00") + ascii("M") + hex("0A"))).dots);
  EXPECT_EQ(margin.state.left_margin, 60);
}

// The ink's left edge in the top and the bottom quarter of a line: italic leans right at the top.
std::pair<int, int> lean(const Bitmap& page) {
  const auto lines = ink_lines(page);
  EXPECT_EQ(lines.size(), 1u);
  if (lines.empty()) return {0, 0};
  const Box& b = lines[0];
  auto left_edge = [&](int y0, int y1) {
    int x = page.width;
    for (int y = y0; y <= y1; ++y)
      for (int i = b.x0; i <= b.x1; ++i)
        if (page.at(i, y)) x = std::min(x, i);
    return x;
  };
  const int q = b.height() / 4;
  return {left_edge(b.y0, b.y0 + q), left_edge(b.y1 - q, b.y1)};
}

TEST(VirtualPrinterClients, ItalicIsDrawnLeaningInBothForms) {
  const auto [top, bottom] = lean(page_of(run(ascii("|") + hex("0A"))));
  EXPECT_EQ(top, bottom);
  const Bytes forms[] = {
      hex("1B 34 01") + ascii("|") + hex("1B 34 00"),  // ESC 4 n
      hex("1B 34") + ascii("|") + hex("1B 35"),        // ESC 4 / ESC 5
      hex("1B 34 01") + ascii("|") + hex("1B 35 00"),
  };
  for (const Bytes& form : forms) {
    const Job r = run(form + ascii("|") + hex("0A"));
    EXPECT_TRUE(r.problems.empty());
    EXPECT_FALSE(r.state.italic);
    // two bars: the italic one leans, the plain one after it does not; no parameter byte was printed
    const Bitmap page = page_of(r);
    ASSERT_EQ(ink_lines(page).size(), 1u);
    const auto [t, b] = lean(page);
    EXPECT_GE(t - b, 3);
    EXPECT_LE(ink_lines(page)[0].width(), 2 * 12 + 6);
  }
  // leaning, the characters keep their spacing: a word is as long as upright
  const auto upright = ink_lines(page_of(run(ascii("MMMMMMMM\n"))));
  const auto leaning = ink_lines(page_of(run(hex("1B 34") + ascii("MMMMMMMM\n"))));
  ASSERT_EQ(upright.size(), 1u);
  ASSERT_EQ(leaning.size(), 1u);
  EXPECT_NEAR(leaning[0].width(), upright[0].width(), 6);
}

TEST(VirtualPrinterClients, ADoubleByteModelStartsInDoubleByteModeAndKeepsItAfterInitialising) {
  const Bytes text = hex("C4 E3 BA C3 0A");  // two GB18030 characters
  InterpreterOptions cjk;
  cjk.settings.startup.double_byte = true;
  for (const Bytes& job : {text, hex("1B 40") + text}) {
    const auto lines = ink_lines(page_of(run_with(job, cjk)));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_GT(lines[0].width(), 30);
    EXPECT_LE(lines[0].width(), 48);  // two 24-dot characters, not four of 12
  }
  // FS . still leaves it
  const auto single = ink_lines(page_of(run_with(hex("1C 2E") + text, cjk)));
  ASSERT_EQ(single.size(), 1u);
  EXPECT_GT(single[0].width(), 36);
}

// Commands understood but not drawn, or not all drawn, say so beside their line of the listing.
TEST(VirtualPrinterClients, WhatIsNotDrawnIsSaidInTheListing) {
  struct Case {
    Bytes job;
    CommandId id;  // the command that says it
    const char* said;
  };
  const Case cases[] = {
      {hex("1B 72 01"), CommandId::esc_r_colour, "second colour"},
      {hex("1C 32 FE A1") + Bytes(72, 0xFF), CommandId::fs_2, "user-defined Kanji"},
      {hex("1D 28 6B 04 00 31 41 31 00"), CommandId::gs_qr_model, "model 1"},
      {hex("1D 62 01"), CommandId::gs_b_smoothing, "not smoothed"},
      {hex("1B 3D 00") + ascii("lost"), CommandId::text, "deselected"},
      {hex("1B 4C 1D 56 00"), CommandId::gs_v_cut, "no cut in page mode"},
      {hex("1D 28 4C 02 00 30 32"), CommandId::gs_graphics_print, "no graphics"},
      {hex("1B 65 02"), CommandId::esc_e_reverse, "not fed back"},
      {hex("1C 70 05 00"), CommandId::fs_p, "no NV image 5"},
      {hex("1D 2F 00"), CommandId::gs_slash, "no downloaded image"},
      {hex("1D 28 6B 03 00 31 52 30"), CommandId::gs_qr_size_request, "size"},
      {hex("1D 28 6B 04 00 35 41 00 00"), CommandId::gs_paren_k_other, "not supported"},
      {hex("1C 28 41 02 00 31 00"), CommandId::fs_paren_a, "not supported"},
      {hex("1D 5A 07"), CommandId::gs_z_2d, "not supported"},
  };
  for (const Case& c : cases) {
    const Job r = run(c.job);
    SCOPED_TRACE(listing_text(r));
    bool said = false;
    for (const ListingEntry& e : r.listing)
      if (e.id == c.id && e.note.find("not drawn") != std::string::npos && e.note.find(c.said) != std::string::npos)
        said = true;
    EXPECT_TRUE(said) << c.said;
  }
}

}  // namespace
}  // namespace ravo::vprinter::testing
