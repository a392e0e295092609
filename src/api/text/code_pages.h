#pragma once
// Lookups in the generated code-page, GB18030 and profile tables.

#include <cstddef>
#include <string_view>

#include "api/text/text_tables.h"

namespace ravo::text {

// The byte that prints character cp in the page, or 0 when the page lacks it.
inline unsigned char page_byte(const CodePage& page, char32_t cp) {
  return cp < 0x10000 ? code_page_blocks[page.blocks[cp >> 8]][cp & 0xFF] : 0;
}

// The page that ESC t number selects, or null if there is no table for it.
const CodePage* find_code_page(unsigned number);

// The profile of that name, or null.
const Profile* find_profile(std::string_view name);

// Writes the GB18030 code of cp (2 or 4 bytes) to out and returns its length, or 0 if cp has none.
std::size_t gb18030_code(char32_t cp, unsigned char* out);

}  // namespace ravo::text
