#include "symbols.h"

#include <zint.h>

#include <memory>

namespace ravo::vprinter {

namespace {

struct SymbolDeleter {
  void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

bool module_set(const zint_symbol* s, int row, int column) {
  return (s->encoded_data[row][column >> 3] >> (column & 7)) & 1;
}

Symbol encode(int type, const std::string& data, int option_1 = -1, int option_2 = 0, int option_3 = 0) {
  Symbol s(ZBarcode_Create());
  if (!s) return s;
  s->symbology = type;
  s->input_mode = DATA_MODE;
  s->option_1 = option_1;
  s->option_2 = option_2;
  s->option_3 = option_3;
  s->show_hrt = 1;
  const int result =
      ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  if (result >= ZINT_ERROR || s->width <= 0 || s->rows <= 0) s.reset();
  return s;
}

// Code 128 data as the printer takes it: "{A", "{B", "{C" select the code set, "{{" is a brace; in set C every
// byte is a pair of digits.
std::string code128_text(const std::string& data) {
  std::string out;
  char set = 'B';
  for (std::size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    if (c == '{' && i + 1 < data.size()) {
      const char next = data[++i];
      if (next == 'A' || next == 'B' || next == 'C')
        set = next;
      else if (next == '{')
        out += '{';
      continue;  // FNC and shift codes carry no text
    }
    if (set == 'C') {
      const unsigned v = static_cast<unsigned char>(c);
      if (v < 100) {
        out += static_cast<char>('0' + v / 10);
        out += static_cast<char>('0' + v % 10);
      }
    } else {
      out += c;
    }
  }
  return out;
}

struct Type {
  int m_short, m_long;
  int zint;
  const char* name;
};

constexpr Type types[] = {
    {0, 65, BARCODE_UPCA, "UPC-A"},      {1, 66, BARCODE_UPCE, "UPC-E"},     {2, 67, BARCODE_EANX, "JAN13/EAN13"},
    {3, 68, BARCODE_EANX, "JAN8/EAN8"},  {4, 69, BARCODE_CODE39, "CODE39"},  {5, 70, BARCODE_C25INTER, "ITF"},
    {6, 71, BARCODE_CODABAR, "CODABAR"}, {-1, 72, BARCODE_CODE93, "CODE93"}, {-1, 73, BARCODE_CODE128, "CODE128"},
};

const Type* find_type(int m) {
  for (const Type& t : types)
    if (t.m_short == m || t.m_long == m) return &t;
  return nullptr;
}

}  // namespace

bool barcode_type_known(int m) { return find_type(m) != nullptr; }
const char* barcode_type_name(int m) {
  const Type* t = find_type(m);
  return t ? t->name : "unknown";
}

Barcode draw_barcode(int m, const std::string& raw, int module_width, int height) {
  Barcode out;
  const Type* t = find_type(m);
  if (!t || module_width <= 0 || height <= 0) return out;
  std::string data = raw;
  if (t->zint == BARCODE_CODE128) data = code128_text(raw);
  if (t->zint == BARCODE_CODE39 && data.size() >= 2 && data.front() == '*' && data.back() == '*')
    data = data.substr(1, data.size() - 2);
  Symbol s = encode(t->zint, data);
  if (!s) return out;
  out.bars = Bitmap(s->width * module_width, height);
  for (int column = 0; column < s->width; ++column)
    if (module_set(s.get(), 0, column))
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < module_width; ++x) out.bars.at(column * module_width + x, y) = 1;
  out.text = reinterpret_cast<const char*>(s->text);
  if (t->zint == BARCODE_CODE128 || t->zint == BARCODE_CODE93) out.text = data;
  return out;
}

static Bitmap matrix(const zint_symbol* s, int module_width, int row_height) {
  Bitmap b(s->width * module_width, s->rows * row_height);
  for (int row = 0; row < s->rows; ++row)
    for (int column = 0; column < s->width; ++column)
      if (module_set(s, row, column))
        for (int y = 0; y < row_height; ++y)
          for (int x = 0; x < module_width; ++x) b.at(column * module_width + x, row * row_height + y) = 1;
  return b;
}

Bitmap draw_qr(const std::string& data, int module_size, int level) {
  if (data.empty() || module_size <= 0) return {};
  Symbol s = encode(BARCODE_QRCODE, data, level);
  return s ? matrix(s.get(), module_size, module_size) : Bitmap{};
}

Bitmap draw_pdf417(const std::string& data, int module_width, int row_height, int columns, int rows, int level,
                   bool truncated) {
  if (data.empty() || module_width <= 0 || row_height <= 0) return {};
  Symbol s =
      encode(truncated ? BARCODE_PDF417COMP : BARCODE_PDF417, data, level, columns, rows >= 3 && rows <= 90 ? rows : 0);
  return s ? matrix(s.get(), module_width, row_height) : Bitmap{};
}

Bitmap draw_maxicode(const std::string& data, int mode) {
  if (data.empty()) return {};
  Symbol s(ZBarcode_Create());
  s->symbology = BARCODE_MAXICODE;
  s->input_mode = DATA_MODE;
  s->option_1 = mode;
  s->scale = 0.75f;  // about 1.1 inch at 203 dpi, as the symbology wants
  if (ZBarcode_Encode_and_Buffer(s.get(), reinterpret_cast<const unsigned char*>(data.data()),
                                 static_cast<int>(data.size()), 0) >= ZINT_ERROR ||
      !s->bitmap)
    return {};
  Bitmap b(s->bitmap_width, s->bitmap_height);
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      const unsigned char* p = s->bitmap + (static_cast<std::size_t>(y) * b.width + x) * 3;
      b.at(x, y) = (p[0] + p[1] + p[2]) < 384 ? 1 : 0;
    }
  return b;
}

}  // namespace ravo::vprinter
