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

Symbol encode(int type, const std::string& data, int option_1 = -1, int option_2 = 0, int option_3 = 0,
              int input_mode = DATA_MODE) {
  Symbol s(ZBarcode_Create());
  if (!s) return s;
  s->symbology = type;
  s->input_mode = input_mode;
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

// GS1 element strings as printers take them, raw ("0109501101530003" with FNC1, "{1" or GS, ending a
// field of variable length), or with the AIs in parentheses or brackets, turned into zint's bracketed form.
std::string gs1_bracketed(const std::string& data) {
  if (data.find('[') != std::string::npos) return data;
  if (data.find('(') != std::string::npos) {
    std::string out = data;
    for (char& c : out) c = c == '(' ? '[' : c == ')' ? ']' : c;
    return out;
  }
  // The AI's own length and its data's fixed length (0: variable), told from its first two digits.
  auto ai_length = [](int two) {
    return two == 23 || (two >= 24 && two <= 25) || (two >= 40 && two <= 42) ? 3
           : (two >= 31 && two <= 36) || (two >= 70 && two <= 89)            ? 4
                                                                             : 2;
  };
  auto fixed_data = [](int two) {
    return two == 0                 ? 18
           : two >= 1 && two <= 3   ? 14
           : two == 4               ? 16
           : two >= 11 && two <= 19 ? 6
           : two == 20              ? 2
           : two >= 31 && two <= 36 ? 6
           : two == 41              ? 13
                                    : 0;
  };
  std::string raw;  // FNC1 as GS
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '{' && i + 1 < data.size()) {
      if (data[i + 1] == '1') raw += '\x1D';
      if (data[i + 1] == '{') raw += '{';
      ++i;  // the code set selections carry no data
      continue;
    }
    raw += data[i];
  }
  std::string out;
  std::size_t at = 0;
  while (at < raw.size()) {
    if (raw[at] == '\x1D') {
      ++at;
      continue;
    }
    if (at + 2 > raw.size()) return {};
    const int two = (raw[at] - '0') * 10 + (raw[at + 1] - '0');
    const std::size_t ai = static_cast<std::size_t>(ai_length(two));
    if (at + ai > raw.size()) return {};
    out += "[" + raw.substr(at, ai) + "]";
    at += ai;
    const int fixed = fixed_data(two);
    const std::size_t end =
        fixed ? std::min(raw.size(), at + static_cast<std::size_t>(fixed)) : std::min(raw.size(), raw.find('\x1D', at));
    out += raw.substr(at, end - at);
    at = end;
  }
  return out;
}

// EAN and UPC take their data with or without the check digit: told by the count of digits (without: 0
// when zint tells the lengths without it apart itself).
struct Lengths {
  std::size_t without, with;
  int zint_with;
};

struct Type {
  int m_short, m_long;
  int zint;
  const char* name;
  Lengths digits;  // for EAN and UPC; zeros for the others
  bool gs1 = false;
};

constexpr Type types[] = {
    {0, 65, BARCODE_UPCA, "UPC-A", {11, 12, BARCODE_UPCA_CHK}},
    {1, 66, BARCODE_UPCE, "UPC-E", {0, 8, BARCODE_UPCE_CHK}},  // 6 or 7 digits without
    {2, 67, BARCODE_EANX, "JAN13/EAN13", {12, 13, BARCODE_EANX_CHK}},
    {3, 68, BARCODE_EANX, "JAN8/EAN8", {7, 8, BARCODE_EANX_CHK}},
    {4, 69, BARCODE_CODE39, "CODE39", {}},
    {5, 70, BARCODE_C25INTER, "ITF", {}},
    {6, 71, BARCODE_CODABAR, "CODABAR", {}},
    {-1, 72, BARCODE_CODE93, "CODE93", {}},
    {-1, 73, BARCODE_CODE128, "CODE128", {}},
    {-1, 74, BARCODE_GS1_128, "GS1-128", {}, true},
    {-1, 75, BARCODE_DBAR_OMN, "GS1 DataBar Omnidirectional", {}},
    {-1, 76, BARCODE_DBAR_OMN, "GS1 DataBar Truncated", {}},
    {-1, 77, BARCODE_DBAR_LTD, "GS1 DataBar Limited", {}},
    {-1, 78, BARCODE_DBAR_EXP, "GS1 DataBar Expanded", {}, true},
};

const Type* find_type(int m) {
  for (const Type& t : types)
    if (t.m_short == m || t.m_long == m) return &t;
  return nullptr;
}

// DataBar Omnidirectional, Truncated and Limited carry one GTIN: 13 digits, or 14 with its check digit,
// with or without its AI; zint takes the 13.
std::string gtin13(const std::string& data) {
  std::string digits;
  for (const char c : data)
    if (c >= '0' && c <= '9') digits += c;
  if ((data.rfind("(01)", 0) == 0 || data.rfind("[01]", 0) == 0) && digits.size() >= 2) digits.erase(0, 2);
  if (digits.size() == 14) digits.pop_back();
  return digits.size() <= 13 ? digits : std::string{};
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
  int zint = t->zint;
  if (zint == BARCODE_CODE128) data = code128_text(raw);
  if (zint == BARCODE_CODE39 && data.size() >= 2 && data.front() == '*' && data.back() == '*')
    data = data.substr(1, data.size() - 2);
  if (t->digits.with > 0) {
    if (data.size() == t->digits.with)
      zint = t->digits.zint_with;  // the check digit is given: zint checks it
    else if (t->digits.without > 0 && data.size() != t->digits.without)
      return out;
  }
  if (t->m_long >= 75 && t->m_long <= 77) data = gtin13(data);
  if (t->gs1) data = gs1_bracketed(data);
  if (data.empty()) return out;
  Symbol s = encode(zint, data, -1, 0, 0, t->gs1 ? GS1_MODE : DATA_MODE);
  if (!s) return out;
  out.bars = Bitmap(s->width * module_width, height);
  for (int column = 0; column < s->width; ++column)
    if (module_set(s.get(), 0, column))
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < module_width; ++x) out.bars.at(column * module_width + x, y) = 1;
  out.text = reinterpret_cast<const char*>(s->text);
  if (zint == BARCODE_CODE128 || zint == BARCODE_CODE93) out.text = data;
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

Bitmap draw_qr(const std::string& data, int module_size, int level, int version) {
  if (data.empty() || module_size <= 0) return {};
  Symbol s = encode(BARCODE_QRCODE, data, level, version >= 1 && version <= 40 ? version : 0);
  if (!s && version != 0) s = encode(BARCODE_QRCODE, data, level);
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

namespace ravo::vprinter {

Bitmap draw_data_matrix(const std::string& data, int module_size) {
  if (data.empty() || module_size <= 0) return {};
  Symbol s = encode(BARCODE_DATAMATRIX, data);
  return s ? matrix(s.get(), module_size, module_size) : Bitmap{};
}

}  // namespace ravo::vprinter
