#pragma once
// The text encoder's rules carried out character by character with iconv: an oracle built from the
// system's converters alone, apart from the generated tables.

#include <string>
#include <string_view>
#include <vector>

namespace ravo::testing {

struct ReferenceProfile {
  std::vector<unsigned> code_pages;
  bool gb18030;
};

struct ReferenceText {
  std::vector<unsigned char> bytes;
  int replaced = 0;
};

class IconvReference {
 public:
  explicit IconvReference(ReferenceProfile profile) : profile_(std::move(profile)) {}
  // The bytes for utf8 (well-formed) from the current state; the state carries on.
  ReferenceText encode(std::string_view utf8);

 private:
  bool add(char32_t cp, std::vector<unsigned char>& out);
  ReferenceProfile profile_;
  unsigned page_ = 0;
  bool chinese_ = false;
};

// iconv's conversion of one character from a fresh state, empty if it refuses.
std::string iconv_character(const char* charset, char32_t cp);
// The iconv name of the page ESC t number selects.
const char* iconv_page_name(unsigned number);
std::u32string iconv_utf32(std::string_view utf8);
// The characters iconv reads one byte of a charset as, from a fresh state; empty if it refuses.
std::u32string iconv_byte(const char* charset, unsigned char byte);

}  // namespace ravo::testing
