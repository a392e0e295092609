/*
 * Encodes text for a printer by asking iconv about one character at a time. encode() splits the
 * UTF-8 into code points and passes each but LF to add(), which looks for a single-byte page and
 * then, if the profile allows, GB18030. page_ and chinese_ mirror the printer's state, so switch
 * commands are written just when it changes, and both last from one encode() to the next.
 */
#include "iconv_reference.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>

namespace ravo::testing {

namespace {

// The glibc converters under their IBM/ISO names, spelt apart from the generator's on purpose.
const std::map<unsigned, const char*> page_names = {
    {0, "IBM437"},        {2, "IBM850"},        {3, "IBM860"},        {4, "IBM863"},        {5, "IBM865"},
    {13, "IBM857"},       {14, "CP737"},        {15, "ISO_8859-7"},   {16, "WINDOWS-1252"}, {17, "IBM866"},
    {18, "IBM852"},       {19, "IBM858"},       {33, "IBM775"},       {34, "IBM855"},       {35, "IBM861"},
    {36, "IBM862"},       {37, "IBM864"},       {38, "IBM869"},       {39, "ISO_8859-2"},   {40, "ISO_8859-15"},
    {45, "WINDOWS-1250"}, {46, "WINDOWS-1251"}, {47, "WINDOWS-1253"}, {48, "WINDOWS-1254"}, {49, "WINDOWS-1255"},
    {50, "WINDOWS-1256"}, {51, "WINDOWS-1257"}, {52, "WINDOWS-1258"},
};

std::string convert(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("no iconv converter ") + to);
  // Four bytes out for each byte in covers ASCII widened to UTF-32, and 16 more leave room for
  // what the flush writes.
  std::string out(in.size() * 4 + 16, '\0');
  char* in_ptr = const_cast<char*>(in.data());
  std::size_t in_left = in.size();
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  // The second call flushes the converter, which may hold back a letter in case a combining mark
  // follows; without it that letter would be lost.
  bool ok = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1) && in_left == 0 &&
            iconv(cd, nullptr, nullptr, &out_ptr, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok) return {};
  out.resize(out.size() - out_left);
  return out;
}

bool is_control(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// C0, DEL and C1 characters are commands or nothing to a printer, never text.
bool is_control_character(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

}  // namespace

// at() throws std::out_of_range for a number that is not in the table.
const char* iconv_page_name(unsigned number) { return page_names.at(number); }

std::string iconv_character(const char* charset, char32_t cp) {
  std::string utf32(4, '\0');
  for (int i = 0; i < 4; ++i) utf32[i] = static_cast<char>(cp >> (8 * i) & 0xFF);
  return convert(charset, "UTF-32LE", utf32);
}

std::u32string iconv_utf32(std::string_view utf8) {
  const std::string wide = convert("UTF-32LE", "UTF-8", std::string(utf8));
  std::u32string text(wide.size() / 4, U'\0');
  // Copies UTF-32LE bytes straight into char32_t, which relies on a little-endian host.
  std::memcpy(text.data(), wide.data(), wide.size());
  return text;
}

std::u32string iconv_byte(const char* charset, unsigned char byte) {
  const std::string wide = convert("UTF-32LE", charset, std::string(1, static_cast<char>(byte)));
  std::u32string text(wide.size() / 4, U'\0');
  std::memcpy(text.data(), wide.data(), wide.size());
  return text;
}

// Returning false leaves both out and the state untouched, so the caller can try a substitute.
bool IconvReference::add(char32_t cp, std::vector<unsigned char>& out) {
  auto single = [cp](unsigned page) {
    const std::string byte = iconv_character(iconv_page_name(page), cp);
    // The mask keeps a byte such as 0x82 from turning negative where char is signed, so that a
    // negative result means refusal alone.
    return byte.size() == 1 && !is_control(static_cast<unsigned char>(byte[0])) ? static_cast<int>(byte[0] & 0xFF) : -1;
  };
  if (is_control_character(cp)) return false;
  if (chinese_ && cp >= 0x20 && cp < 0x7F) {
    out.push_back(static_cast<unsigned char>(cp));
    return true;
  }
  // The current page is tried before the profile's list: after € has selected page 16, é goes out
  // there as E9 although page 0 holds it too.
  int byte = single(page_);
  unsigned page = page_;
  for (std::size_t i = 0; byte < 0 && i < profile_.code_pages.size(); ++i) {
    page = profile_.code_pages[i];
    byte = single(page);
  }
  if (byte >= 0) {
    if (chinese_) out.insert(out.end(), {0x1C, 0x2E});
    chinese_ = false;
    // The page outlasts Chinese mode: in €中€ the second € needs 1C 2E to leave that mode but no
    // new 1B 74.
    if (page != page_) out.insert(out.end(), {0x1B, 0x74, static_cast<unsigned char>(page)});
    page_ = page;
    out.push_back(static_cast<unsigned char>(byte));
    return true;
  }
  if (!profile_.gb18030) return false;
  const std::string code = iconv_character("GB18030", cp);
  if (code.empty()) return false;
  if (!chinese_) out.insert(out.end(), {0x1C, 0x26});
  chinese_ = true;
  out.insert(out.end(), code.begin(), code.end());
  return true;
}

ReferenceText IconvReference::encode(std::string_view utf8) {
  ReferenceText result;
  for (char32_t cp : iconv_utf32(utf8)) {
    // LF is handled here because add() refuses control characters; it changes neither page nor
    // mode.
    if (cp == U'\n') {
      result.bytes.push_back(0x0A);
    } else if (!add(cp, result.bytes)) {
      ++result.replaced;
      // The substitute goes through add() too, so in Chinese mode it is sent without leaving that
      // mode.
      if (!add(U'?', result.bytes)) result.bytes.push_back('?');
    }
  }
  return result;
}

}  // namespace ravo::testing
