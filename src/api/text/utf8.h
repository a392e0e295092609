#pragma once
// Strict UTF-8 decoding: shortest forms only, no surrogates, nothing beyond U+10FFFF, no cut sequences.

#include <cstddef>

namespace ravo::text {

// Decodes the sequence that starts at in[at] (at < size). Returns its length and sets cp, or returns 0 if
// the bytes there are not well-formed UTF-8.
inline std::size_t decode_utf8(const unsigned char* in, std::size_t size, std::size_t at, char32_t& cp) {
  const unsigned lead = in[at];
  std::size_t length;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // shorter forms exist
    if (lead == 0xED) high = 0x9F;  // U+D800-U+DFFF are surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;  // a continuation byte, C0/C1 (overlong two-byte forms) or F5-FF
  }
  if (size - at < length) return 0;
  const unsigned second = in[at + 1];
  if (second < low || second > high) return 0;
  cp = cp << 6 | (second & 0x3F);
  for (std::size_t i = 2; i < length; ++i) {
    const unsigned next = in[at + i];
    if ((next & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (next & 0x3F);
  }
  return length;
}

}  // namespace ravo::text
