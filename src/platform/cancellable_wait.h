#pragma once
// Waiting for a socket to be ready, for at most a time-out, in a way that another thread can end early:
// libravo's transfers wait here so that a cancel from another thread ends them at once.

#include "platform/sockets.h"

namespace ravo::platform {

// A signal one thread raises to end another thread's waits. Opaque: an eventfd on Linux, a manual-reset
// event on Windows. Raised, it stays raised (every later wait ends at once) until it is cleared.
using CancelSignal = void*;

// nullptr when the system cannot make one.
CancelSignal make_cancel_signal();
void free_cancel_signal(CancelSignal signal);
// Safe from any thread, repeatedly.
void raise_cancel(CancelSignal signal);
void clear_cancel(CancelSignal signal);

enum class Readiness { ready, timed_out, cancelled, failed };
enum class Direction { readable, writable };

// Waits until the socket can be read (data, the peer's end or an error is waiting) or written (room, or
// a connection attempt finished either way), at most timeout_ms (0: a look without waiting), or until the
// signal is raised. A signal that interrupts the system's wait resumes it for the time that remains.
Readiness wait_socket(Socket socket, Direction direction, int timeout_ms, CancelSignal cancel);

}  // namespace ravo::platform
