#include "bitmap.h"

#include <algorithm>

namespace ravo::vprinter {

void Bitmap::grow_to(int h) {
  if (h <= height) return;
  dots.resize(static_cast<std::size_t>(width) * h, 0);
  height = h;
}

void print_onto(Bitmap& dst, const Bitmap& src, int x, int y) {
  const int x0 = std::max(0, -x), x1 = std::min(src.width, dst.width - x);
  const int y0 = std::max(0, -y), y1 = std::min(src.height, dst.height - y);
  for (int sy = y0; sy < y1; ++sy) {
    const std::uint8_t* s = &src.dots[static_cast<std::size_t>(sy) * src.width];
    std::uint8_t* d = &dst.dots[static_cast<std::size_t>(sy + y) * dst.width + x];
    for (int sx = x0; sx < x1; ++sx) d[sx] |= s[sx];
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
