/*
 * Parses address texts in one pass from left to right, each group read at a pointer that moves on
 * as characters are accepted. The first character that does not fit ends the attempt with no
 * result, and the terminating zero fits nowhere, so reading stops there.
 */
#include "network/address_text.h"

namespace ravo::network {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One decimal number at text, in 32-bit wrap-around arithmetic; advances text past it.
std::optional<std::int32_t> decimal(const char*& text) {
  while (blank(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  if (!digit(*text)) return std::nullopt;
  // Unsigned, so that a long number wraps instead of overflowing: 4294967297 gives 1.
  std::uint32_t value = 0;
  while (digit(*text)) value = value * 10 + static_cast<std::uint32_t>(*text++ - '0');
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::optional<std::array<std::int32_t, 4>> dotted_numbers(const char* text) {
  if (text == nullptr) return std::nullopt;
  std::array<std::int32_t, 4> numbers{};
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // The dot must follow its number directly, while blanks may come after it: "1. 2.3.4" is read,
    // "1 .2.3.4" is not.
    if (i > 0 && *text++ != '.') return std::nullopt;
    const auto number = decimal(text);
    if (!number) return std::nullopt;
    numbers[i] = *number;
  }
  return numbers;
}

std::optional<std::int32_t> address_from_text(const char* text) {
  const auto n = dotted_numbers(text);
  if (!n) return std::nullopt;
  const std::uint32_t address = (static_cast<std::uint32_t>((*n)[0]) << 24) +
                                (static_cast<std::uint32_t>((*n)[1]) << 16) +
                                (static_cast<std::uint32_t>((*n)[2]) << 8) + static_cast<std::uint32_t>((*n)[3]);
  return static_cast<std::int32_t>(address);
}

std::optional<std::array<std::uint8_t, 6>> mac_from_text(const char* text) {
  if (text == nullptr) return std::nullopt;
  std::array<std::uint8_t, 6> mac{};
  for (std::size_t i = 0; i < mac.size(); ++i) {
    if (i > 0 && *text++ != '-') return std::nullopt;
    while (blank(*text)) ++text;
    int value = hex_value(*text);
    if (value < 0) return std::nullopt;
    ++text;
    // A third digit is left for the next group's hyphen test, which refuses it; after the sixth
    // group nothing looks at it.
    if (const int second = hex_value(*text); second >= 0) {
      value = value * 16 + second;
      ++text;
    }
    mac[i] = static_cast<std::uint8_t>(value);
  }
  return mac;
}

}  // namespace ravo::network
