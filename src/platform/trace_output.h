#pragma once
// Where trace lines go besides standard error: a file the user named, and a debugger's channel.

#include <cstdio>

namespace ravo::platform {

// Opens the file for appending, not inherited by programs the process starts. nullptr when it cannot be
// opened, with the system's error remembered (os_error.h).
std::FILE* open_log_file(const char* path) noexcept;

// One line for a debugger attached to the process (OutputDebugStringA); nothing where there is no such
// channel.
void write_debugger_line(const char* line) noexcept;

}  // namespace ravo::platform
