// Reads a page the virtual printer wrote, for tests that are not C++ (the npm client test):
//   ravo_vp_decode_page PAGE.png          the symbol ZXing finds: FORMAT <tab> SYMBOLOGY-ID <tab> TEXT
//   ravo_vp_decode_page PAGE.png --dots   the inked part of the page: "WIDTH HEIGHT", then one line of
//                                         '#' (dot) and '.' (no dot) per row
// Exit 1 when the page can not be read or holds no symbol (no ink, with --dots).

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "vp_support.h"

namespace {

using ravo::vprinter::Bitmap;
using namespace ravo::vprinter::testing;

int print_symbol(const Bitmap& page) {
  // A white border, so that a symbol at the paper's edge keeps its quiet zone.
  const int border = 40;
  const int w = page.width + 2 * border, h = page.height + 2 * border;
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(w) * h, 255);
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (page.at(x, y)) grey[static_cast<std::size_t>(y + border) * w + x + border] = 0;
  ZXing::DecodeHints hints;
  hints.setTryHarder(true);
  hints.setTryRotate(true);
  const ZXing::Result r = ZXing::ReadBarcode(ZXing::ImageView(grey.data(), w, h, ZXing::ImageFormat::Lum), hints);
  if (!r.isValid()) return std::puts("none\t\t"), 1;
  std::printf("%s\t%s\t%s\n", ZXing::ToString(r.format()), r.symbologyIdentifier().c_str(), r.text().c_str());
  return 0;
}

int print_dots(const Bitmap& page) {
  const auto lines = ink_lines(page);
  if (lines.empty()) return std::puts("0 0"), 1;
  int x0 = page.width, x1 = 0;
  for (const Box& b : lines) x0 = std::min(x0, b.x0), x1 = std::max(x1, b.x1);
  const int y0 = lines.front().y0, y1 = lines.back().y1;
  std::printf("%d %d\n", x1 - x0 + 1, y1 - y0 + 1);
  std::string row;
  for (int y = y0; y <= y1; ++y) {
    row.clear();
    for (int x = x0; x <= x1; ++x) row += page.at(x, y) ? '#' : '.';
    std::puts(row.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return std::fprintf(stderr, "usage: %s PAGE.png [--dots]\n", argv[0]), 2;
  const Bitmap page = read_png(argv[1]);
  if (page.width == 0) return std::fprintf(stderr, "not a page: %s\n", argv[1]), 1;
  return argc > 2 && std::string(argv[2]) == "--dots" ? print_dots(page) : print_symbol(page);
}
