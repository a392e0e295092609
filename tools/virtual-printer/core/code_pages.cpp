#include "code_pages.h"

#include <algorithm>
#include <array>
#include <memory>

#include "api/text/code_pages.h"

namespace ravo::vprinter {

namespace {

constexpr char32_t none = 0xFFFD;

// JIS X 0201's katakana half, in Unicode's half-width forms from U+FF61 on.
constexpr std::uint8_t katakana_first = 0xA1, katakana_last = 0xDF;
constexpr char32_t halfwidth_ideographic_full_stop = 0xFF61;

// GB18030 read backwards from the encoder's tables: the character of each two-byte code, indexed by the
// code less 0x8000 (lead bytes are 0x81-0xFE).
const char32_t* two_byte_characters() {
  static const std::unique_ptr<char32_t[]> table = [] {
    auto t = std::make_unique<char32_t[]>(0x8000);
    for (char32_t cp = 0xFFFF; cp > 0; --cp)  // downwards, so the lowest character of a code wins
      if (const unsigned short code = text::gb18030_two_byte[cp]; code >= 0x8000) t[code - 0x8000] = cp;
    return t;
  }();
  return table.get();
}

// Characters beyond the BMP are one run of four-byte codes from 90 30 81 30 (linear index 189000).
constexpr long supplementary_first_linear = 189000;

char32_t four_byte_character(long linear) {
  if (linear >= supplementary_first_linear) {
    const long cp = 0x10000 + linear - supplementary_first_linear;
    return cp <= 0x10FFFF ? static_cast<char32_t>(cp) : none;
  }
  // The runs give ascending codes for ascending characters, so they are sorted by linear index too.
  const auto* begin = text::gb18030_four_byte_runs;
  const auto* end = begin + text::gb18030_four_byte_run_count;
  const auto* run = std::upper_bound(
      begin, end, linear, [](long l, const text::Gb18030Run& r) { return l < static_cast<long>(r.first) + r.delta; });
  if (run == begin) return none;
  --run;
  const long cp = linear - run->delta;
  return cp <= static_cast<long>(run->last) ? static_cast<char32_t>(cp) : none;
}

bool in(std::uint8_t b, std::uint8_t low, std::uint8_t high) { return b >= low && b <= high; }

// The line-drawing bytes of the katakana table below its katakana, as clients draw rules and table frames
// with them (0x98-0x9B are the halves that meet in a tee where one frame ends on another's start).
constexpr std::uint8_t katakana_lines_first = 0x8F;
constexpr std::array<char32_t, 0x11> katakana_lines = {
    0x253C,  // 8F ┼
    0x2534,  // 90 ┴
    0x252C,  // 91 ┬
    0x2524,  // 92 ┤
    0x251C,  // 93 ├
    none,    // 94
    0x2500,  // 95 ─
    0x2502,  // 96 │
    none,    // 97
    0x256D,  // 98 ╭
    0x256E,  // 99 ╮
    0x2570,  // 9A ╰
    0x256F,  // 9B ╯
    0x250C,  // 9C ┌
    0x2510,  // 9D ┐
    0x2514,  // 9E └
    0x2518,  // 9F ┘
};

char32_t katakana_character(std::uint8_t byte) {
  if (in(byte, katakana_first, katakana_last)) return halfwidth_ideographic_full_stop + (byte - katakana_first);
  if (in(byte, katakana_lines_first, 0x9F)) return katakana_lines[byte - katakana_lines_first];
  return none;
}

// The encoder's page for each ESC t number, null where it has none: looked up once, read per character.
const text::CodePage* encoder_page(int table) {
  static const auto pages = [] {
    std::array<const text::CodePage*, 256> p{};
    for (std::size_t i = 0; i < text::code_page_count; ++i) p[text::code_pages[i].number] = &text::code_pages[i];
    return p;
  }();
  return table >= 0 && table < 256 ? pages[static_cast<std::size_t>(table)] : nullptr;
}

}  // namespace

bool has_table(int table) { return table == katakana_table || table == user_table || encoder_page(table); }

char32_t decode_single(int table, std::uint8_t byte) {
  if (byte < 0x80) return byte;
  if (table == katakana_table) return katakana_character(byte);
  if (table == user_table) return none;
  const text::CodePage* page = encoder_page(table);
  if (page == nullptr) page = encoder_page(0);
  const char32_t c = page->characters[byte];
  return c != 0 ? c : none;
}

int gb18030_length(std::span<const std::uint8_t> b) {
  if (b.empty()) return 0;
  if (b[0] < 0x81 || b[0] == 0xFF) return 1;
  if (b.size() < 2) return 0;
  if (b[1] >= 0x30 && b[1] <= 0x39) return b.size() < 4 ? 0 : 4;
  return 2;
}

char32_t decode_gb18030(std::span<const std::uint8_t> b) {
  if (b.size() == 2 && in(b[0], 0x81, 0xFE) && (in(b[1], 0x40, 0x7E) || in(b[1], 0x80, 0xFE))) {
    const unsigned code = (b[0] << 8) | b[1];
    const auto* pairs = text::gb18030_two_byte_beyond_bmp;
    const auto* pairs_end = pairs + text::gb18030_two_byte_beyond_bmp_count;
    const auto* pair = std::find_if(pairs, pairs_end, [code](const text::Gb18030Pair& p) { return p.code == code; });
    if (pair != pairs_end) return pair->character;
    const char32_t c = two_byte_characters()[code - 0x8000];
    return c != 0 ? c : none;
  }
  if (b.size() == 4 && in(b[0], 0x81, 0xFE) && in(b[1], 0x30, 0x39) && in(b[2], 0x81, 0xFE) && in(b[3], 0x30, 0x39)) {
    const long linear = (((b[0] - 0x81) * 10L + (b[1] - 0x30)) * 126 + (b[2] - 0x81)) * 10 + (b[3] - 0x30);
    return four_byte_character(linear);
  }
  return none;
}

}  // namespace ravo::vprinter
