#pragma once
// A seam for memory running out: a program built with failing_allocator.cpp has the global operator new
// replaced. Armed with n, the n-th allocation on the calling thread fails (operator new throws
// std::bad_alloc, the nothrow form gives null); every allocation of the library's code comes here too.

namespace ravo::testing {

// 0 is disarmed; otherwise the number of allocations still to go before the failing one.
extern thread_local long allocations_to_failure;
// Set when the armed allocation was made to fail.
extern thread_local bool failure_made;

}  // namespace ravo::testing
