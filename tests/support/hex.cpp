/*
 * Turns hex text into bytes and bytes back into upper-case hex text.
 */
#include "hex.h"

#include <cstdio>
#include <sstream>

namespace ravo::testing {

ByteVector hex(const std::string& text) {
  ByteVector bytes;
  std::istringstream in(text);
  std::string byte;
  while (in >> byte) bytes.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
  return bytes;
}

std::string to_hex(const ByteVector& bytes) {
  std::string text;
  char byte[4];
  for (std::uint8_t b : bytes) {
    // An empty text marks the first byte, which alone gets no leading space.
    std::snprintf(byte, sizeof byte, text.empty() ? "%02X" : " %02X", b);
    text += byte;
  }
  return text;
}

}  // namespace ravo::testing
