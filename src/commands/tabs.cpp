/*
 * Bounds a caller's tab list, then has head_and_data frame it as one write.
 */
#include "commands/tabs.h"

#include "commands/pieces.h"

namespace ravo::commands {

Script<OnePiece> setHorizontalmovementPosition(const char* tabs, int count) {
  constexpr int framing = 3;  // ESC D and the closing NUL
  // A null list with count 0 passes and sends just 1B 44 00.
  if (count < 0 || count > longest_command - framing || (tabs == nullptr && count > 0)) {
    return Script<OnePiece>::refuse(0);
  }
  return head_and_data({0x1B, 0x44}, tabs, static_cast<std::size_t>(count), {0x00});
}

}  // namespace ravo::commands
