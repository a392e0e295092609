#pragma once
// User-defined characters: the definition carries the caller's character shapes.

#include "commands/pieces.h"
#include "commands/script.h"

namespace ravo::commands {

// ESC & 3 c1 c2 [x d1 ... d(3x)] ...: define user-defined characters c1 to c2, 24 dots high. character_data is
// sent as given (for each character its width x and then 3x column bytes), in one write with the head.
// Refused with 0 for a length below 0 or above 204,795, or null data with a positive length.
Script<OnePiece> defineuserDefinedCharacters(int c1, int c2, const char* character_data, int length);

}  // namespace ravo::commands
