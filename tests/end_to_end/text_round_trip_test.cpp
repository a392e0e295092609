// The library's text encoder and the virtual printer share their code-page tables: whatever text the
// encoder writes for a profile, the printer reads back as the same characters, in every script the
// profile's pages (or GB18030) hold.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/text/text_encoder.h"
#include "vp_support.h"

namespace ravo::vprinter::testing {
namespace {

struct Case {
  const char* profile;
  std::vector<std::string> lines;
};

TEST(TextRoundTrip, WhatTheEncoderWritesThePrinterReadsBack) {
  const Case cases[] = {
      {"80mm",
       {"Café crème brûlée €3.50", "Grüße aus Zürich, ½ Preis", "Ελληνικά: Καλημέρα κόσμε", "Русский: Съешь же ещё",
        "Українська: Ґанок, їжак", "Polski: Zażółć gęślą jaźń", "Čeština: Příliš žluťoučký kůň",
        "Türkçe: Şişli, İğdır, ğüşıöç", "Lietuvių: ąčęėįšųūž", "Íslenska: Þórður, Ðóra", "עברית: שלום עולם",
        "العربية: مرحبا", "Vietnamese: Đà, ơn, ưa, ăn", "Box: ┌─┬─┐ │ ╔═╗ ░▒▓█", "Português: ação, coração"}},
      {"80mm-cjk", {"中文：你好，世界", "價格 ¥12.50 € 3", "GB18030: 😀 𠀀 ㄅㄆ", "ASCII and 汉字 mixed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    const text::Profile* profile = text::find_profile(c.profile);
    ASSERT_NE(profile, nullptr);
    text::TextEncoder encoder(*profile);
    std::string all;
    for (const std::string& line : c.lines) all += line + "\n";
    std::vector<unsigned char> bytes = {0x1B, 0x40};  // ESC @: page 0, as the encoder assumes
    ASSERT_EQ(encoder.encode(all, bytes), 0) << "a character of the test is not in the profile";
    const Job r = run(Bytes(bytes.begin(), bytes.end()));
    EXPECT_EQ(r.text, all);
    EXPECT_TRUE(r.problems.empty());
  }
}

}  // namespace
}  // namespace ravo::vprinter::testing
