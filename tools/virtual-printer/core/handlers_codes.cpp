// Handlers of barcodes and two-dimensional symbols: their settings, stored data and printing.

#include <algorithm>

#include "handler_support.h"
#include "symbols.h"

namespace ravo::vprinter::handlers {

namespace {

void print_symbol(Printer& p, const Bitmap& symbol, std::string_view what) {
  if (!p.line_empty()) p.print_line(std::nullopt);
  if (symbol.empty()) p.not_drawn(std::string(what) + ": the data can not be encoded");
  p.print_block(symbol);
}

// The last parameter byte: the full and the short forms keep it in the same place from the end.
int last(const Command& c) { return c.bytes.back(); }

}  // namespace

void barcode_height(Printer& p, const Command& c) { p.s().barcode_height = std::max(1, arg(c, 2)); }
void barcode_module_width(Printer& p, const Command& c) {
  if (arg(c, 2) >= 1 && arg(c, 2) <= 6) p.s().barcode_width = arg(c, 2);
}
void hri_position(Printer& p, const Command& c) { p.s().hri_position = arg(c, 2) % 48 & 3; }
void hri_font(Printer& p, const Command& c) { p.s().hri_font = (arg(c, 2) % 48) & 1; }

void print_barcode(Printer& p, const Command& c) {  // GS k m d1..dk NUL, GS k m n d1..dn
  const PrinterState& s = p.s();
  const Bytes b = c.bytes;
  const int m = arg(c, 2);
  const std::string data = m <= 6 ? std::string(b.begin() + 3, b.end() - 1) : std::string(b.begin() + 4, b.end());
  Barcode code = draw_barcode(m, data, s.barcode_width, s.barcode_height);
  if (code.bars.empty()) {
    p.not_drawn(std::string(barcode_type_known(m) ? barcode_type_name(m) : "barcode type " + std::to_string(m)) +
                (barcode_type_known(m) ? ": the data can not be encoded" : " is not supported"));
    return;
  }
  // A barcode cut off at the paper's edge would not read: a printer leaves it out.
  if (code.bars.width > p.area_width()) {
    p.not_drawn(std::string(barcode_type_name(m)) + ": " + std::to_string(code.bars.width) +
                " dots wide, the print area " + std::to_string(p.area_width()));
    return;
  }
  if (!p.line_empty()) p.print_line(std::nullopt);
  const Face face = s.hri_font ? Face::font_b : Face::font_a;
  const CellSize cell = cell_size(face);
  Bitmap hri(static_cast<int>(code.text.size()) * cell.width, cell.height);
  for (std::size_t i = 0; i < code.text.size(); ++i)
    print_onto(hri, p.fonts().cell(face, static_cast<unsigned char>(code.text[i])), static_cast<int>(i) * cell.width,
               0);
  const bool above = s.hri_position & 1, below = s.hri_position & 2;
  const int gap = 4;
  const int w = std::max(code.bars.width, hri.width);
  const int h = code.bars.height + (above ? hri.height + gap : 0) + (below ? hri.height + gap : 0);
  Bitmap block(w, h);
  int y = 0;
  if (above) {
    print_onto(block, hri, (w - hri.width) / 2, y);
    y += hri.height + gap;
  }
  print_onto(block, code.bars, (w - code.bars.width) / 2, y);
  y += code.bars.height + gap;
  if (below) print_onto(block, hri, (w - hri.width) / 2, y);
  p.print_block(block);
}

// QR Code
void qr_module_size(Printer& p, const Command& c) {
  if (last(c) >= 1 && last(c) <= 16) p.s().qr_module = last(c);
}

void qr_error_level(Printer& p, const Command& c) {
  const int n = last(c);
  if (n >= 48 && n <= 51) p.s().qr_level = n - 47;
  if (n == 0x48 || n == 0x49) p.s().qr_level = n - 0x47;
  if (n == 0x50 || n == 0x51) p.s().qr_level = n - 0x4D;
}

void qr_store(Printer& p, const Command& c) { p.s().qr_data.assign(c.bytes.begin() + 8, c.bytes.end()); }

void qr_store_short(Printer& p, const Command& c) {
  std::string& data = p.s().qr_data;
  data.assign(c.bytes.begin() + 7, c.bytes.end());
  if (!data.empty() && data.back() == '\0') data.pop_back();  // the dialect sends a C string
}

void qr_print(Printer& p, const Command&) {
  const PrinterState& s = p.s();
  print_symbol(p, draw_qr(s.qr_data, s.qr_module, s.qr_level), "QR Code");
}

void qr_model(Printer& p, const Command& c) {  // GS ( k 31 41 n1 n2: only model 2 is drawn
  if (c.bytes.size() >= 8 && arg(c, 7) != 50 && arg(c, 7) != 2)
    p.not_drawn("QR Code model " + std::to_string(arg(c, 7) % 48) + " is drawn as model 2");
}

void size_request(Printer& p, const Command&) { p.not_drawn("the size of the symbol is not answered"); }
void unsupported_symbol(Printer& p, const Command&) { p.not_drawn("two-dimensional symbol function not supported"); }

// PDF417
void pdf_columns(Printer& p, const Command& c) { p.s().pdf_columns = std::min(arg(c, 7), 30); }
void pdf_rows(Printer& p, const Command& c) { p.s().pdf_rows = arg(c, 7); }
void pdf_module_width(Printer& p, const Command& c) {
  if (arg(c, 7) >= 1 && arg(c, 7) <= 8) p.s().pdf_module = arg(c, 7);
}
void pdf_row_height(Printer& p, const Command& c) {
  if (arg(c, 7) >= 1 && arg(c, 7) <= 8) p.s().pdf_row_height = arg(c, 7);
}
void pdf_error_level(Printer& p, const Command& c) {
  if (c.bytes.size() >= 9)
    p.s().pdf_level = (arg(c, 7) == 48 && arg(c, 8) >= 48 && arg(c, 8) <= 56) ? arg(c, 8) - 48 : -1;
}
void pdf_options(Printer& p, const Command& c) { p.s().pdf_truncated = arg(c, 7) & 1; }
void pdf_store(Printer& p, const Command& c) { p.s().pdf_data.assign(c.bytes.begin() + 8, c.bytes.end()); }

void pdf_print(Printer& p, const Command&) {
  const PrinterState& s = p.s();
  print_symbol(p,
               draw_pdf417(s.pdf_data, s.pdf_module, s.pdf_module * s.pdf_row_height, s.pdf_columns, s.pdf_rows,
                           s.pdf_level, s.pdf_truncated),
               "PDF417");
}

// MaxiCode
void maxi_mode(Printer& p, const Command& c) {
  if (arg(c, 7) >= 50 && arg(c, 7) <= 54) p.s().maxi_mode = arg(c, 7) - 48;
}
void maxi_store(Printer& p, const Command& c) { p.s().maxi_data.assign(c.bytes.begin() + 8, c.bytes.end()); }

void maxi_print(Printer& p, const Command&) {
  Bitmap symbol = draw_maxicode(p.s().maxi_data, p.s().maxi_mode);
  if (symbol.empty()) symbol = draw_maxicode(p.s().maxi_data, 4);  // modes 2 and 3 need a structured message
  print_symbol(p, symbol, "MaxiCode");
}

}  // namespace ravo::vprinter::handlers

