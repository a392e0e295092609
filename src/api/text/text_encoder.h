#pragma once
// UTF-8 text to the bytes a printer of one profile prints, across the calls of one job.
//
// The encoder follows the printer's state: after ESC @ the printer is in code page 0 (PC437) and prints
// single bytes. For each character:
// - '\n' is sent as LF (0A), in either mode.
// - If the current page holds it, its byte is sent.
// - Otherwise, if a page of the profile holds it, ESC t n (1B 74 n) selects the first such page of the
//   profile's list, then its byte is sent.
// - Otherwise, on a GB18030 profile, its GB18030 code (2 or 4 bytes) is sent in Chinese character mode.
// - Otherwise '?' is sent and counted. Other control characters (U+0000-U+001F, U+007F-U+009F) are
//   never passed: they would be commands. They are replaced too.
// Chinese character mode is entered with FS & (1C 26) and left with FS . (1C 2E) only when a character
// needs it: in that mode the printer prints bytes 20-7E as ASCII, so ASCII, '\n' and the '?' of a
// replacement pass without leaving it. Any other character that a single-byte page holds leaves it (FS .,
// then ESC t if needed). The code page does not change while in Chinese character mode.

#include <cstddef>
#include <string_view>
#include <vector>

#include "api/text/code_pages.h"

namespace ravo::text {

class TextEncoder {
 public:
  // Result of encode() for input that is not well-formed UTF-8 (the value of RAVO_ERR_ARGUMENT).
  static constexpr int invalid_utf8 = -1;

  explicit TextEncoder(const Profile& profile);

  // Appends the bytes for utf8 to out and returns how many characters were replaced by '?' (at most
  // INT_MAX). Input that is not well-formed UTF-8 as a whole (overlong forms, surrogates, a sequence cut
  // short, code points beyond U+10FFFF, stray continuation bytes) returns invalid_utf8 and leaves out and
  // the encoder's state as they were; so does an exception (std::bad_alloc), which is passed on. A
  // character cannot be split across two calls.
  int encode(std::string_view utf8, std::vector<unsigned char>& out);

  // The printer received ESC @: code page 0, single-byte mode.
  void reset();

  const Profile& profile() const { return *profile_; }
  unsigned code_page() const { return page_->number; }
  bool chinese_mode() const { return chinese_; }

 private:
  // Appends the bytes of one character (not '\n') at out; returns the end, or null if nothing prints it.
  unsigned char* encode_character(char32_t cp, unsigned char* out);
  void select_page(const CodePage& page);
  void set_chinese(bool on);
  void refresh_direct();

  const Profile* profile_;
  const CodePage* pages_[32];  // the profile's pages, most preferred first
  std::size_t page_count_ = 0;
  const CodePage* page_;  // the printer's current page
  bool chinese_ = false;
  // The byte each ASCII character prints as in the current state, 0 where the slow path decides.
  unsigned char direct_[128];
  bool ascii_as_is_ = false;  // every byte 20-7E prints as itself: the word-at-a-time path applies
};

}  // namespace ravo::text
