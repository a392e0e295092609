// Text as the printer reads it: every code table's upper half drawn and listed as the Unicode iconv gives
// for it, the international sets, the double-byte code, the listing's and the text file's UTF-8.

#include <iconv.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "fonts.h"
#include "printed_text.h"
#include "vp_support.h"

namespace ravo::vprinter::testing {
namespace {

std::string utf8(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

// iconv's reading of one byte, U+FFFD when it has none or gives a control character (never text).
char32_t iconv_single(const char* name, std::uint8_t byte) {
  iconv_t cd = iconv_open("UTF-32LE", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  char in = static_cast<char>(byte);
  char32_t out = 0;
  char* in_ptr = &in;
  char* out_ptr = reinterpret_cast<char*>(&out);
  std::size_t in_left = 1, out_left = sizeof out;
  // CP1255 and CP1258 hold a letter back until they know no combining mark follows: flushed here
  const bool ok = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1) &&
                  iconv(cd, nullptr, nullptr, &out_ptr, &out_left) != static_cast<std::size_t>(-1) && out_left == 0;
  iconv_close(cd);
  if (!ok || out < 0x20 || (out >= 0x7F && out < 0xA0)) return 0xFFFD;
  return out;
}

// Text converted by iconv between two encodings.
std::string iconv_text(const char* to, const char* from, const std::string& text) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(text.size() * 4 + 16, '\0');
  char* in_ptr = const_cast<char*>(text.data());
  char* out_ptr = out.data();
  std::size_t in_left = text.size(), out_left = out.size();
  const bool ok = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok) return {};
  out.resize(out.size() - out_left);
  return out;
}

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

const ListingEntry* nth_text(const std::vector<ListingEntry>& listing, std::size_t n) {
  for (const ListingEntry& e : listing)
    if (e.id == CommandId::text && n-- == 0) return &e;
  return nullptr;
}

Fonts& fonts() {
  static Fonts f;
  return f;
}

// The 12 × 24 cell of font A at character position i of a job whose lines hold 48 characters and
// advance 30 dots (the default line spacing); each run of 64 starts on a fresh line.
Bitmap cell_at(const Bitmap& page, int run, int i) {
  const int line = run * 2 + i / 48, x0 = (i % 48) * 12, y0 = line * 30;
  Bitmap cell(12, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 12; ++x)
      if (page.inside(x0 + x, y0 + y)) cell.at(x, y) = page.at(x0 + x, y0 + y);
  return cell;
}

struct Table {
  int number;
  const char* iconv_name;
};

// Every table, with the iconv converter the test reads it with. Katakana is JIS X 0201's upper half, as
// Shift_JIS has it in single bytes 0xA1-0xDF.
constexpr Table tables[] = {
    {0, "CP437"},   {1, "SHIFT_JIS"},   {2, "CP850"},        {3, "CP860"},   {4, "CP863"},   {5, "CP865"},
    {13, "CP857"},  {14, "CP737"},      {15, "ISO-8859-7"},  {16, "CP1252"}, {17, "CP866"},  {18, "CP852"},
    {19, "CP858"},  {33, "CP775"},      {34, "CP855"},       {35, "CP861"},  {36, "CP862"},  {37, "CP864"},
    {38, "CP869"},  {39, "ISO-8859-2"}, {40, "ISO-8859-15"}, {45, "CP1250"}, {46, "CP1251"}, {47, "CP1253"},
    {48, "CP1254"}, {49, "CP1255"},     {50, "CP1256"},      {51, "CP1257"}, {52, "CP1258"},
};

// Below its katakana the katakana table holds line-drawing pieces, which clients draw rules and table
// frames with (a rule is a run of 95, a frame 9C 95 .. 91 .. 9D); Shift_JIS has lead bytes there.
char32_t katakana_lines(std::uint8_t b) {
  static const std::map<std::uint8_t, char32_t> lines = {
      {0x8F, U'┼'}, {0x90, U'┴'}, {0x91, U'┬'}, {0x92, U'┤'}, {0x93, U'├'}, {0x95, U'─'}, {0x96, U'│'}, {0x98, U'╭'},
      {0x99, U'╮'}, {0x9A, U'╰'}, {0x9B, U'╯'}, {0x9C, U'┌'}, {0x9D, U'┐'}, {0x9E, U'└'}, {0x9F, U'┘'}};
  const auto found = lines.find(b);
  return found == lines.end() ? 0xFFFD : found->second;
}

TEST(VirtualPrinterText, EveryCodeTableDrawsAndListsItsUpperHalfAsIconvReadsIt) {
  const Bitmap box = fonts().cell(Face::font_a, 0x10FFFD);  // no face has a glyph there
  for (const Table& t : tables) {
    SCOPED_TRACE(std::string("ESC t ") + std::to_string(t.number) + " " + t.iconv_name);
    std::vector<char32_t> expected;
    Bytes job = hex("1B 74") + Bytes{static_cast<std::uint8_t>(t.number)};
    for (int half = 0; half < 2; ++half) {
      for (int b = 0x80 + half * 64; b < 0xC0 + half * 64; ++b) {
        char32_t c = iconv_single(t.iconv_name, static_cast<std::uint8_t>(b));
        if (t.number == 1 && (b < 0xA1 || b > 0xDF)) c = katakana_lines(static_cast<std::uint8_t>(b));
        ASSERT_NE(c, 0u) << "iconv lacks " << t.iconv_name;
        expected.push_back(c);
        job.push_back(static_cast<std::uint8_t>(b));
      }
      job.push_back(0x0A);
    }
    const Job r = run(job);
    ASSERT_EQ(r.pages.size(), 1u);
    std::string lines[2];
    for (int half = 0; half < 2; ++half) {
      for (int i = 0; i < 64; ++i) lines[half] += utf8(expected[static_cast<std::size_t>(half * 64 + i)]);
      const ListingEntry* e = nth_text(r.listing, static_cast<std::size_t>(half));
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->text, lines[half]);
      EXPECT_FALSE(e->text_cut);
      EXPECT_EQ(e->code_table, t.number);
      EXPECT_NE(format_entry(*e).find("\" (page " + std::to_string(t.number) + ")"), std::string::npos)
          << format_entry(*e);
    }
    // 64 characters a run: 48 on one line, 16 on the next
    std::string text;
    for (int i = 0; i < 128; ++i) {
      text += utf8(expected[static_cast<std::size_t>(i)]);
      if (i % 64 == 47 || i % 64 == 63) text += '\n';
    }
    EXPECT_EQ(r.text, text);
    // each character is drawn with its own glyph, in its place on the paper
    for (int i = 0; i < 128; ++i) {
      const char32_t c = expected[static_cast<std::size_t>(i)];
      const Bitmap drawn = cell_at(r.pages[0], i / 64, i % 64);
      EXPECT_EQ(drawn.dots, fonts().cell(Face::font_a, c).dots) << "byte " << std::hex << 0x80 + i;
      if (c != 0xFFFD) {
        EXPECT_TRUE(fonts().has_glyph(Face::font_a, c)) << "no glyph for U+" << std::hex << static_cast<unsigned>(c);
        EXPECT_NE(drawn.dots, box.dots) << "U+" << std::hex << static_cast<unsigned>(c) << " drawn as a box";
      }
    }
  }
}

