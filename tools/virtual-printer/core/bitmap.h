#pragma once
// A picture of dots, one byte per dot (1 printed, 0 blank), rows from the top.

#include <cstdint>
#include <vector>

namespace ravo::vprinter {

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> dots;

  Bitmap() = default;
  Bitmap(int w, int h) : width(w), height(h), dots(static_cast<std::size_t>(w) * h, 0) {}

  bool empty() const { return width <= 0 || height <= 0; }
  std::uint8_t at(int x, int y) const { return dots[static_cast<std::size_t>(y) * width + x]; }
  std::uint8_t& at(int x, int y) { return dots[static_cast<std::size_t>(y) * width + x]; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  // Grows downwards (never shrinks); new rows are blank.
  void grow_to(int h);
  // No rows left; the memory is kept for growing again.
  void clear_rows() {
    dots.clear();
    height = 0;
  }
};

// Dots of src printed onto dst with src's top-left corner at (x, y); dots outside dst are dropped.
void print_onto(Bitmap& dst, const Bitmap& src, int x, int y);
// The same, dropping the dots that would land at or right of column right_edge.
void print_onto(Bitmap& dst, const Bitmap& src, int x, int y, int right_edge);
Bitmap scaled(const Bitmap& src, int sx, int sy);
Bitmap rotated_cw(const Bitmap& src);
Bitmap rotated_ccw(const Bitmap& src);
Bitmap rotated_180(const Bitmap& src);
// Every dot darkened one dot to the right as well: the look of emphasized and double-strike printing.
Bitmap emboldened(const Bitmap& src);
void invert(Bitmap& b);
// Leaning right by a quarter of its height from bottom to top, as wide as before: the look of italic printing.
Bitmap slanted(const Bitmap& src);

}  // namespace ravo::vprinter
