// The encoder against iconv itself (Linux): every sample over every profile through the iconv oracle,
// and every character of the BMP in every page and in GB18030.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "api/text/code_pages.h"
#include "api/text/text_encoder.h"
#include "hex.h"
#include "iconv_reference.h"
#include "text_samples.h"

namespace ravo::testing {
namespace {

// The profile keeps its pages as a pointer and a count, so the range is copied into the
// reference's own list, in the profile's order.
ReferenceProfile reference_of(const text::Profile& profile) {
  ReferenceProfile reference{{}, profile.gb18030};
  reference.code_pages.assign(profile.code_pages.numbers, profile.code_pages.numbers + profile.code_pages.count);
  return reference;
}

TEST(TextIconv, EverySampleOverEveryProfile) {
  for (std::size_t p = 0; p < text::profile_count; ++p) {
    const text::Profile& profile = text::profiles[p];
    // Each sample alone, from ESC @, and all of them in one job.
    IconvReference job_reference(reference_of(profile));
    // This encoder and job_reference live across all samples, so the page one sample leaves
    // selected still holds for the next. Both must be given the same samples in the same order, or
    // their states drift apart.
    text::TextEncoder job(profile);
    for (const auto& sample : text_samples) {
      SCOPED_TRACE(std::string(profile.name) + " " + sample.script);
      IconvReference reference(reference_of(profile));
      const ReferenceText expected = reference.encode(sample.utf8);
      text::TextEncoder encoder(profile);
      std::vector<unsigned char> out;
      EXPECT_EQ(encoder.encode(sample.utf8, out), expected.replaced);
      EXPECT_EQ(to_hex(out), to_hex(expected.bytes));

      const ReferenceText in_job = job_reference.encode(sample.utf8);
      // Emptied so that the comparison below sees the bytes of this call alone.
      out.clear();
      EXPECT_EQ(job.encode(sample.utf8, out), in_job.replaced);
      EXPECT_EQ(to_hex(out), to_hex(in_job.bytes));
    }
  }
}

// Not every sample is trivially ASCII or replaced: the table really exercises the pages.
TEST(TextIconv, TheSamplesSwitchPagesAndReplaceWhereTheyShould) {
  const text::Profile& profile = *text::find_profile("80mm");
  std::map<std::string, std::pair<bool, int>> seen;  // switched, replaced
  for (const auto& sample : text_samples) {
    text::TextEncoder encoder(profile);
    std::vector<unsigned char> out;
    const int replaced = encoder.encode(sample.utf8, out);
    // The first value tells whether a page other than 0 is selected once the sample is done. A
    // fresh encoder per sample keeps one script's page from counting for the next.
    seen[sample.script] = {encoder.code_page() != 0, replaced};
  }
  EXPECT_EQ(seen["English"], std::make_pair(false, 0));
  EXPECT_EQ(seen["Russian"], std::make_pair(true, 0));
  EXPECT_EQ(seen["Hebrew"].second, 0);
  EXPECT_EQ(seen["Chinese"].second, 7);  // 收据合计：谢谢; ¥ is in PC437
  // Six code points, the vowel sign below counted as one of its own.
  EXPECT_EQ(seen["Thai"].second, 6);
}

TEST(TextIconv, EachPageHoldsExactlyWhatIconvConvertsToOneTextByte) {
  for (std::size_t p = 0; p < text::code_page_count; ++p) {
    const text::CodePage& page = text::code_pages[p];
    SCOPED_TRACE(page.number);
    const char* name = iconv_page_name(page.number);
    int held = 0;
    for (char32_t cp = 0; cp < 0x10000; ++cp) {
      // Surrogates are not characters, so there is nothing to convert.
      if (cp >= 0xD800 && cp < 0xE000) continue;
      const std::string code = iconv_character(name, cp);
      const bool control = cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
      // The cast matters where char is signed: byte 0x80 would read as -128 and fail the test
      // against 0x20.
      const bool text_byte =
          !control && code.size() == 1 && static_cast<unsigned char>(code[0]) >= 0x20 && code[0] != 0x7F;
      const unsigned char byte = text::page_byte(page, cp);
      if (text_byte) {
        // ASSERT ends the whole test at the first mismatch instead of reporting thousands. A byte
        // of 0 means that the page does not hold the character.
        ASSERT_EQ(byte, static_cast<unsigned char>(code[0])) << std::hex << "U+" << static_cast<unsigned>(cp);
        ++held;
      } else {
        ASSERT_EQ(byte, 0) << std::hex << "U+" << static_cast<unsigned>(cp);
      }
    }
    // Keeps the test from passing on empty tables, where 0 would equal 0 throughout. A page has at
    // most 223 text bytes: 95 from 0x20 to 0x7E and 128 from 0x80.
    EXPECT_GE(held, 180);
  }
}

TEST(TextIconv, EachPageByteReadsAsIconvSays) {
  for (std::size_t p = 0; p < text::code_page_count; ++p) {
    const text::CodePage& page = text::code_pages[p];
    SCOPED_TRACE(page.number);
    for (unsigned byte = 0; byte < 256; ++byte) {
      const std::u32string read = iconv_byte(iconv_page_name(page.number), static_cast<unsigned char>(byte));
      const bool text_byte =
          byte >= 0x20 && byte != 0x7F && read.size() == 1 && !(read[0] < 0x20 || (read[0] >= 0x7F && read[0] < 0xA0));
      // Goes from byte to character, so entries that must stay empty are checked too.
      EXPECT_EQ(page.characters[byte], text_byte ? read[0] : U'\0') << std::hex << byte;
    }
  }
}

TEST(TextIconv, Gb18030CodesAreIconvs) {
  unsigned char code[4];
  std::size_t two = 0, four = 0;
  auto check = [&](char32_t cp) {
    const std::string expected = iconv_character("GB18030", cp);
    const std::size_t length = text::gb18030_code(cp, code);
    // ASSERT returns from the lambda only, so the loops go on after a mismatch, which is then not
    // counted.
    ASSERT_EQ(std::string(reinterpret_cast<char*>(code), length), expected) << std::hex << static_cast<unsigned>(cp);
    (length == 2 ? two : four) += length != 0;
  };
  for (char32_t cp = 0xA0; cp < 0x10000; ++cp) {
    if (cp < 0xD800 || cp >= 0xE000) check(cp);
  }
  // Steps of 1009 give 1040 samples, the last at U+10FF1F, so the very last code point is checked
  // separately.
  for (char32_t cp = 0x10000; cp <= 0x10FFFF; cp += 0x3F1) check(cp);
  check(0x10FFFF);
  EXPECT_GT(two, 20000u);
  EXPECT_GT(four, 30000u);
}

}  // namespace
}  // namespace ravo::testing
