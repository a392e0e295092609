#pragma once
// Tab positions: the one layout command that carries a list from the caller.

#include "commands/pieces.h"
#include "commands/script.h"

namespace ravo::commands {

// ESC D n1 ... nk NUL: set horizontal tab positions. The count bytes at tabs are sent as given, in one
// write with the NUL that ends the list. Refused with 0 for a count below 0 or above 204,797, or a null
// list with a positive count.
Script<OnePiece> setHorizontalmovementPosition(const char* tabs, int count);

}  // namespace ravo::commands
