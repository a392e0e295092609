/*
 * Bounds the caller's character shapes, then has head_and_data join them to a five-byte head.
 */
#include "commands/user_characters.h"

#include "commands/bytes.h"
#include "commands/pieces.h"

namespace ravo::commands {

Script<OnePiece> defineuserDefinedCharacters(int c1, int c2, const char* character_data, int length) {
  constexpr int head = 5;
  // The sign test must precede the cast to size_t, where -1 would become a huge length.
  if (length < 0 || length > longest_command - head || (character_data == nullptr && length > 0)) {
    return Script<OnePiece>::refuse(0);
  }
  // y = 3: three bytes per column, characters 24 dots high.
  return head_and_data({0x1B, 0x26, 0x03, low_byte(c1), low_byte(c2)}, character_data,
                       static_cast<std::size_t>(length));
}

}  // namespace ravo::commands
