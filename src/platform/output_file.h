#pragma once
// A plain file as a printer that only takes bytes: for spooling and tests.

#include "platform/platform.h"

namespace ravo::platform {

// Opens the file (a UTF-8 path) for writing, created or truncated, as a device that write() and close()
// accept; nullptr (with the system's error remembered) when it cannot be opened.
Handle open_output_file(const char* path);

}  // namespace ravo::platform
