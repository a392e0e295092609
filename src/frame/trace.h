#pragma once
// Opt-in diagnostics. With the environment variable RAVO_TRACE set to 1 (or to a file path, which then
// receives the lines), every failing export writes one line: its name, the arguments that are not caller
// data, its result and the operating system's error recorded last on the calling thread. Unset, an
// export pays one predictable branch.

#include <initializer_list>

namespace ravo::frame {

// One argument of a traced call. A text argument (a port name, an address) has `text`; any other has
// `number`. Caller data (bytes to print, buffers to fill) is never traced.
struct TraceArg {
  const char* name;
  const char* text;
  long long number;
};

// True when RAVO_TRACE asks for lines; decided once per process.
bool trace_on() noexcept;

// At the entry of an export, when trace_on(): forgets the OS error of an earlier call on this thread.
void trace_begin() noexcept;

// One line for a failed call.
void trace_failure(const char* export_name, std::initializer_list<TraceArg> args, long long result) noexcept;

// One line about something a call could not do that its result does not show (discovery that cannot
// bind its port, for one).
void trace_note(const char* text) noexcept;

}  // namespace ravo::frame