TEST(VirtualPrinterText, ACharacterNoFaceDrawsIsABoxOnPaperAndItselfInTheText) {
  FontFiles files;
  files.fallback.clear();  // without the face that covers the BMP, the monospace face has no Hebrew
  Fonts bare(files);
  PrinterStatus status;
  std::vector<Bitmap> pages;
  Interpreter interpreter(
      status, bare, {}, [&](const Bitmap& page) { pages.push_back(page); }, [](std::span<const std::uint8_t>) {});
  interpreter.feed(hex("1B 74 24 80 99 0A"));  // CP862: alef, shin
  interpreter.end_job();
  EXPECT_FALSE(bare.has_glyph(Face::font_a, U'א'));
  ASSERT_EQ(pages.size(), 1u);
  const Bitmap box = bare.cell(Face::font_a, 0x10FFFD);
  EXPECT_EQ(cell_at(pages[0], 0, 0).dots, box.dots);
  EXPECT_EQ(cell_at(pages[0], 0, 1).dots, box.dots);
  const ListingEntry* e = nth_text(interpreter.listing(), 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->text, "אש");
  EXPECT_EQ(interpreter.printed_text(), "אש\n");
}

TEST(VirtualPrinterText, RulesAndFramesInTheKatakanaTableAreLines) {
  // As a client draws a rule and the top of a two-column frame: Kanji off, table 1, line pieces.
  const Job rules = run(hex("1C 43 30 1C 2E 1B 74 01 95 95 95 95 0A 9C 95 95 91 95 95 9D 0A 9A 95 90 95 9B 0A"));
  EXPECT_EQ(rules.text, "────\n┌──┬──┐\n╰─┴─╯\n");
  ASSERT_EQ(rules.pages.size(), 1u);
  // A rule is one unbroken line of ink across its four cells.
  const auto lines = ink_lines(rules.pages.at(0));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].x0, 0);
  EXPECT_GE(lines[0].x1, 4 * 12 - 1);
}

