#pragma once
// Colour values as the sampler reads them, shared by every decoder so that all give the same colours.

#include <cstddef>
#include <cstdint>

namespace ravo::platform {

// 0x00BBGGRR.
constexpr std::uint32_t colour(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | (g << 8) | (b << 16); }

// One channel of a pixel of opacity a (0 transparent, 255 opaque) laid over white paper, rounded.
constexpr std::uint32_t over_white(std::uint32_t channel, std::uint32_t a) {
  return (channel * a + 255 * (255 - a) + 127) / 255;
}

constexpr std::uint32_t colour_over_white(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  if (a == 255) return colour(r, g, b);
  return colour(over_white(r, a), over_white(g, a), over_white(b, a));
}

// A row of RGBA words (0xAABBGGRR) to 0x00BBGGRR over white, in place. Without a branch, so that the
// compiler can run it several pixels at a time; an opaque pixel keeps its colour exactly.
inline void rgba_over_white(std::uint32_t* row, std::size_t count) {
  for (std::size_t x = 0; x < count; ++x) {
    const std::uint32_t v = row[x];
    const std::uint32_t a = v >> 24, paper = 255 * (255 - a) + 127;
    row[x] = ((v & 0xFF) * a + paper) / 255 | (((v >> 8) & 0xFF) * a + paper) / 255 << 8 |
             (((v >> 16) & 0xFF) * a + paper) / 255 << 16;
  }
}

// The colour of a pixel that cannot be read: blank under every dark threshold.
inline constexpr std::uint32_t unreadable_colour = 0xFFFFFFFF;

}  // namespace ravo::platform
