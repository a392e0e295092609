#include "api/text/text_encoder.h"

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

#include "api/text/utf8.h"

namespace ravo::text {

namespace {

constexpr unsigned char line_feed = 0x0A;  // LF: print and feed a line
constexpr unsigned char replacement = '?';
// The most one character can add: FS . and ESC t n before its byte, or FS & before a four-byte code.
constexpr std::size_t longest_character = 6;

bool is_printable_ascii(char32_t cp) { return cp >= 0x20 && cp < 0x7F; }

// Whether each byte of the word is in 20-7E.
bool all_printable_ascii(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
  const std::uint64_t below_space = (word - 0x20 * ones) & ~word & highs;
  const std::uint64_t del = word ^ (0x7F * ones);
  const std::uint64_t is_del = (del - ones) & ~del & highs;
  return ((word & highs) | below_space | is_del) == 0;
}

}  // namespace

TextEncoder::TextEncoder(const Profile& profile) : profile_(&profile) {
  for (std::size_t i = 0; i < profile.code_pages.count && page_count_ < std::size(pages_); ++i) {
    if (const CodePage* page = find_code_page(profile.code_pages.numbers[i])) pages_[page_count_++] = page;
  }
  reset();
}

void TextEncoder::reset() {
  page_ = find_code_page(0);
  chinese_ = false;
  refresh_direct();
}

void TextEncoder::refresh_direct() {
  static const auto chinese_ascii = [] {
    std::array<unsigned char, 128> bytes{};
    for (unsigned c = 0x20; c < 0x7F; ++c) bytes[c] = static_cast<unsigned char>(c);
    return bytes;
  }();
  std::memcpy(direct_, chinese_ ? chinese_ascii.data() : code_page_blocks[page_->blocks[0]], sizeof direct_);
  static const auto identity = [] {
    std::array<unsigned char, 128> bytes{};
    for (unsigned c = 0; c < 128; ++c) bytes[c] = static_cast<unsigned char>(c);
    return bytes;
  }();
  ascii_as_is_ = std::memcmp(direct_ + 0x20, identity.data() + 0x20, 0x7F - 0x20) == 0;
  direct_['\n'] = line_feed;
}

void TextEncoder::select_page(const CodePage& page) {
  page_ = &page;
  refresh_direct();
}

void TextEncoder::set_chinese(bool on) {
  chinese_ = on;
  refresh_direct();
}

unsigned char* TextEncoder::encode_character(char32_t cp, unsigned char* out) {
  if (chinese_ && is_printable_ascii(cp)) {
    *out++ = static_cast<unsigned char>(cp);
    return out;
  }
  const CodePage* page = page_byte(*page_, cp) != 0 ? page_ : nullptr;
  for (std::size_t i = 0; page == nullptr && i < page_count_; ++i) {
    if (page_byte(*pages_[i], cp) != 0) page = pages_[i];
  }
  if (page != nullptr) {
    if (chinese_) {
      *out++ = 0x1C;  // FS .: cancel Chinese character mode
      *out++ = 0x2E;
      set_chinese(false);
    }
    if (page != page_) {
      *out++ = 0x1B;  // ESC t n: select character code table
      *out++ = 0x74;
      *out++ = page->number;
      select_page(*page);
    }
    *out++ = page_byte(*page, cp);
    return out;
  }
  unsigned char code[4];
  const std::size_t length = profile_->gb18030 && cp >= 0xA0 ? gb18030_code(cp, code) : 0;
  if (length == 0) return nullptr;
  if (!chinese_) {
    *out++ = 0x1C;  // FS &: select Chinese character mode
    *out++ = 0x26;
    set_chinese(true);
  }
  std::memcpy(out, code, length);
  return out + length;
}

int TextEncoder::encode(std::string_view utf8, std::vector<unsigned char>& out) {
  const std::size_t start = out.size();
  const CodePage* const saved_page = page_;
  const bool saved_chinese = chinese_;
  const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  std::size_t replaced = 0;
  try {
    // Room for every input byte as one output byte plus one character's worst case; grown when the slow
    // path writes more than it reads.
    out.resize(start + size + longest_character);
    unsigned char* o = out.data() + start;
    std::size_t i = 0;
    while (i < size) {
      // Eight printable ASCII bytes at a time where the state prints them as themselves.
      if (ascii_as_is_) {
        while (size - i >= 8) {
          std::uint64_t word;
          std::memcpy(&word, in + i, 8);
          if (!all_printable_ascii(word)) break;
          std::memcpy(o, &word, 8);
          o += 8;
          i += 8;
        }
        if (i == size) break;
      }
      if (in[i] < 0x80 && direct_[in[i]] != 0) {
        *o++ = direct_[in[i++]];
        continue;
      }
      // A two-byte character that the current page holds (most of Latin, Greek, Cyrillic).
      if (in[i] >= 0xC2 && in[i] <= 0xDF && size - i >= 2 && (in[i + 1] & 0xC0) == 0x80 && !chinese_) {
        const unsigned char byte = page_byte(*page_, static_cast<char32_t>((in[i] & 0x1F) << 6 | (in[i + 1] & 0x3F)));
        if (byte != 0) {
          *o++ = byte;
          i += 2;
          continue;
        }
      }
      char32_t cp;
      const std::size_t length = decode_utf8(in, size, i, cp);
      if (length == 0) {
        out.resize(start);
        page_ = saved_page;
        chinese_ = saved_chinese;
        refresh_direct();
        return invalid_utf8;
      }
      i += length;
      if (static_cast<std::size_t>(out.data() + out.size() - o) < size - i + longest_character) {
        const std::size_t used = static_cast<std::size_t>(o - out.data());
        out.resize(used + 2 * (size - i) + 2 * longest_character);
        o = out.data() + used;
      }
      unsigned char* next = encode_character(cp, o);
      if (next == nullptr) {
        ++replaced;
        next = encode_character(replacement, o);
        if (next == nullptr) {  // no page of the profile has '?': send the ASCII byte as it is
          *o = replacement;
          next = o + 1;
        }
      }
      o = next;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
  } catch (...) {
    out.resize(start);
    page_ = saved_page;
    chinese_ = saved_chinese;
    refresh_direct();
    throw;
  }
  return replaced > INT_MAX ? INT_MAX : static_cast<int>(replaced);
}

}  // namespace ravo::text
