#pragma once
// The one boundary every export goes through. The generator writes each export as a call of its body
// here, so no export can be written without it: any exception the body lets out (std::bad_alloc from a
// registry's use count, a producer's vector) becomes the export's documented failure code, and a failure
// is traced when RAVO_TRACE asks for it. On the success path this costs the trace switch's test; the
// try block itself is free until something throws.

#include "frame/trace.h"

namespace ravo::frame {

// What a text-returning export gives when its body fails before it has a text of its own.
inline char empty_text[1] = {};

// Runs body(); on an exception, on_exception is the result. failed(result) says whether the result is a
// failure of this export; trace(result) then writes its line.
template <class Result, class Body, class Failed, class Trace>
Result guarded(Result on_exception, Body&& body, Failed&& failed, Trace&& trace) noexcept {
  const bool tracing = trace_on();
  if (tracing) trace_begin();
  Result result = on_exception;
  try {
    result = body();
  } catch (...) {
    // Nothing may leave through the C interface: the failure code stands for whatever went wrong.
  }
  if (tracing && failed(result)) trace(result);
  return result;
}

}  // namespace ravo::frame
