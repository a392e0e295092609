// Handlers of the picture commands: bit images, raster images, NV and downloaded images, graphics.

#include <algorithm>

#include "handler_support.h"
#include "pictures.h"

namespace ravo::vprinter::handlers {

namespace {

void print_picture(Printer& p, const Bitmap& picture) {
  if (!p.line_empty()) p.print_line(std::nullopt);
  p.print_block(picture);
}

}  // namespace

void bit_image(Printer& p, const Command& c) {  // ESC * m nL nH d1..dk: a band of the line
  const int m = arg(c, 2), columns = le16(c.bytes, 3);
  const bool tall = m >= 32;
  Bitmap band = columns_picture(c.bytes.subspan(5), columns, tall ? 3 : 1, p.paper_width(), p.max_rows());
  p.add_item(scaled(band, (m == 0 || m == 32) ? 2 : 1, tall ? 1 : 3));
}

void raster_image(Printer& p, const Command& c) {  // GS v 0 m xL xH yL yH d...
  const int m = arg(c, 3), x = le16(c.bytes, 4), y = le16(c.bytes, 6);
  print_picture(p, scaled(raster_picture(c.bytes.subspan(8), x * 8, y, x, p.paper_width(), p.max_rows()), wide_of(m),
                          high_of(m)));
}

void define_nv_images(Printer& p, const Command& c) {  // FS q n [xL xH yL yH d...]...
  p.nv_images.clear();
  std::size_t at = 3;
  for (int i = 0; i < arg(c, 2); ++i) {
    const int x = le16(c.bytes, at), y = le16(c.bytes, at + 2);
    const std::size_t length = static_cast<std::size_t>(x) * y * 8;
    p.nv_images.push_back(columns_picture(c.bytes.subspan(at + 4, length), x * 8, y, p.paper_width(), p.max_rows()));
    at += 4 + length;
  }
}

void print_nv_image(Printer& p, const Command& c) {  // FS p n m
  const int n = arg(c, 2), m = arg(c, 3);
  if (n < 1 || n > static_cast<int>(p.nv_images.size())) {
    p.not_drawn("no NV image " + std::to_string(n) + " is defined");
    return;
  }
  print_picture(p, scaled(p.nv_images[static_cast<std::size_t>(n - 1)], wide_of(m), high_of(m)));
}

void define_downloaded_image(Printer& p, const Command& c) {  // GS * x y d...
  p.downloaded = columns_picture(c.bytes.subspan(4), arg(c, 2) * 8, arg(c, 3), p.paper_width(), p.max_rows());
}

void print_downloaded_image(Printer& p, const Command& c) {  // GS / m
  if (!p.downloaded) {
    p.not_drawn("no downloaded image is defined");
    return;
  }
  print_picture(p, scaled(*p.downloaded, wide_of(arg(c, 2)), high_of(arg(c, 2))));
}

// GS ( L pL pH 30 70 a bx by c xL xH yL yH d…, or the same after GS 8 L's four count bytes
void store_graphics(Printer& p, const Command& c) {
  const Bytes b = c.bytes;
  const std::size_t head = c.id == CommandId::gs_8_l ? 7 : 5;
  if (b.size() < head + 10 || b[head] != 0x30 || b[head + 1] != 0x70) {
    if (b.size() >= head + 2) p.not_drawn("graphics function not supported");
    return;
  }
  const int bx = std::clamp<int>(b[head + 3], 1, 2), by = std::clamp<int>(b[head + 4], 1, 2);
  const int w = le16(b, head + 6), h = le16(b, head + 8);
  p.graphics = scaled(raster_picture(b.subspan(head + 10), w, h, (w + 7) / 8, p.paper_width(), p.max_rows()), bx, by);
}

void print_graphics(Printer& p, const Command&) {
  if (!p.graphics) {
    p.not_drawn("no graphics are stored");
    return;
  }
  print_picture(p, *p.graphics);
  p.graphics.reset();
}

void unsupported_graphics(Printer& p, const Command&) { p.not_drawn("graphics function not supported"); }

}  // namespace ravo::vprinter::handlers
