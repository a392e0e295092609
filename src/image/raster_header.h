#pragma once
// The head of a GS v 0 raster bit image, shared by every command that sends rows of dots.

#include <array>
#include <cstdint>

namespace ravo::image {

// GS v 0 m xL xH yL yH: raster bit image of `rows` rows of `row_bytes` bytes, m = 0 (normal size). Both
// fields are 16 bits wide; the caller keeps them within 65535.
constexpr std::array<std::uint8_t, 8> raster_header(std::uint32_t row_bytes, std::uint32_t rows) {
  return {0x1D,
          0x76,
          0x30,
          0x00,
          static_cast<std::uint8_t>(row_bytes % 256),
          static_cast<std::uint8_t>(row_bytes / 256 % 256),
          static_cast<std::uint8_t>(rows % 256),
          static_cast<std::uint8_t>(rows / 256 % 256)};
}

}  // namespace ravo::image
