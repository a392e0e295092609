#pragma once
// The texts callers give for addresses: dotted IPv4 numbers and hyphenated MAC addresses.

#include <array>
#include <cstdint>
#include <optional>

namespace ravo::network {

// The four numbers of "a.b.c.d", each an optionally signed decimal number (leading blanks allowed, as
// in "%d.%d.%d.%d"); none when the text is null or does not hold four numbers. What follows the fourth
// is not read. The numbers are not range-checked.
std::optional<std::array<std::int32_t, 4>> dotted_numbers(const char* text);

// a * 2^24 + b * 2^16 + c * 2^8 + d in 32-bit arithmetic: a number above 255 carries into the next byte.
std::optional<std::int32_t> address_from_text(const char* text);

// The six bytes of "00-11-22-AA-BB-CC": groups of one or two hexadecimal digits of either case,
// separated by hyphens; none when the text is null or does not hold six groups.
std::optional<std::array<std::uint8_t, 6>> mac_from_text(const char* text);

}  // namespace ravo::network
