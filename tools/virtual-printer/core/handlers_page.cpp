// Handlers of page mode: entering and leaving it, its area, direction and vertical positions.

#include <algorithm>

#include "handler_support.h"

namespace ravo::vprinter::handlers {

void page_mode(Printer& p, const Command&) {
  if (!p.s().page_mode) p.enter_page_mode();
}

void standard_mode(Printer& p, const Command&) {
  if (p.s().page_mode) p.leave_page_mode(false);
}

void page_print_and_leave(Printer& p, const Command&) {  // FF
  if (p.s().page_mode) p.leave_page_mode(true);
}

void page_print(Printer& p, const Command&) {  // ESC FF
  if (p.s().page_mode) p.print_page();
}

void page_cancel(Printer& p, const Command&) {
  if (p.s().page_mode) p.clear_page();
}

void page_direction(Printer& p, const Command& c) {
  p.s().page_direction = arg(c, 2) % 4;
  if (p.s().page_mode) p.make_page_canvas();
}

void page_area(Printer& p, const Command& c) {  // ESC W xL xH yL yH dxL dxH dyL dyH
  PrinterState& s = p.s();
  const Bytes b = c.bytes;
  s.page_area = {static_cast<int>(le16(b, 2) * s.horizontal_unit), static_cast<int>(le16(b, 4) * s.vertical_unit),
                 static_cast<int>(le16(b, 6) * s.horizontal_unit), static_cast<int>(le16(b, 8) * s.vertical_unit)};
  s.page_area.x = std::clamp(s.page_area.x, 0, p.paper_width() - 1);
  s.page_area.y = std::clamp(s.page_area.y, 0, 4 * default_page_height);
  if (s.page_mode) p.make_page_canvas();
}

void page_absolute_vertical(Printer& p, const Command& c) {  // GS $ nL nH
  if (p.s().page_mode) p.page_y() = static_cast<int>(le16(c.bytes, 2) * p.s().vertical_unit);
}

void page_relative_vertical(Printer& p, const Command& c) {  // GS \ nL nH
  if (p.s().page_mode)
    p.page_y() = std::max(0, p.page_y() + static_cast<int>(signed16(c.bytes, 2) * p.s().vertical_unit));
}

}  // namespace ravo::vprinter::handlers
