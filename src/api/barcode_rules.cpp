#include "api/barcode_rules.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "commands/pieces.h"

namespace ravo::api {

namespace {

// What one length byte of GS k m n counts.
constexpr std::size_t longest_data = 255;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view data) { return std::all_of(data.begin(), data.end(), is_digit); }

// The EAN/UPC check digit of the digits before it: weights 3, 1, 3, ... from the rightmost digit leftwards,
// and the digit that brings the sum to a multiple of 10.
char check_digit(std::string_view digits) {
  int sum = 0;
  int weight = 3;
  for (auto c = digits.rbegin(); c != digits.rend(); ++c) {
    sum += (*c - '0') * weight;
    weight = 4 - weight;
  }
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Digits only, `bare` long (the printer computes the check digit) or one longer with the right check digit.
bool check_ean_upc(std::string_view data, std::size_t bare) {
  if (!all_digits(data)) return false;
  if (data.size() == bare) return true;
  return data.size() == bare + 1 && data.back() == check_digit(data.substr(0, bare));
}

bool check_upca(std::string_view data) { return check_ean_upc(data, 11); }
bool check_ean13(std::string_view data) { return check_ean_upc(data, 12); }
bool check_ean8(std::string_view data) { return check_ean_upc(data, 7); }

// The 10 digits after the number system of the UPC-A number a UPC-E body b1...b6 stands for, by its last
// digit: each entry picks body digits (1-6) or a zero (0).
constexpr std::uint8_t upce_expansion[10][10] = {
    {1, 2, 6, 0, 0, 0, 0, 3, 4, 5},  // b6 0-2: manufacturer b1 b2 b6 0 0, item 0 0 b3 b4 b5
    {1, 2, 6, 0, 0, 0, 0, 3, 4, 5}, {1, 2, 6, 0, 0, 0, 0, 3, 4, 5},
    {1, 2, 3, 0, 0, 0, 0, 0, 4, 5},  // b6 3: b1 b2 b3 0 0, 0 0 0 b4 b5
    {1, 2, 3, 4, 0, 0, 0, 0, 0, 5},  // b6 4: b1 b2 b3 b4 0, 0 0 0 0 b5
    {1, 2, 3, 4, 5, 0, 0, 0, 0, 6},  // b6 5-9: b1 ... b5, 0 0 0 0 b6
    {1, 2, 3, 4, 5, 0, 0, 0, 0, 6}, {1, 2, 3, 4, 5, 0, 0, 0, 0, 6},
    {1, 2, 3, 4, 5, 0, 0, 0, 0, 6}, {1, 2, 3, 4, 5, 0, 0, 0, 0, 6},
};

// 6 digits (the body), 7 ('0' and the body) or 8 ('0', the body, the check digit of its UPC-A number).
bool check_upce(std::string_view data) {
  if (!all_digits(data) || data.size() < 6 || data.size() > 8) return false;
  if (data.size() == 6) return true;
  if (data[0] != '0') return false;
  if (data.size() == 7) return true;
  const std::string_view body = data.substr(1, 6);
  std::string upca(1, '0');
  for (const std::uint8_t pick : upce_expansion[body[5] - '0']) upca += pick == 0 ? '0' : body[pick - 1];
  return data[7] == check_digit(upca);
}

bool is_code39(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || std::string_view(" -.$/+%").find(c) != std::string_view::npos;
}

bool check_code39(std::string_view data) {
  if (data.size() >= 2 && data.front() == '*' && data.back() == '*') data = data.substr(1, data.size() - 2);
  return !data.empty() && std::all_of(data.begin(), data.end(), is_code39);
}

bool check_itf(std::string_view data) { return !data.empty() && data.size() % 2 == 0 && all_digits(data); }

bool is_codabar_end(char c) { return (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd'); }
bool is_codabar(char c) { return is_digit(c) || std::string_view("-$:/.+").find(c) != std::string_view::npos; }

bool check_codabar(std::string_view data) {
  return data.size() >= 3 && is_codabar_end(data.front()) && is_codabar_end(data.back()) &&
         std::all_of(data.begin() + 1, data.end() - 1, is_codabar);
}

bool is_seven_bit(char c) { return static_cast<unsigned char>(c) < 0x80; }

bool check_code93(std::string_view data) {
  return !data.empty() && std::all_of(data.begin(), data.end(), is_seven_bit);
}

// CODE128 in the printer's notation, code set first (after any {B put in front), except that a pair of code
// set C is given as its two digits: the printer takes one byte, 0 to 99, for each pair.
bool in_code_set(char set, char c) {
  const auto byte = static_cast<unsigned char>(c);
  return set == 'A' ? byte <= 0x5F : byte >= 0x20 && byte <= 0x7F;  // set A: 00-5F; set B: 20-7F
}

// Checks the data and, when `sent` is given, writes there the bytes the printer is sent.
bool check_code128_given(std::string_view data, std::string* sent = nullptr) {
  if (data.size() < 2 || data[0] != '{' || data[1] < 'A' || data[1] > 'C') return false;
  char set = data[1];
  std::size_t characters = 0;  // characters and functions after the first code set
  std::size_t i = 2;
  std::size_t copied = 0;  // what precedes is in `sent`
  while (i < data.size()) {
    if (data[i] != '{') {
      if (set == 'C') {
        if (i + 1 >= data.size() || !is_digit(data[i]) || !is_digit(data[i + 1])) return false;
        if (sent != nullptr) {
          sent->append(data.substr(copied, i - copied));
          sent->push_back(static_cast<char>((data[i] - '0') * 10 + (data[i + 1] - '0')));
        }
        i += 2;
        copied = i;
      } else {
        if (!in_code_set(set, data[i])) return false;
        ++i;
      }
      ++characters;
      continue;
    }
    if (i + 1 >= data.size()) return false;  // a '{' that begins nothing
    const char special = data[i + 1];
    i += 2;
    if (special >= 'A' && special <= 'C') {
      set = special;  // a code set switch is no character of its own
      continue;
    }
    if (special == '1') {  // FNC1, in every set
    } else if (set == 'C') {
      return false;                                                   // set C has only FNC1 and the switches
    } else if (special == '2' || special == '3' || special == '4') {  // FNC2-4
    } else if (special == 'S') {                                      // shift: the next character is of the other set
      const char other = set == 'A' ? 'B' : 'A';
      if (i >= data.size() || data[i] == '{' || !in_code_set(other, data[i])) return false;
      ++i;
    } else if (special == '{') {  // a '{', which only set B holds
      if (set != 'B') return false;
    } else {
      return false;
    }
    ++characters;
  }
  if (sent != nullptr) sent->append(data.substr(copied));
  return characters > 0;
}

bool starts_with_code_set(std::string_view data) {
  return data.size() >= 2 && data[0] == '{' && data[1] >= 'A' && data[1] <= 'C';
}

// The data as sent, for the symbologies that do not send them as given.
std::string as_given(std::string_view data) { return std::string(data); }

std::string code39_sent(std::string_view data) {
  if (data.front() == '*') data = data.substr(1, data.size() - 2);  // checked: '*' at both ends
  return std::string(data);
}

std::string code128_with_set(std::string_view data) {
  return starts_with_code_set(data) ? std::string(data) : "{B" + std::string(data);
}

bool check_code128(std::string_view data) { return check_code128_given(code128_with_set(data)); }

std::string code128_sent(std::string_view data) {
  std::string sent;
  check_code128_given(code128_with_set(data), &sent);  // checked before
  return sent;
}

struct SymbologyRule {
  std::uint8_t m;                        // GS k m, the form with a length byte
  bool (*check)(std::string_view data);  // the data as the caller gave them
  std::string (*sent)(std::string_view data);
};

// In the order of Symbology.
constexpr SymbologyRule symbology_rules[symbology_count] = {
    {0x41, check_upca, as_given},         // UPC-A
    {0x42, check_upce, as_given},         // UPC-E
    {0x43, check_ean13, as_given},        // EAN-13 (JAN-13)
    {0x44, check_ean8, as_given},         // EAN-8 (JAN-8)
    {0x45, check_code39, code39_sent},    // CODE39
    {0x46, check_itf, as_given},          // ITF (interleaved 2 of 5)
    {0x47, check_codabar, as_given},      // CODABAR (NW-7)
    {0x48, check_code93, as_given},       // CODE93
    {0x49, check_code128, code128_sent},  // CODE128
};

}  // namespace

int append_barcode(int symbology, const char* data, std::vector<std::uint8_t>& out) {
  if (symbology < 0 || symbology >= symbology_count || data == nullptr) return barcode_refused;
  const std::size_t length = commands::text_length(data, longest_data);
  if (length > longest_data) return barcode_refused;
  const SymbologyRule& rule = symbology_rules[symbology];
  const std::string_view given(data, length);
  if (!rule.check(given)) return barcode_refused;
  const std::string sent = rule.sent(given);

  // GS k m n d1...dn, built here rather than by the bare barcode command: the pair 00 of code set C is a NUL
  // byte, where that command's data would end. Refused when n would not hold the length (a CODE128 of 254
  // or 255 bytes with {B in front).
  if (sent.size() > longest_data) return barcode_refused;
  const std::uint8_t head[] = {0x1D, 0x6B, rule.m, static_cast<std::uint8_t>(sent.size())};  // GS k m n
  // The only step that can fail, before any change; growing by half at least keeps many barcodes in one job
  // linear.
  const std::size_t needed = out.size() + sizeof head + sent.size();
  if (needed > out.capacity()) out.reserve(std::max(needed, out.capacity() + out.capacity() / 2));
  out.insert(out.end(), std::begin(head), std::end(head));
  out.insert(out.end(), sent.begin(), sent.end());
  return barcode_appended;
}

}  // namespace ravo::api
