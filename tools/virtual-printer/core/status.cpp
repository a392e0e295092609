/*
 * Translates the printer's condition bits to and from words, and into the bytes that answer status
 * requests. The functions keep no state; those about conditions take the bits as an argument. A
 * request number they do not know gives an empty vector, which Printer::reply does not send.
 */
#include "status.h"

#include <algorithm>
#include <sstream>

namespace ravo::vprinter {

namespace {

struct Name {
  const char* text;
  std::uint32_t condition;
};
// Both directions use this table, so the words stay the same, and its order is the order of the
// words in conditions_text().
constexpr Name names[] = {{"cover-open", cover_open},
                          {"paper-near-end", paper_near_end},
                          {"paper-out", paper_out},
                          {"drawer-open", drawer_open},
                          {"error", error}};

// Paper near its end and an open drawer leave the printer online.
bool offline(std::uint32_t c) { return (c & (cover_open | paper_out | error)) != 0; }

}  // namespace

// An empty text or "online" gives 0, and "cover-open,paper-out" gives 1 | 4 = 5. One unknown word
// fails the whole text, and spaces are not trimmed, so " error" is unknown.
std::optional<std::uint32_t> parse_conditions(const std::string& text) {
  std::uint32_t result = 0;
  std::stringstream in(text);
  std::string word;
  while (std::getline(in, word, ',')) {
    if (word == "online" || word.empty()) continue;
    bool found = false;
    for (const Name& n : names)
      if (word == n.text) {
        result |= n.condition;
        found = true;
      }
    if (!found) return std::nullopt;
  }
  return result;
}

std::string conditions_text(std::uint32_t c) {
  std::string out;
  for (const Name& n : names)
    if (c & n.condition) out += (out.empty() ? "" : ",") + std::string(n.text);
  return out.empty() ? "online" : out;
}

// With the paper out, n = 1 gives 0x12 | 0x08 = 0x1A and n = 4 gives 0x12 | 0x0C | 0x60 = 0x7E.
std::vector<std::uint8_t> realtime_status(std::uint32_t c, int n) {
  std::uint8_t b = 0x12;  // bits 1 and 4 are always set
  switch (n) {
    case 1:  // printer status
      if (c & drawer_open) b |= 0x04;
      if (offline(c)) b |= 0x08;
      break;
    case 2:  // offline cause
      if (c & cover_open) b |= 0x04;
      if (c & paper_out) b |= 0x20;
      if (c & (paper_out | cover_open | error)) b |= 0x40;
      break;
    case 3:                      // error cause
      if (c & error) b |= 0x08;  // autocutter error, recoverable
      break;
    case 4:  // roll paper sensor
      if (c & (paper_near_end | paper_out)) b |= 0x0C;
      if (c & paper_out) b |= 0x60;
      break;
    default:
      return {};
  }
  return {b};
}

// The number is accepted as a value or as its ASCII digit, 49 being '1'. Paper out also sets the
// near-end bits, giving 0x0F.
std::vector<std::uint8_t> transmit_status(std::uint32_t c, int n) {
  switch (n) {
    case 1:
    case 49: {  // paper sensor status
      std::uint8_t b = 0;
      if (c & (paper_near_end | paper_out)) b |= 0x03;
      if (c & paper_out) b |= 0x0C;
      return {b};
    }
    case 2:
    case 50:  // drawer kick-out connector status
      return {static_cast<std::uint8_t>((c & drawer_open) ? 0x01 : 0x00)};
    default:
      return {};
  }
}

// An open cover also counts as offline, so the first byte becomes 0x10 | 0x08 | 0x20 = 0x38.
std::vector<std::uint8_t> automatic_status(std::uint32_t c) {
  std::uint8_t b1 = 0x10, b2 = 0x00, b3 = 0x00, b4 = 0x00;
  if (c & drawer_open) b1 |= 0x04;
  if (offline(c)) b1 |= 0x08;
  if (c & cover_open) b1 |= 0x20;
  if (c & error) b2 |= 0x08;
  if (c & (paper_near_end | paper_out)) b3 |= 0x03;
  if (c & paper_out) b3 |= 0x0C;
  return {b1, b2, b3, b4};
}

std::vector<std::uint8_t> printer_id(int n) {
  auto text = [](const std::string& s) {
    // The two extra bytes are for the header and the closing NUL, which the zero fill supplies:
    // "1.00" becomes 5F 31 2E 30 30 00.
    std::vector<std::uint8_t> out(s.size() + 2, 0x00);  // header 5F, the text, NUL
    out[0] = 0x5F;
    std::copy(s.begin(), s.end(), out.begin() + 1);
    return out;
  };
  switch (n) {
    case 1:
    case 49:
      return {0x20};  // model
    case 2:
    case 50:
      return {0x02};  // type: auto-cutter fitted
    case 3:
    case 51:
      return {0x10};  // version
    case 65:
      return text("1.00");
    case 66:
      return text("Ravo");
    case 67:
      return text("Virtual Printer");
    case 68:
      return text("000001");
    default:
      return {};
  }
}

}  // namespace ravo::vprinter