TEST(VirtualPrinterText, TablesThePrinterLacksAndTheUsersOwnTable) {
  // ESC t 11 is no table here: read as table 0, and the listing says so
  const Job lacking = run(hex("1B 74 0B 82 0A"));
  const ListingEntry* e = nth_text(lacking.listing, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->text, "é");
  EXPECT_NE(format_entry(*e).find("\"é\" (page 11, not held: read as page 0)"), std::string::npos) << format_entry(*e);
  EXPECT_EQ(lacking.pages.at(0).dots, run(hex("82 0A")).pages.at(0).dots);

  // ESC t 255: the upper half is the user-defined characters (here 0x80, a 3-dot-wide bar), with no
  // Unicode of their own; ASCII stays ASCII
  const Bytes define = hex("1B 26 03 80 80 03 FF FF FF FF FF FF FF FF FF");
  const Job user = run(define + hex("1B 74 FF 41 80 0A"));
  e = nth_text(user.listing, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->text, "A\uFFFD");
  EXPECT_EQ(user.text, "A\uFFFD\n");
  const auto lines = ink_lines(user.pages.at(0));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].x1, 12 + 2) << "the bar is the user's 3 columns after the A";
  EXPECT_EQ(lines[0].y0, 0);
  // the same byte in table 0 is Ç, drawn from the font
  const Job plain = run(define + hex("41 80 0A"));
  EXPECT_EQ(plain.text, "AÇ\n");
}

TEST(VirtualPrinterText, InternationalSetsReplaceAsciiInTheListingAndOnPaper) {
  struct Case {
    int set;
    const char* sent;
    const char* printed;
  };
  const Case cases[] = {
      {0, "#$@[\\]^`{|}~", "#$@[\\]^`{|}~"},  // USA: ASCII
      {1, "@[\\]{|}~", "à°ç§éùè¨"},           // France
      {2, "@[\\]{|}~", "§ÄÖÜäöüß"},           // Germany
      {3, "#", "£"},                          // United Kingdom
      {5, "$@[\\]^`{|}~", "¤ÉÄÖÅÜéäöåü"},     // Sweden
      {7, "#[\\]", "₧¡Ñ¿"},                   // Spain I
      {8, "\\", "¥"},                         // Japan
      {13, "\\", "₩"},                        // Korea
      {14, "@[\\]^`{|}~", "ŽŠĐĆČžšđćč"},      // Slovenia / Croatia
      {15, "$", "¥"},                         // China
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("ESC R " + std::to_string(c.set));
    const Job r = run(hex("1B 52") + Bytes{static_cast<std::uint8_t>(c.set)} + ascii(c.sent) + hex("0A"));
    const ListingEntry* e = nth_text(r.listing, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text, c.printed);
    EXPECT_EQ(r.text, std::string(c.printed) + "\n");
    if (c.set != 0) {
      EXPECT_NE(format_entry(*e).find("(page 0, set " + std::to_string(c.set) + ")"), std::string::npos);
    }
    // drawn as the font draws the national character
    std::u32string wide;
    for (std::size_t at = 0; at < std::string(c.printed).size();) {
      char32_t cp = 0;
      const auto lead = static_cast<unsigned char>(c.printed[at]);
      const int n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      cp = n == 1 ? lead : lead & (0xFF >> (n + 1));
      for (int k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(c.printed[at + k]) & 0x3F);
      wide += cp;
      at += n;
    }
    for (std::size_t i = 0; i < wide.size(); ++i)
      EXPECT_EQ(cell_at(r.pages.at(0), 0, static_cast<int>(i)).dots, fonts().cell(Face::font_a, wide[i]).dots)
          << "character " << i;
  }
  // ESC @ returns to the USA set and table 0
  const Job reset = run(hex("1B 52 02 1B 74 13 5B D5 0A 1B 40 5B D5 0A"));
  EXPECT_EQ(reset.text, "Ä€\n[╒\n");
}

