#pragma once
// DownLogo: the picture stored in the printer as NV bit image 1 with FS q 1, in one write. Made as a
// producer of the command table, so every family has its member.

#include "commands/script.h"
#include "platform/picture_decoder.h"

namespace ravo::image {

// FS q 1 xL xH yL yH, the columns and three closing zeros for a picture already decoded; refused with 0
// when Wr / 8 or Hr / 8 passes 65535 or without memory.
commands::Script<> down_logo_command(const platform::Picture& picture);

}  // namespace ravo::image

namespace ravo::commands {

// The path is used as the caller gave it. 1 when the writer reports bytes written; 0 when nothing is at
// the path, the file is not a picture the library reads, the picture does not fit the command, there is
// no memory for the command, or the writer gives 0 or a negative result. Nothing is sent when refused.
commands::Script<> DownLogo(const char* path);

}  // namespace ravo::commands
