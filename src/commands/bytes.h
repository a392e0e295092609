#pragma once
// What every encoder is made of: a fixed-length array of command bytes.

#include <array>
#include <cstddef>
#include <cstdint>

namespace ravo::commands {

template <std::size_t N>
using Bytes = std::array<std::uint8_t, N>;

// A byte argument travels as its low 8 bits, unchecked: 256 becomes 00, -1 becomes FF.
constexpr std::uint8_t low_byte(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

}  // namespace ravo::commands
