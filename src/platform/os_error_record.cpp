// The per-thread record of the last failing platform call; what the system calls the error lives in
// linux/ and win32/.

#include "platform/os_error.h"

namespace ravo::platform {

namespace {

thread_local int recorded = 0;

}  // namespace

void remember_os_error(int code) noexcept { recorded = code; }
void forget_os_error() noexcept { recorded = 0; }
int last_os_error() noexcept { return recorded; }

}  // namespace ravo::platform
