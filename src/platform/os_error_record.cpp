// The per-thread record of the last failing platform call; what the system calls the error lives in
// linux/ and win32/.

#include "platform/os_error.h"

namespace ravo::platform {

namespace {

// Initial-exec on ELF: every transfer clears the record, and the general model's lookup of a shared
// library's thread-local variable would cost more than the rest of a small write's own work.
#if defined(__ELF__)
[[gnu::tls_model("initial-exec")]]
#endif
thread_local int recorded = 0;

}  // namespace

void remember_os_error(int code) noexcept { recorded = code; }
void forget_os_error() noexcept { recorded = 0; }
int last_os_error() noexcept { return recorded; }

}  // namespace ravo::platform
