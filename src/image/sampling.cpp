// Dots eight at a time: each group of eight pixels becomes one byte by comparisons and shifts, with no
// branch per pixel (sixteen at a time with vector compares where the processor has SSE2, as every
// x86-64 has); column bytes come from row bytes by transposing 8 x 8 blocks.

#include "image/sampling.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ravo::image {

namespace {

// Bits 24-31 of a pixel are no part of its colour: shifted out, both sides compare as 0x00BBGGRR would.
inline bool dark(std::uint32_t pixel, std::uint32_t shifted_threshold) { return pixel << 8 < shifted_threshold; }

inline std::uint8_t eight_dots(const std::uint32_t* p, std::uint32_t t) {
  return static_cast<std::uint8_t>((std::uint32_t{dark(p[0], t)} << 7) | (std::uint32_t{dark(p[1], t)} << 6) |
                                   (std::uint32_t{dark(p[2], t)} << 5) | (std::uint32_t{dark(p[3], t)} << 4) |
                                   (std::uint32_t{dark(p[4], t)} << 3) | (std::uint32_t{dark(p[5], t)} << 2) |
                                   (std::uint32_t{dark(p[6], t)} << 1) | std::uint32_t{dark(p[7], t)});
}

#if defined(__SSE2__)
// Byte k of a vector mask gives bit k; the printer wants the first pixel in bit 7.
constexpr std::array<std::uint8_t, 256> reversed_bits = [] {
  std::array<std::uint8_t, 256> table{};
  for (int v = 0; v < 256; ++v)
    for (int bit = 0; bit < 8; ++bit)
      if (v & (1 << bit)) table[v] = static_cast<std::uint8_t>(table[v] | (0x80 >> bit));
  return table;
}();

// Sixteen pixels to two bytes: four compares of four pixels, packed to one mask. The compare is signed,
// so both sides have their top bit flipped, which makes it the unsigned compare.
std::uint32_t sixteen_dots_at_once(const std::uint32_t* pixels, std::uint32_t count, std::uint32_t shifted_threshold,
                                   std::uint8_t* out) {
  const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
  const __m128i limit = _mm_set1_epi32(static_cast<int>(shifted_threshold ^ 0x80000000u));
  auto below = [&](const std::uint32_t* p) {
    const __m128i colours = _mm_slli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), 8);
    return _mm_cmplt_epi32(_mm_xor_si128(colours, flip), limit);
  };
  std::uint32_t done = 0;
  for (; done + 16 <= count; done += 16, pixels += 16, out += 2) {
    const __m128i low = _mm_packs_epi32(below(pixels), below(pixels + 4));
    const __m128i high = _mm_packs_epi32(below(pixels + 8), below(pixels + 12));
    const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
    out[0] = reversed_bits[mask & 0xFF];
    out[1] = reversed_bits[mask >> 8];
  }
  return done;
}
#endif

}  // namespace

void pack_row(const std::uint32_t* pixels, std::uint32_t count, std::uint32_t threshold, std::uint8_t* out) {
  // Thresholds are at most 0xFFFFFF, so the shift loses nothing of them.
  const std::uint32_t shifted = threshold << 8;
  std::uint32_t first = 0;
#if defined(__SSE2__)
  first = sixteen_dots_at_once(pixels, count, shifted, out) / 8;
#endif
  const std::uint32_t whole = count / 8;
  for (std::uint32_t i = first; i < whole; ++i) out[i] = eight_dots(pixels + 8 * i, shifted);
  const std::uint32_t rest = count % 8;
  if (rest != 0) {
    std::uint32_t byte = 0;
    for (std::uint32_t n = 0; n < rest; ++n) byte |= std::uint32_t{dark(pixels[8 * whole + n], shifted)} << (7 - n);
    out[whole] = static_cast<std::uint8_t>(byte);
  }
}

void pack_columns(const platform::Picture& picture, std::uint32_t y0, std::uint32_t columns, std::uint32_t threshold,
                  std::uint8_t* out, std::size_t stride) {
  // A stretch of columns at a time, so the row bytes fit a small fixed block.
  constexpr std::uint32_t stretch = 512;
  std::uint8_t rows[8][stretch / 8];
  const std::uint32_t live = y0 >= picture.height ? 0 : std::min<std::uint32_t>(8, picture.height - y0);
  for (std::uint32_t x0 = 0; x0 < columns; x0 += stretch) {
    const std::uint32_t count = std::min(stretch, columns - x0);
    const std::uint32_t bytes = (count + 7) / 8;
    for (std::uint32_t r = 0; r < 8; ++r) {
      if (r < live)
        pack_row(picture.row(y0 + r) + x0, count, threshold, rows[r]);
      else
        std::memset(rows[r], 0, bytes);
    }
    for (std::uint32_t g = 0; g < bytes; ++g) {
      std::uint64_t block = 0;
      for (std::uint32_t r = 0; r < 8; ++r) block |= std::uint64_t{rows[r][g]} << (56 - 8 * r);
      block = transpose_dots(block);
      const std::uint32_t first = x0 + 8 * g;
      const std::uint32_t in_block = std::min<std::uint32_t>(8, columns - first);
      std::uint8_t* column = out + std::size_t{first} * stride;
      for (std::uint32_t j = 0; j < in_block; ++j, column += stride)
        *column = static_cast<std::uint8_t>(block >> (56 - 8 * j));
    }
  }
}

}  // namespace ravo::image
