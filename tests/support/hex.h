#pragma once
// Byte strings written as the printer's documentation writes them: "1B 40".

#include <cstdint>
#include <string>
#include <vector>

namespace ravo::testing {

using ByteVector = std::vector<std::uint8_t>;

ByteVector hex(const std::string& text);
std::string to_hex(const ByteVector& bytes);

}  // namespace ravo::testing
