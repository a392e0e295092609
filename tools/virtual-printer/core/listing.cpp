/*
 * Turns decoded commands into compact entries, and entries into one line of text each. make_entry
 * copies just the first bytes, so an entry outlives the buffer its command pointed into.
 * format_entry builds the line from those bytes, the completion and the note, and from the text
 * and tables when a printer has filled them in. list_commands runs a parser of its own without a
 * printer, so its print data keeps code_table at -1 and is shown byte by byte.
 */
#include "listing.h"

#include <algorithm>
#include <cstdio>

#include "code_pages.h"
#include "parser.h"

namespace ravo::vprinter {

namespace {

constexpr std::size_t head_bytes = 12;

// "Café €3.50" (page 19): the characters printed, and what they were read in.
std::string quoted_text(const ListingEntry& e) {
  std::string out = "\"";
  for (const char c : e.text) {
    // Quotes and backslashes are escaped so that the closing quote stays unambiguous.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += e.text_cut ? "...\" (" : "\" (";
  if (e.double_byte) {
    out += "GB18030";
  } else {
    out += "page " + std::to_string(e.code_table);
    if (!has_table(e.code_table)) out += ", not held: read as page 0";
  }
  if (e.international != 0) out += ", set " + std::to_string(e.international);
  return out + ")";
}

}  // namespace

ListingEntry make_entry(const Command& c) {
  ListingEntry e;
  e.offset = c.offset;
  // Print data keeps up to 64 bytes because they may later be shown as characters; other commands
  // keep 12.
  const std::size_t keep =
      c.id == CommandId::text ? std::min<std::size_t>(c.bytes.size(), 64) : std::min(c.bytes.size(), head_bytes);
  e.head.assign(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(keep));
  // An oversized command carries only the bytes gathered before the rest was skipped, so its
  // declared length is the true one.
  e.length = c.completion == Completion::oversized ? c.declared_length : c.bytes.size();
  e.id = c.id;
  e.completion = c.completion;
  return e;
}

std::string format_entry(const ListingEntry& e) {
  std::string bytes;
  char cell[8];
  // Print data shows 8 bytes in hex, since its meaning column repeats it as characters.
  const std::size_t shown = std::min(e.head.size(), e.id == CommandId::text ? std::size_t{8} : head_bytes);
  for (std::size_t i = 0; i < shown; ++i) {
    std::snprintf(cell, sizeof cell, "%02X ", e.head[i]);
    bytes += cell;
  }
  if (e.length > shown) bytes += "...";
  std::string meaning(vprinter::meaning(e.id));
  if (e.id == CommandId::text && e.code_table >= 0) {
    meaning = quoted_text(e);
  } else if (e.id == CommandId::text) {
    meaning.assign(1, '"');
    for (const std::uint8_t c : e.head) meaning += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
    meaning += e.length > e.head.size() ? "...\"" : "\"";
  }
  switch (e.completion) {
    case Completion::complete:
      break;
    case Completion::truncated:
      meaning += " [truncated: the stream ended]";
      break;
    case Completion::oversized:
      meaning += " [too long, skipped]";
      break;
    case Completion::malformed:
      meaning += " [malformed, skipped]";
      break;
  }
  if (!e.note.empty()) meaning += " -- " + e.note;
  char line[1024];
  // snprintf cuts the line at 1023 characters, so a long note is shortened. The mnemonic is passed
  // with its size, which spares it from needing a terminating null.
  std::snprintf(line, sizeof line, "%08llX  %6llu  %-40s %-24.*s %s", static_cast<unsigned long long>(e.offset),
                static_cast<unsigned long long>(e.length), bytes.c_str(), static_cast<int>(mnemonic(e.id).size()),
                mnemonic(e.id).data(), meaning.c_str());
  return line;
}

std::string format_listing(const std::vector<ListingEntry>& entries) {
  std::string out;
  for (const ListingEntry& e : entries) out += format_entry(e) + "\n";
  return out;
}

std::vector<ListingEntry> list_commands(std::span<const std::uint8_t> bytes) {
  std::vector<ListingEntry> entries;
  Parser parser([&](const Command& c) { entries.push_back(make_entry(c)); });
  parser.feed(bytes);
  // Without this a command cut short by the end of the bytes would get no entry.
  parser.finish();
  return entries;
}

std::string listing(std::span<const std::uint8_t> bytes) { return format_listing(list_commands(bytes)); }

}  // namespace ravo::vprinter
