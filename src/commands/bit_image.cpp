#include "commands/bit_image.h"

#include "commands/bytes.h"
#include "commands/pieces.h"

namespace ravo::commands {

namespace {

// Data bytes per column, by mode; 0 for a mode the command does not have.
int bytes_per_column(int m) {
  switch (m) {
    case 0:  // 8-dot single density
    case 1:  // 8-dot double density
      return 1;
    case 32:  // 24-dot single density
    case 33:  // 24-dot double density
      return 3;
    default:
      return 0;
  }
}

constexpr int head = 5;
// With both length bytes in 0..255 the longest image fits the longest command.
static_assert(3 * (255 + 256 * 255) <= longest_command - head);

}  // namespace

Script<OnePiece> selectBmpModel(int m, int nL, int nH, const char* image_data) {
  const int per_column = bytes_per_column(m);  // the whole int: 256 is no 8-dot mode
  if (per_column == 0) return Script<OnePiece>::refuse(-1);
  if (nL < 0 || nL > 255 || nH < 0 || nH > 255 || image_data == nullptr) return Script<OnePiece>::refuse(0);
  const int columns = nL + 256 * nH;
  return head_and_data({0x1B, 0x2A, low_byte(m), low_byte(nL), low_byte(nH)}, image_data,
                       static_cast<std::size_t>(per_column * columns));
}

}  // namespace ravo::commands
