#pragma once
// The listing of a stream: every command decoded, with its offset, bytes, name and meaning.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "command.h"

namespace ravo::vprinter {

struct ListingEntry {
  std::uint64_t offset = 0;
  std::vector<std::uint8_t> head;  // the first bytes (all of them for short commands)
  std::uint64_t length = 0;
  CommandId id = CommandId::unknown;
  Completion completion = Completion::complete;
  // Print data as the printer read it: its characters as UTF-8 (at most 64, cut tells whether there were
  // more) and the tables in force. code_table is -1 in a listing made without printing.
  std::string text;
  bool text_cut = false;
  int code_table = -1;
  int international = 0;
  bool double_byte = false;
  std::string note;  // what the printer said of it: the part it did not draw
};

ListingEntry make_entry(const Command& command);
// One line: offset, bytes, mnemonic, meaning (print data is shown as its characters, with the code table
// they were read in: text "Café €3.50" (page 19)).
std::string format_entry(const ListingEntry& entry);
std::string format_listing(const std::vector<ListingEntry>& entries);

// The listing of a whole stream, decoded without printing it (a stream cut short ends in a truncated entry).
std::vector<ListingEntry> list_commands(std::span<const std::uint8_t> bytes);
std::string listing(std::span<const std::uint8_t> bytes);

}  // namespace ravo::vprinter
