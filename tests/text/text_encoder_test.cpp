// The text encoder and the profiles, in both builds: hand-checked switches, refusals, state across calls,
// and every sample over every profile against the bytes iconv gives (the transcript made on Linux).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "api/text/code_pages.h"
#include "api/text/text_encoder.h"
#include "hex.h"
#include "text_samples.h"

namespace ravo::testing {
namespace {

using text::TextEncoder;

const text::Profile& profile(const char* name) {
  const text::Profile* found = text::find_profile(name);
  if (found == nullptr) throw std::runtime_error(std::string("no profile ") + name);
  return *found;
}

TEST(TextProfiles, ShipTheThreeModelsAndRefuseUnknownNames) {
  struct Row {
    const char* name;
    int dots, font_a, font_b;
    bool gb18030;
  };
  for (const Row& row :
       {Row{"80mm", 576, 48, 64, false}, Row{"58mm", 384, 32, 42, false}, Row{"80mm-cjk", 576, 48, 64, true}}) {
    SCOPED_TRACE(row.name);
    const text::Profile& p = profile(row.name);
    EXPECT_EQ(p.width_dots, row.dots);
    EXPECT_EQ(p.columns_font_a, row.font_a);
    EXPECT_EQ(p.columns_font_b, row.font_b);
    EXPECT_EQ(p.gb18030, row.gb18030);
    ASSERT_GT(p.code_pages.count, 0u);
    EXPECT_EQ(p.code_pages.numbers[0], 0) << "the page ESC @ selects comes first";
    for (std::size_t i = 0; i < p.code_pages.count; ++i)
      EXPECT_NE(text::find_code_page(p.code_pages.numbers[i]), nullptr);
  }
  EXPECT_EQ(text::find_profile("80MM"), nullptr);
  EXPECT_EQ(text::find_profile(""), nullptr);
  EXPECT_EQ(text::find_profile("80mm "), nullptr);
}

TEST(TextProfiles, HaveATableForEachStandardPageNumber) {
  for (unsigned number :
       {0, 2, 3, 4, 5, 13, 14, 15, 16, 17, 18, 19, 33, 34, 35, 36, 37, 38, 39, 40, 45, 46, 47, 48, 49, 50, 51, 52}) {
    EXPECT_NE(text::find_code_page(number), nullptr) << number;
  }
  EXPECT_EQ(text::code_page_count, 28u);
  EXPECT_EQ(text::find_code_page(1), nullptr);  // Katakana: not shipped
}

struct Case {
  const char* profile;
  std::string_view utf8;
  const char* bytes;
  int replaced;
};

TEST(TextEncoder, SendsEachCharacterInThePageThatHoldsIt) {
  const Case cases[] = {
      /* 0*/ {"80mm", "Abc 09\n", "41 62 63 20 30 39 0A", 0},
      /* 1*/ {"80mm", "Café", "43 61 66 82", 0},        // é is in PC437: no switch
      /* 2*/ {"80mm", "€3", "1B 74 10 80 33", 0},       // € first in Windows-1252; ASCII stays there
      /* 3*/ {"80mm", "€ é", "1B 74 10 80 20 E9", 0},   // 1252 holds é too: the current page wins
      /* 4*/ {"80mm", "Ж", "1B 74 11 86", 0},           // first Cyrillic page of the list: PC866
      /* 5*/ {"58mm", "ΑΩ", "1B 74 0E 80 97", 0},       // PC737 before ISO 8859-7
      /* 6*/ {"80mm", "a\tb\rc", "61 3F 62 3F 63", 2},  // controls never pass
      /* 7*/ {"80mm", "中😀", "3F 3F", 2},
      /* 8*/ {"80mm-cjk", "中文", "1C 26 D6 D0 CE C4", 0},
      /* 9*/ {"80mm-cjk", "中 ok\n", "1C 26 D6 D0 20 6F 6B 0A", 0},  // ASCII and LF stay in Chinese mode
      /*10*/ {"80mm-cjk", "中é", "1C 26 D6 D0 1C 2E 82", 0},         // a page character leaves it
      /*11*/ {"80mm-cjk", "😀", "1C 26 94 39 FC 36", 0},              // four-byte code beyond the BMP
      /*12*/ {"80mm-cjk", "中\tx", "1C 26 D6 D0 3F 78", 1},          // the '?' stays in Chinese mode too
      /*13*/ {"80mm-cjk", "€中€", "1B 74 10 80 1C 26 D6 D0 1C 2E 80", 0},
      /*14*/ {"80mm", "", "", 0},
      /*15*/ {"80mm", "\x7F\xC2\x85\xC2\x9F", "3F 3F 3F", 3},  // DEL and C1 controls, though ISO 8859 pages hold them
      /*16*/ {"80mm-cjk", "\xC2\x85", "3F", 1},                // nor in GB18030
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    TextEncoder encoder(profile(cases[i].profile));
    std::vector<unsigned char> out;
    EXPECT_EQ(encoder.encode(cases[i].utf8, out), cases[i].replaced);
    EXPECT_EQ(to_hex(out), cases[i].bytes);
  }
}

TEST(TextEncoder, RefusesMalformedUtf8AndAddsNothing) {
  const std::string_view cases[] = {
      "\xC0\xAF",          // overlong '/'
      "\xC1\xBF",          // overlong two-byte form
      "\xE0\x80\xAF",      // overlong three-byte form
      "\xF0\x80\x80\xAF",  // overlong four-byte form
      "\xED\xA0\x80",      // surrogate U+D800
      "\xED\xBF\xBF",      // surrogate U+DFFF
      "\xF4\x90\x80\x80",  // U+110000
      "\xF5\x80\x80\x80",  // lead byte beyond any code point
      "\xFF",
      "\x80",          // continuation byte alone
      "abc\xC3",       // cut short at the end
      "\xE2\x82",      // € cut short
      "\xF0\x9F\x98",  // 😀 cut short
      "\xC3\x28",      // second byte not a continuation
      "\xE2\x28\xAC",
      "\xF0\x9F\x28\x80",
      "ok € then \xC3",  // good text before the fault is not sent either
  };
  for (const char* name : {"80mm", "80mm-cjk"}) {
    for (std::string_view bad : cases) {
      SCOPED_TRACE(std::string(name) + " " + to_hex(ByteVector(bad.begin(), bad.end())));
      TextEncoder encoder(profile(name));
      TextEncoder untouched(profile(name));  // the same job without the bad call
      std::vector<unsigned char> out = {0xAA};
      std::vector<unsigned char> expected = out;
      ASSERT_EQ(encoder.encode("Ж", out), 0);
      ASSERT_EQ(untouched.encode("Ж", expected), 0);
      EXPECT_EQ(encoder.encode(bad, out), TextEncoder::invalid_utf8);
      EXPECT_EQ(out, expected);
      EXPECT_EQ(encoder.code_page(), untouched.code_page());
      EXPECT_EQ(encoder.chinese_mode(), untouched.chinese_mode());
      EXPECT_EQ(encoder.encode("Жé", out), 0);  // the encoder still knows the printer's state
      EXPECT_EQ(untouched.encode("Жé", expected), 0);
      EXPECT_EQ(out, expected);
    }
  }
  // The state really moved before the bad call, in both profiles.
  TextEncoder single(profile("80mm"));
  TextEncoder chinese(profile("80mm-cjk"));
  std::vector<unsigned char> out;
  single.encode("Ж", out);
  chinese.encode("Ж", out);
  EXPECT_EQ(single.code_page(), 17u);
  EXPECT_TRUE(chinese.chinese_mode());
  // Well-formed edges are accepted.
  TextEncoder encoder(profile("80mm-cjk"));
  out.clear();
  EXPECT_GE(encoder.encode("\xC2\xA0\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", out), 0);
}

TEST(TextEncoder, CarriesThePrinterStateAcrossCalls) {
  TextEncoder encoder(profile("80mm-cjk"));
  std::vector<unsigned char> out;
  EXPECT_EQ(encoder.encode("€", out), 0);
  EXPECT_EQ(encoder.encode("€", out), 0);  // already in Windows-1252
  EXPECT_EQ(encoder.encode("中", out), 0);
  EXPECT_EQ(encoder.encode("文\n", out), 0);  // still in Chinese mode
  EXPECT_EQ(encoder.encode("é", out), 0);
  EXPECT_EQ(to_hex(out), "1B 74 10 80 80 1C 26 D6 D0 CE C4 0A 1C 2E E9");
  EXPECT_EQ(encoder.code_page(), 16u);
  EXPECT_FALSE(encoder.chinese_mode());

  encoder.encode("中", out);
  encoder.reset();  // ESC @ went out: page 0, single-byte
  out.clear();
  EXPECT_EQ(encoder.encode("é€", out), 0);
  EXPECT_EQ(to_hex(out), "82 1B 74 10 80");
}

TEST(TextEncoder, GrowsTheOutputForTextThatSwitchesOnEveryCharacter) {
  // Each character needs ESC t: three bytes more than it takes in, the worst a single-byte page can do.
  std::string utf8;
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    utf8 += "€Ж";
    expected += " 1B 74 10 80 1B 74 11 86";
  }
  TextEncoder encoder(profile("80mm"));
  std::vector<unsigned char> out;
  EXPECT_EQ(encoder.encode(utf8, out), 0);
  EXPECT_EQ(to_hex(out), expected.substr(1));
}

// Splits UTF-8 into its characters (the input is well-formed).
std::vector<std::string_view> characters(std::string_view utf8) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.push_back(utf8.substr(i, length));
    i += length;
  }
  return out;
}

