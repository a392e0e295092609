#pragma once
// Character code tables (ESC t n) and the double-byte code (GB18030), read with the tables the library's
// text encoder writes with, so that what one sends the other reads back unchanged.

#include <cstdint>
#include <span>

namespace ravo::vprinter {

// ESC t 1: half-width katakana in 0xA1-0xDF; ESC t 255: the user's own table, drawn from the user-defined
// characters.
inline constexpr int katakana_table = 1;
inline constexpr int user_table = 255;

// Whether this printer holds code table n; a table it lacks prints as table 0.
bool has_table(int table);

// The character a single byte stands for in code table n, U+FFFD where the table has none (and for the
// upper half of the user's table, which has no standard characters).
char32_t decode_single(int table, std::uint8_t byte);

// How many bytes the GB18030 character starting with these bytes takes (1, 2 or 4), 0 when more
// bytes are needed to tell.
int gb18030_length(std::span<const std::uint8_t> bytes);
// The character, or U+FFFD for a sequence that is not GB18030.
char32_t decode_gb18030(std::span<const std::uint8_t> bytes);

}  // namespace ravo::vprinter
