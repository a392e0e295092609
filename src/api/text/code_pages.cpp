/*
 * Searches the constant tables from front to back for pages and profiles, returning pointers into
 * them that nobody frees. GB18030 codes come from a direct index or a binary search over runs,
 * with four_bytes spelling out the longer codes.
 */
#include "api/text/code_pages.h"

#include <algorithm>
#include <cstring>

namespace ravo::text {

const CodePage* find_code_page(unsigned number) {
  const auto* end = code_pages + code_page_count;
  const auto* found = std::find_if(code_pages, end, [number](const CodePage& page) { return page.number == number; });
  return found == end ? nullptr : found;
}

const Profile* find_profile(std::string_view name) {
  const auto* end = profiles + profile_count;
  // Compares the whole name, case included.
  const auto* found = std::find_if(profiles, end, [name](const Profile& profile) { return name == profile.name; });
  return found == end ? nullptr : found;
}

namespace {

// Characters beyond the BMP are one run of four-byte codes from 90 30 81 30 (linear index 189000).
constexpr long supplementary_first_linear = 189000;

// Peels off mixed-radix digits, last byte first: 189000 leaves 0, 0, 0 and 15, giving 90 30 81 30.
std::size_t four_bytes(long linear, unsigned char* out) {
  out[3] = static_cast<unsigned char>(0x30 + linear % 10);
  linear /= 10;
  out[2] = static_cast<unsigned char>(0x81 + linear % 126);
  linear /= 126;
  out[1] = static_cast<unsigned char>(0x30 + linear % 10);
  out[0] = static_cast<unsigned char>(0x81 + linear / 10);
  return 4;
}

}  // namespace

std::size_t gb18030_code(char32_t cp, unsigned char* out) {
  if (cp >= 0x10000) {
    return cp <= 0x10FFFF ? four_bytes(supplementary_first_linear + static_cast<long>(cp - 0x10000), out) : 0;
  }
  // The check above keeps cp inside the 0x10000 entries.
  if (const unsigned short two = gb18030_two_byte[cp]; two != 0) {
    out[0] = static_cast<unsigned char>(two >> 8);
    out[1] = static_cast<unsigned char>(two & 0xFF);
    return 2;
  }
  const auto* end = gb18030_four_byte_runs + gb18030_four_byte_run_count;
  const auto* run =
      std::upper_bound(gb18030_four_byte_runs, end, cp, [](char32_t c, const Gb18030Run& r) { return c < r.first; });
  // Needs runs sorted by first. Stepping back gives the last run starting at or before cp; cp may
  // still lie in the gap after it.
  if (run == gb18030_four_byte_runs || cp > (--run)->last) return 0;
  return four_bytes(static_cast<long>(cp) + run->delta, out);
}

}  // namespace ravo::text