TEST(TextEncoder, OneCallGivesWhatOneCallPerCharacterGives) {
  // Every sample, and ASCII runs long enough for the word-at-a-time path with a stop at every offset.
  std::vector<std::string> texts;
  for (const auto& sample : text_samples) texts.emplace_back(sample.utf8);
  for (const char* stop : {"\n", "\t", "\x7F", "\x1F", " ", "~", "\xC3\xA9", "\xE2\x82\xAC", "\xC2\x85", "中"}) {
    for (std::size_t at = 0; at < 20; ++at) {
      texts.push_back(std::string(at, 'x') + stop + std::string(20 - at, 'y') + stop + "0123456789abcdefg");
    }
  }
  for (std::size_t p = 0; p < text::profile_count; ++p) {
    const text::Profile& prof = text::profiles[p];
    TextEncoder whole(prof);
    TextEncoder pieces(prof);
    for (const std::string& text : texts) {
      SCOPED_TRACE(std::string(prof.name) + " " + text);
      std::vector<unsigned char> one, many;
      const int replaced = whole.encode(text, one);
      int replaced_in_pieces = 0;
      for (std::string_view c : characters(text)) replaced_in_pieces += pieces.encode(c, many);
      EXPECT_EQ(replaced, replaced_in_pieces);
      EXPECT_EQ(to_hex(one), to_hex(many));
    }
  }
}

