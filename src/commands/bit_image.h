#pragma once
// Column bit images whose data the caller has prepared.

#include "commands/pieces.h"
#include "commands/script.h"

namespace ravo::commands {

// ESC * m nL nH d1 ... dk: select bit-image mode. k = nL + 256 nH for the 8-dot modes m = 0 and 1, three
// times that for the 24-dot modes 32 and 33; the k bytes at image_data go out as given, in one write with
// the head. Another m gives -1; nL or nH outside 0..255 (the length would not match its bytes) or null
// data give 0; nothing is sent then.
Script<OnePiece> selectBmpModel(int m, int nL, int nH, const char* image_data);

}  // namespace ravo::commands
