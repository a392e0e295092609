#include "code_pages.h"

#include <iconv.h>

#include <array>
#include <map>
#include <mutex>

namespace ravo::vprinter {

namespace {

struct Table {
  int number;
  const char* iconv_name;
};

// ESC t numbers as the printer's command set numbers them.
constexpr Table tables[] = {
    {0, "CP437"},   {2, "CP850"},  {3, "CP860"},  {4, "CP863"},  {5, "CP865"},
    {16, "CP1252"}, {17, "CP866"}, {18, "CP852"}, {19, "CP858"},
};

char32_t convert(iconv_t cd, const char* in, std::size_t in_length) {
  char32_t out = 0xFFFD;
  char* in_ptr = const_cast<char*>(in);
  char* out_ptr = reinterpret_cast<char*>(&out);
  std::size_t out_left = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in_ptr, &in_length, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) return 0xFFFD;
  return out;
}

using Decoded = std::array<char32_t, 256>;

Decoded build(const char* name) {
  Decoded d{};
  iconv_t cd = iconv_open("UTF-32LE", name);
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    d[b] = cd == reinterpret_cast<iconv_t>(-1) ? static_cast<char32_t>(b < 0x80 ? b : 0xFFFD) : convert(cd, &c, 1);
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return d;
}

}  // namespace

const char* code_page_name(int table) {
  for (const Table& t : tables)
    if (t.number == table) return t.iconv_name;
  return "CP437";
}

char32_t decode_single(int table, std::uint8_t byte) {
  static std::mutex mutex;
  static std::map<int, Decoded> decoded;
  if (byte < 0x80) return byte;
  std::lock_guard lock(mutex);
  const char* name = code_page_name(table);
  auto it = decoded.find(table);
  if (it == decoded.end()) it = decoded.emplace(table, build(name)).first;
  return it->second[byte];
}

int gb18030_length(std::span<const std::uint8_t> b) {
  if (b.empty()) return 0;
  if (b[0] < 0x81 || b[0] == 0xFF) return 1;
  if (b.size() < 2) return 0;
  if (b[1] >= 0x30 && b[1] <= 0x39) return b.size() < 4 ? 0 : 4;
  return 2;
}

char32_t decode_gb18030(std::span<const std::uint8_t> b) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  static iconv_t cd = iconv_open("UTF-32LE", "GB18030");
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0xFFFD;
  return convert(cd, reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace ravo::vprinter
