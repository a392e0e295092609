#pragma once
// A progress bar on standard error, redrawn in place, for transfers a person waits for.

#include <cstddef>

namespace ravo::cli {

class ProgressBar {
 public:
  // Shown only when standard error is a terminal and the transfer is over 64 KiB.
  explicit ProgressBar(std::size_t total);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void update(std::size_t done);
  // Ends the bar's line, so that what is written next starts on a line of its own.
  void end();
  bool shown() const { return shown_; }

 private:
  std::size_t total_;
  bool shown_;
  int last_percent_ = -1;
  bool ended_ = false;
};

}  // namespace ravo::cli
