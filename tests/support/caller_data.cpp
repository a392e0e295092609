/*
 * Builds buffers and expected byte strings for test rows. The char pointers handed out belong to
 * one list that only grows, so callers may write through them but must not free them.
 */
#include "caller_data.h"

#include <deque>
#include <vector>

#include "hex.h"

namespace ravo::testing {

namespace {

std::deque<std::vector<char>>& kept() {
  static std::deque<std::vector<char>> buffers;
  return buffers;
}

char* keep(std::vector<char> bytes) {
  bytes.reserve(bytes.size() + 1);  // never an empty vector's null data()
  kept().push_back(std::move(bytes));
  return kept().back().data();
}

}  // namespace

char* data_of(const std::string& hex_text) {
  const ByteVector bytes = hex(hex_text);
  return keep(std::vector<char>(bytes.begin(), bytes.end()));
}

char* text_of(const std::string& text) {
  std::vector<char> bytes(text.begin(), text.end());
  bytes.push_back('\0');
  return keep(std::move(bytes));
}

std::string repeated(const std::string& hex_byte, int times) {
  std::string text;
  // The space goes before each byte but the first; a count of zero or less gives an empty string.
  for (int i = 0; i < times; ++i) text += (i ? " " : "") + hex_byte;
  return text;
}

std::string hex_of_text(const std::string& text) { return to_hex(ByteVector(text.begin(), text.end())); }

std::string joined(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& part : parts) {
    // Skipped before the separator is added: "0C", "", "FF" gives "0C FF".
    if (part.empty()) continue;
    if (!text.empty()) text += ' ';
    text += part;
  }
  return text;
}

}  // namespace ravo::testing
