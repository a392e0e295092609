#pragma once
// What the printer printed, as Unicode text: the characters of the current run of print data for the
// listing, and the job's lines for the text file. Bounded, so that an endless stream keeps its memory.

#include <cstddef>
#include <string>

namespace ravo::vprinter {

// Stands for a character that has no Unicode one: a user-defined character, a byte with none in its table.
inline constexpr char32_t no_character = 0xFFFD;

void append_utf8(std::string& out, char32_t c);

class PrintedText {
 public:
  static constexpr std::size_t max_run_characters = 64;
  static constexpr std::size_t max_job_bytes = std::size_t{8} << 20;

  // One character went onto the line.
  void character(char32_t c);
  // The line went out onto the paper (or the page).
  void line_end();

  // The characters since the previous call, at most max_run_characters of them, as UTF-8; cut
  // tells whether more were printed.
  std::string take_run(bool& cut);
  // The job's printed text: its lines, each ended by a newline, then the line not yet printed.
  std::string job_text() const;
  void start_job();

 private:
  std::string run_;
  std::size_t run_characters_ = 0;
  bool run_cut_ = false;
  std::string lines_;
  std::string line_;  // the line being laid out
  bool job_cut_ = false;
};

}  // namespace ravo::vprinter
