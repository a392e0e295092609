#pragma once
// Character code tables (ESC t n) and the double-byte code (GB18030), decoded with iconv.

#include <cstdint>
#include <span>

namespace ravo::vprinter {

// The character a single byte stands for in code table n; tables this printer lacks read as CP437.
char32_t decode_single(int table, std::uint8_t byte);

// How many bytes the GB18030 character starting with these bytes takes (1, 2 or 4), 0 when more
// bytes are needed to tell.
int gb18030_length(std::span<const std::uint8_t> bytes);
// The character, or U+FFFD for a sequence that is not GB18030.
char32_t decode_gb18030(std::span<const std::uint8_t> bytes);

const char* code_page_name(int table);

}  // namespace ravo::vprinter
