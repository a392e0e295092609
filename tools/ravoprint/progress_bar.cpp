/*
 * Redraws one line on standard error by starting each update with a carriage return. Updates that
 * leave the whole percentage unchanged draw nothing.
 */
#include "progress_bar.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace ravo::cli {

namespace {

constexpr std::size_t smallest_shown = 64 * 1024;
constexpr int bar_width = 40;

}  // namespace

ProgressBar::ProgressBar(std::size_t total) : total_(total), shown_(total > smallest_shown && ::isatty(2)) {}

ProgressBar::~ProgressBar() { end(); }

void ProgressBar::end() {
  // last_percent_ is -1 until the first drawing, so an undrawn bar leaves no blank line.
  if (shown_ && last_percent_ >= 0 && !ended_) std::fputc('\n', stderr);
  ended_ = true;
}

void ProgressBar::update(std::size_t done) {
  if (!shown_) return;
  // A shown bar has a total above 64 KiB, so this never divides by zero.
  const int percent = static_cast<int>(done * 100 / total_);
  if (percent == last_percent_) return;
  last_percent_ = percent;
  const int filled = percent * bar_width / 100;
  const std::string bar = std::string(static_cast<std::size_t>(filled), '#') + std::string(bar_width - filled, ' ');
  std::fprintf(stderr, "\r[%s] %3d%% %zu/%zu bytes", bar.c_str(), percent, done, total_);
  std::fflush(stderr);
}

}  // namespace ravo::cli