// The expected bytes that iconv gives, written on Linux by text_transcript.
std::string transcript_path() {
  if (const char* path = std::getenv("RAVO_TEXT_EXPECTED")) return path;
#ifdef RAVO_TEXT_EXPECTED_FILE
  return RAVO_TEXT_EXPECTED_FILE;
#else
  return {};
#endif
}

TEST(TextTranscript, EverySampleOverEveryProfileGivesIconvsBytes) {
  const std::string path = transcript_path();
  ASSERT_FALSE(path.empty()) << "RAVO_TEXT_EXPECTED names the transcript";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::map<std::string, TextEncoder> encoders;
  std::size_t lines = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream cells(line);
    std::string name, script, replaced, bytes;
    std::getline(cells, name, '\t');
    std::getline(cells, script, '\t');
    std::getline(cells, replaced, '\t');
    std::getline(cells, bytes);
    SCOPED_TRACE(name + " " + script);
    const TextSample* sample = nullptr;
    for (const auto& s : text_samples) {
      if (script == s.script) sample = &s;
    }
    ASSERT_NE(sample, nullptr);
    auto encoder = encoders.try_emplace(name, profile(name.c_str())).first;
    std::vector<unsigned char> out;
    EXPECT_EQ(encoder->second.encode(sample->utf8, out), std::stoi(replaced));
    EXPECT_EQ(to_hex(out), bytes);
    ++lines;
  }
  EXPECT_EQ(lines, text::profile_count * std::size(text_samples));
}

}  // namespace
}  // namespace ravo::testing
