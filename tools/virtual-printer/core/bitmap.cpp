#include "bitmap.h"

#include <algorithm>
#include <cstring>

namespace ravo::vprinter {

void Bitmap::grow_to(int h) {
  if (h <= height) return;
  // Grown by half again, not doubled: paper grows a line at a time, and its memory is kept between pages.
  const std::size_t needed = static_cast<std::size_t>(width) * h;
  if (needed > dots.capacity()) dots.reserve(std::max(needed, dots.capacity() + dots.capacity() / 2));
  dots.resize(needed, 0);
  height = h;
}

namespace {

// dst |= src over n bytes, eight at a time: byte pointers may alias, so a plain loop is not vectorised.
void or_row(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t a, b;
    std::memcpy(&a, dst + i, 8);
    std::memcpy(&b, src + i, 8);
    a |= b;
    std::memcpy(dst + i, &a, 8);
  }
  for (; i < n; ++i) dst[i] |= src[i];
}

}  // namespace

void print_onto(Bitmap& dst, const Bitmap& src, int x, int y) { print_onto(dst, src, x, y, dst.width); }

void print_onto(Bitmap& dst, const Bitmap& src, int x, int y, int right_edge) {
  const int x0 = std::max(0, -x), x1 = std::min(src.width, std::min(dst.width, right_edge) - x);
  const int y0 = std::max(0, -y), y1 = std::min(src.height, dst.height - y);
  if (x1 <= x0 || y1 <= y0) return;
  for (int sy = y0; sy < y1; ++sy) {
    const std::uint8_t* s = &src.dots[static_cast<std::size_t>(sy) * src.width];
    std::uint8_t* d = &dst.dots[static_cast<std::size_t>(sy + y) * dst.width + x];
    or_row(d + x0, s + x0, static_cast<std::size_t>(x1 - x0));
  }
}

Bitmap scaled(const Bitmap& src, int sx, int sy) {
  if (sx == 1 && sy == 1) return src;
  Bitmap out(src.width * sx, src.height * sy);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.at(x, y) = src.at(x / sx, y / sy);
  return out;
}

Bitmap rotated_cw(const Bitmap& src) {
  Bitmap out(src.height, src.width);
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) out.at(src.height - 1 - y, x) = src.at(x, y);
  return out;
}

Bitmap rotated_ccw(const Bitmap& src) {
  Bitmap out(src.height, src.width);
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) out.at(y, src.width - 1 - x) = src.at(x, y);
  return out;
}

Bitmap rotated_180(const Bitmap& src) {
  Bitmap out = src;
  std::reverse(out.dots.begin(), out.dots.end());
  return out;
}

Bitmap slanted(const Bitmap& src) {
  if (src.empty()) return src;
  // Rows lean about the middle, a quarter of the height from top to bottom; the cell keeps its width (and
  // so its advance), the ink of a glyph sits well inside it.
  const int lean = src.height / 4;
  Bitmap out(src.width, src.height);
  for (int y = 0; y < src.height; ++y) {
    const int shift = (src.height - 1 - y) * lean / std::max(1, src.height - 1) - lean / 2;
    const std::uint8_t* from = &src.dots[static_cast<std::size_t>(y) * src.width];
    std::uint8_t* to = &out.dots[static_cast<std::size_t>(y) * out.width];
    for (int x = 0; x < src.width; ++x) {
      const int at = x + shift;
      if (at >= 0 && at < out.width) to[at] = from[x];
    }
  }
  return out;
}

Bitmap emboldened(const Bitmap& src) {
  Bitmap out = src;
  for (int y = 0; y < src.height; ++y)
    for (int x = 1; x < src.width; ++x) out.at(x, y) |= src.at(x - 1, y);
  return out;
}

void invert(Bitmap& b) {
  for (auto& d : b.dots) d ^= 1;
}

}  // namespace ravo::vprinter
