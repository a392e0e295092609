/*
 * Collects each printed character twice, under separate limits: in the run, which take_run
 * empties, and in the job's text, where line_end moves the current line to the finished ones.
 * Reaching one limit sets its own flag and leaves the other store filling.
 */
#include "printed_text.h"

#include "base/utf8.h"

namespace ravo::vprinter {

void append_utf8(std::string& out, char32_t c) { base::append_utf8(out, c); }

void PrintedText::character(char32_t c) {
  if (run_characters_ < max_run_characters) {
    append_utf8(run_, c);
    ++run_characters_;
  } else {
    run_cut_ = true;
  }
  // Checked before appending, so the last character may pass the limit by a few bytes.
  if (lines_.size() + line_.size() < max_job_bytes)
    append_utf8(line_, c);
  else
    job_cut_ = true;
}

void PrintedText::line_end() {
  if (lines_.size() + line_.size() < max_job_bytes) {
    lines_ += line_;
    lines_ += '\n';
  } else {
    job_cut_ = true;
  }
  // Emptied even when the line was not kept.
  line_.clear();
}

std::string PrintedText::take_run(bool& cut) {
  cut = run_cut_;
  std::string run;
  run.swap(run_);
  run_characters_ = 0;
  run_cut_ = false;
  return run;
}

std::string PrintedText::job_text() const {
  std::string text = lines_ + line_;
  if (job_cut_) text += "\n[the rest of the job's text is not kept]\n";
  return text;
}

void PrintedText::start_job() {
  run_.clear();
  run_characters_ = 0;
  run_cut_ = false;
  lines_.clear();
  line_.clear();
  job_cut_ = false;
}

}  // namespace ravo::vprinter
