/*
 * Turns a byte stream into readable text in one pass from front to back. At each position the
 * table of known commands is tried first, then a run of printable ASCII, and a byte that fits
 * neither gets a line of its own. Every branch moves the position forward, so the loop ends and
 * each input byte is shown once, in order. An empty stream gives an empty string.
 */
#include "escpos_listing.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace ravo::demo {

namespace {

struct Known {
  unsigned char head[2];
  // Bytes of head to compare: LF and CR use one, and their zero second byte is ignored.
  int head_length;
  // Parameter bytes after the head, shown with it whatever their values.
  int arguments;
  const char* name;
};

// The commands the library sends so far, as the printer's documentation names them.
constexpr Known known[] = {
    {{0x1B, 0x40}, 2, 0, "ESC @      initialise the printer"},
    {{0x0A}, 1, 0, "LF         print and feed one line"},
    {{0x0D}, 1, 0, "CR         carriage return"},
    {{0x1B, 0x4D}, 2, 1, "ESC M n    select character font"},
    {{0x1D, 0x21}, 2, 1, "GS ! n     select character size"},
    {{0x1B, 0x45}, 2, 1, "ESC E n    emphasized mode"},
    {{0x1B, 0x2D}, 2, 1, "ESC - n    underline mode"},
    {{0x1B, 0x47}, 2, 1, "ESC G n    double-strike mode"},
    {{0x1D, 0x42}, 2, 1, "GS B n     white/black reverse printing"},
    {{0x1B, 0x56}, 2, 1, "ESC V n    90-degree rotation"},
    {{0x1B, 0x7B}, 2, 1, "ESC { n    upside-down printing"},
    {{0x1B, 0x74}, 2, 1, "ESC t n    character code table"},
    {{0x1B, 0x52}, 2, 1, "ESC R n    international character set"},
    {{0x1C, 0x26}, 2, 0, "FS &       Kanji character mode"},
    {{0x1C, 0x2E}, 2, 0, "FS .       cancel Kanji character mode"},
    {{0x1C, 0x57}, 2, 1, "FS W n     quadruple-size Kanji"},
    {{0x1C, 0x2D}, 2, 1, "FS - n     Kanji underline"},
    {{0x1C, 0x21}, 2, 1, "FS ! n     Kanji print modes"},
    {{0x1C, 0x53}, 2, 2, "FS S n1 n2 Kanji left and right spacing"},
    {{0x1B, 0x20}, 2, 1, "ESC SP n   right-side character spacing"},
    {{0x1B, 0x21}, 2, 1, "ESC ! n    select print modes"},
};

const Known* match(const std::vector<unsigned char>& bytes, std::size_t at) {
  for (const Known& k : known) {
    const std::size_t need = static_cast<std::size_t>(k.head_length + k.arguments);
    // The length test comes first so that memcmp stays inside the vector. A command cut short at
    // the end doesn't match: a final 1B 45 is listed as an unknown 1B, then as text "E".
    if (at + need <= bytes.size() && std::memcmp(&bytes[at], k.head, static_cast<std::size_t>(k.head_length)) == 0)
      return &k;
  }
  return nullptr;
}

std::string hex_of(const std::vector<unsigned char>& bytes, std::size_t from, std::size_t to) {
  std::string text;
  // Two digits, a space and the terminating null.
  char byte[4];
  for (std::size_t i = from; i < to; ++i) {
    std::snprintf(byte, sizeof byte, "%02X ", bytes[i]);
    text += byte;
  }
  return text;
}

std::string line(const std::string& hex, const std::string& meaning) {
  char text[512];
  // Eight bytes at three characters each fill the 24 columns, so the meanings line up.
  std::snprintf(text, sizeof text, "  %-24s %s\n", hex.c_str(), meaning.c_str());
  return text;
}

}  // namespace

std::string listing(const std::vector<unsigned char>& bytes) {
  std::string out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (const Known* k = match(bytes, at)) {
      const std::size_t end = at + static_cast<std::size_t>(k->head_length + k->arguments);
      out += line(hex_of(bytes, at, end), k->name);
      at = end;
      continue;
    }
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] < 0x7F && !match(bytes, end)) ++end;
    // Nothing printable here: one byte is consumed, and matching resumes at the next.
    if (end == at) {
      out += line(hex_of(bytes, at, at + 1), "(not a command the library sends)");
      ++at;
      continue;
    }
    // Long runs of text are shown eight bytes to a line.
    for (std::size_t from = at; from < end; from += 8) {
      // A run of 20 bytes gives lines of 8, 8 and 4.
      const std::size_t to = from + 8 < end ? from + 8 : end;
      out +=
          line(hex_of(bytes, from, to),
               "text \"" + std::string(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to)) +
                   "\"");
    }
    at = end;
  }
  return out;
}

}  // namespace ravo::demo