namespace ravo::vprinter::handlers {

// GS Z n and ESC Z m n k dL dH d…: the two-dimensional code of printers that take it this way
void select_2d_code(Printer& p, const Command& c) {
  const int n = arg(c, 2) % 48;
  if (n <= 2) {
    p.s().symbol_type = n;
  } else {
    p.not_drawn("two-dimensional code type " + std::to_string(arg(c, 2)) + " is not supported");
  }
}

void print_2d_code(Printer& p, const Command& c) {
  const int m = arg(c, 2), n = arg(c, 3), k = arg(c, 4);
  const std::string data(c.bytes.begin() + 7, c.bytes.end());
  const int module = k >= 1 && k <= 16 ? k : 3;
  switch (p.s().symbol_type) {
    case 0: {  // PDF417: m columns, n security level, k the rows' height in modules
      const int level = n >= 48 && n <= 56 ? n - 48 : n <= 8 ? n : -1;
      print_symbol(p, draw_pdf417(data, 2, 2 * std::clamp(k, 2, 8), std::min(m, 30), 0, level, false), "PDF417");
      break;
    }
    case 1:  // DataMatrix: k the module size
      print_symbol(p, draw_data_matrix(data, module), "DataMatrix");
      break;
    default: {  // QR Code: m the version, n the level (L, M, Q, H, or 0–3), k the module size
      int level = 1;
      if (n <= 3) level = n + 1;
      if (n >= '0' && n <= '3') level = n - '0' + 1;
      if (n == 'L' || n == 'M' || n == 'Q' || n == 'H') level = n == 'L' ? 1 : n == 'M' ? 2 : n == 'Q' ? 3 : 4;
      print_symbol(p, draw_qr(data, module, level, m), "QR Code");
      break;
    }
  }
}

}  // namespace ravo::vprinter::handlers
