#pragma once
// The loop every one-shot write shares: the caller's bytes go out straight from its buffer in pieces of at
// most 65535 bytes, and a piece the port took only part of is continued from where it stopped.

#include <cstdint>

namespace ravo::base {

inline constexpr std::uint32_t one_shot_piece = 0xFFFF;

// No print job is longer than INT_MAX bytes: such a length is most often a -1 passed for the unsigned
// length, and its pieces would read far past the caller's buffer. Each one-shot write refuses it before
// opening anything.
inline constexpr bool impossible_length(std::uint32_t length) { return length > 0x7FFFFFFFu; }

// write(piece, piece_length) returns the bytes the port took, or 0 or less for a failure, which ends the
// loop. True when all `length` bytes went out.
template <class Write>
bool write_in_pieces(const char* data, std::uint32_t length, Write&& write) {
  std::uint32_t offset = 0;
  while (offset < length) {
    const std::uint32_t left = length - offset;
    const std::uint32_t piece = left < one_shot_piece ? left : one_shot_piece;
    const int took = write(data + offset, static_cast<int>(piece));
    if (took <= 0) return false;
    offset += static_cast<std::uint32_t>(took) < piece ? static_cast<std::uint32_t>(took) : piece;
  }
  return true;
}

}  // namespace ravo::base
