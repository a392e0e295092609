#pragma once
// The tables the text encoder runs on, generated at build time from iconv and src/api/profiles.tbl.

#include <cstddef>

namespace ravo::text {

// One single-byte code page. Bytes 0x00-0x1F and 0x7F are never text: they read as 0 in characters, and
// no character maps to them. Nor do control characters (U+0000-U+001F, U+007F-U+009F).
struct CodePage {
  unsigned char number;          // ESC t n
  const char* iconv_name;        // where the table came from
  const char32_t* characters;    // [256] the character each byte prints, 0 for none
  const unsigned short* blocks;  // [256] per 256 code points of the BMP: its row of code_page_blocks
};

// Rows of 256 code points to bytes, shared between pages; 0 where the page lacks the character.
extern const unsigned char code_page_blocks[][256];
extern const CodePage code_pages[];
extern const std::size_t code_page_count;

// GB18030: the two-byte code of each BMP character (0 where there is none), and runs of BMP characters
// whose four-byte code has the linear index cp + delta.
struct Gb18030Run {
  char32_t first, last;
  int delta;
};
extern const unsigned short gb18030_two_byte[0x10000];
extern const Gb18030Run gb18030_four_byte_runs[];
extern const std::size_t gb18030_four_byte_run_count;
// The few two-byte codes that read as characters beyond the BMP, sorted by code.
struct Gb18030Pair {
  unsigned short code;
  char32_t character;
};
extern const Gb18030Pair gb18030_two_byte_beyond_bmp[];
extern const std::size_t gb18030_two_byte_beyond_bmp_count;

struct PageList {
  const unsigned char* numbers;
  std::size_t count;
};

struct Profile {
  const char* name;
  int width_dots;
  int columns_font_a;
  int columns_font_b;
  PageList code_pages;  // ESC t numbers, most preferred first
  bool gb18030;         // prints GB18030 between FS & and FS .
};
extern const Profile profiles[];
extern const std::size_t profile_count;

}  // namespace ravo::text
