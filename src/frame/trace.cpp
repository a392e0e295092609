// Scaffolding until the trace module lands: tracing is off and writes nothing.
#include "frame/trace.h"

namespace ravo::frame {

bool trace_on() noexcept { return false; }
void trace_begin() noexcept {}
void trace_failure(const char*, std::initializer_list<TraceArg>, long long) noexcept {}
void trace_note(const char*) noexcept {}

}  // namespace ravo::frame
