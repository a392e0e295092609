// Handlers of the layout commands: lines, feeds, positions, margins, tabs, cuts and initialising.

#include <algorithm>
#include <string>

#include "handler_support.h"

namespace ravo::vprinter::handlers {

void ignore(Printer&, const Command&) {}

void horizontal_tab(Printer& p, const Command&) { p.tab(); }
void line_feed(Printer& p, const Command&) { p.print_line(std::nullopt); }

void justification(Printer& p, const Command& c) { p.s().justification = std::min(arg(c, 2) % 48, 2); }

void left_margin(Printer& p, const Command& c) {  // GS L nL nH
  p.s().left_margin = static_cast<int>(le16(c.bytes, 2) * p.s().horizontal_unit);
}

void area_width(Printer& p, const Command& c) {  // GS W nL nH
  p.s().area_width = static_cast<int>(le16(c.bytes, 2) * p.s().horizontal_unit);
}

void absolute_position(Printer& p, const Command& c) {  // ESC $ nL nH
  p.line_x() = std::min(static_cast<int>(le16(c.bytes, 2) * p.s().horizontal_unit), p.area_width());
}

void relative_position(Printer& p, const Command& c) {  // ESC \ nL nH
  p.line_x() =
      std::clamp(p.line_x() + static_cast<int>(signed16(c.bytes, 2) * p.s().horizontal_unit), 0, p.area_width());
}

void tab_positions(Printer& p, const Command& c) {  // ESC D n1..nk NUL
  std::vector<int>& tabs = p.s().tabs;
  tabs.clear();
  for (std::size_t i = 2; i + 1 < c.bytes.size(); ++i) {
    if (!tabs.empty() && c.bytes[i] <= tabs.back()) break;
    tabs.push_back(c.bytes[i]);
  }
}

void motion_units(Printer& p, const Command& c) {  // GS P x y
  if (arg(c, 2)) p.s().horizontal_unit = 203.0 / arg(c, 2);
  if (arg(c, 3)) p.s().vertical_unit = 203.0 / arg(c, 3);
}

void line_spacing(Printer& p, const Command& c) {
  p.s().line_spacing = static_cast<int>(arg(c, 2) * p.s().vertical_unit);
}
void default_line_spacing(Printer& p, const Command&) { p.s().line_spacing = 30; }
void print_and_feed(Printer& p, const Command& c) { p.print_line(static_cast<int>(arg(c, 2) * p.s().vertical_unit)); }

void feed_lines(Printer& p, const Command& c) {  // ESC d n
  if (arg(c, 2) == 0) {
    if (!p.line_empty()) p.print_line(std::nullopt);
  } else {
    p.print_line(std::nullopt);
    p.feed((arg(c, 2) - 1) * p.s().line_spacing);
  }
}

void reverse_feed(Printer& p, const Command& c) {  // the paper can not run back out of a receipt
  if (!p.line_empty()) p.print_line(std::nullopt);
  if (arg(c, 2) > 0) p.not_drawn("the paper is not fed back");
}

void initialise(Printer& p, const Command&) {
  if (p.s().page_mode) p.clear_page();
  p.reset_state();
}

void cut_paper(Printer& p, const Command& c) {
  if (c.id == CommandId::gs_v_cut && c.bytes.size() == 4) {  // GS V m n: feed n units, then cut
    if (!p.line_empty()) p.print_line(std::nullopt);
    p.feed(static_cast<int>(arg(c, 3) * p.s().vertical_unit));
  }
  p.cut();
}

void test_print(Printer& p, const Command& c) {  // GS ( A pL pH n m
  if (c.bytes.size() >= 7 && (arg(c, 6) == 1 || arg(c, 6) == 49)) {
    p.print_line(std::nullopt);
    for (const char* t : {"Hexadecimal Dump", "To terminate hexadecimal dump,", "end the job."}) {
      p.text(Bytes(reinterpret_cast<const std::uint8_t*>(t), std::char_traits<char>::length(t)));
      p.print_line(std::nullopt);
    }
    p.s().hex_dump = true;
  } else {
    p.not_drawn("only the hexadecimal dump is printed");
  }
}

}  // namespace ravo::vprinter::handlers

namespace ravo::vprinter::handlers {

void left_margin_characters(Printer& p, const Command& c) {  // ESC l n: n characters of the font in use
  const CellSize cell = cell_size(p.s().font ? Face::font_b : Face::font_a);
  p.s().left_margin = arg(c, 2) * (cell.width + p.s().right_spacing);
}

}  // namespace ravo::vprinter::handlers
