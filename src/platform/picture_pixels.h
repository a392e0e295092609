#pragma once
// Colour values as the sampler reads them, shared by every decoder so that all give the same colours.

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

// The colour of a pixel that cannot be read: blank under every dark threshold.
inline constexpr std::uint32_t unreadable_colour = 0xFFFFFFFF;

}  // namespace ravo::platform