TEST(VirtualPrinterText, DoubleByteTextReadsAsIconvReadsGb18030) {
  // two-byte and four-byte codes, inside and beyond the BMP, as iconv writes them
  const std::string text = "你好, 世界 ¥ € é Ω ㄅ 😀 𠀀";
  const std::string gb = iconv_text("GB18030", "UTF-8", text);
  ASSERT_FALSE(gb.empty());
  const Job r = run(hex("1C 26") + bytes_of(gb) + hex("1C 2E 0A"));
  const ListingEntry* e = nth_text(r.listing, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->text, text);
  EXPECT_TRUE(e->double_byte);
  EXPECT_NE(format_entry(*e).find("\" (GB18030)"), std::string::npos) << format_entry(*e);
  EXPECT_EQ(r.text, text + "\n");
  // a character split between two runs (a command between its bytes) is read whole, in the second run
  const Job split = run(hex("1C 26 C4 1B 45 01 E3 BA C3 1C 2E 0A"));
  EXPECT_EQ(split.text, "你好\n");
  ASSERT_NE(nth_text(split.listing, 1), nullptr);
  EXPECT_EQ(nth_text(split.listing, 0)->code_table, -1) << "the lead byte alone printed nothing: listed as bytes";
  EXPECT_EQ(nth_text(split.listing, 1)->text, "你好");
  // bytes that are no GB18030 character read as U+FFFD
  EXPECT_EQ(run(hex("1C 26 81 7F 1C 2E 0A")).text, "\uFFFD\n");

  // every two-byte code reads as iconv reads it
  int checked = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    Bytes job = hex("1C 26");
    std::string expected;
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string u = iconv_text("UTF-8", "GB18030", code);
      if (u.empty()) continue;  // no character: left out
      job.push_back(static_cast<std::uint8_t>(lead));
      job.push_back(static_cast<std::uint8_t>(trail));
      expected += u;
      ++checked;
    }
    const Job lead_run = run(job + hex("1C 2E"));
    std::string printed = lead_run.text;
    printed.erase(std::remove(printed.begin(), printed.end(), '\n'), printed.end());
    ASSERT_EQ(printed, expected) << "lead byte " << std::hex << lead;
  }
  EXPECT_GT(checked, 20000);
}

TEST(VirtualPrinterText, TheListingAndTheTextOfAMixedJob) {
  Bytes job = hex("1B 40") + hex("1B 74 13") + bytes_of(iconv_text("CP858", "UTF-8", "Café €3.50")) + hex("0A");
  job = job + hex("1B 74 11") + bytes_of(iconv_text("CP866", "UTF-8", "Привет, мир")) + hex("0A");
  job = job + hex("1B 74 0F") + bytes_of(iconv_text("ISO-8859-7", "UTF-8", "Καλημέρα")) + hex("0A 0A");
  job = job + hex("1B 74 2E 1B 45 01") + bytes_of(iconv_text("CP1251", "UTF-8", "Итого")) + hex("1B 45 00") +
        ascii(" 12") + hex("0A");
  job = job + hex("1B 74 01") + bytes_of(iconv_text("SHIFT_JIS", "UTF-8", "ｱﾘｶﾞﾄｳ")) + hex("0A");
  job = job + hex("1C 26") + bytes_of(iconv_text("GB18030", "UTF-8", "谢谢")) + hex("1C 2E 0A");
  job = job + hex("1B 74 00 1B 52 02") + ascii("[\\]") + hex("0A");
  const Job r = run(job);
  EXPECT_EQ(r.text,
            "Café €3.50\n"
            "Привет, мир\n"
            "Καλημέρα\n"
            "\n"
            "Итого 12\n"
            "ｱﾘｶﾞﾄｳ\n"
            "谢谢\n"
            "ÄÖÜ\n");
  std::string listing;
  for (const ListingEntry& e : r.listing)
    if (e.id == CommandId::text) listing += format_entry(e).substr(format_entry(e).find('"')) + "\n";
  EXPECT_EQ(listing,
            "\"Café €3.50\" (page 19)\n"
            "\"Привет, мир\" (page 17)\n"
            "\"Καλημέρα\" (page 15)\n"
            "\"Итого\" (page 46)\n"
            "\" 12\" (page 46)\n"
            "\"ｱﾘｶﾞﾄｳ\" (page 1)\n"
            "\"谢谢\" (GB18030)\n"
            "\"ÄÖÜ\" (page 0, set 2)\n");
  // a long run is listed as its first 64 characters
  const Job long_run = run(hex("1B 74 13") + Bytes(100, 0xD5) + hex("0A"));
  const ListingEntry* e = nth_text(long_run.listing, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->text_cut);
  std::string euros;
  for (int i = 0; i < 64; ++i) euros += "€";
  EXPECT_NE(format_entry(*e).find("\"" + euros + "...\" (page 19)"), std::string::npos);
}

}  // namespace
}  // namespace ravo::vprinter::testing
