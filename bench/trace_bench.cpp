// What the trace costs an export while RAVO_TRACE is unset: trace_on() against a call of the same shape
// that does nothing, and the failure path's remember of the system's error. Run with RAVO_TRACE unset.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "frame/trace.h"
#include "platform/os_error.h"

namespace {

// The same call without the decision: out of line, so that the compiler cannot drop it.
[[gnu::noinline]] bool nothing_to_decide() noexcept {
  benchmark::ClobberMemory();
  return false;
}

void BM_TraceOn_Unset(benchmark::State& state) {
  if (std::getenv("RAVO_TRACE") != nullptr) state.SkipWithError("RAVO_TRACE is set");
  for (auto _ : state) benchmark::DoNotOptimize(ravo::frame::trace_on());
}
BENCHMARK(BM_TraceOn_Unset);

void BM_OutOfLineCall_Baseline(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(nothing_to_decide());
}
BENCHMARK(BM_OutOfLineCall_Baseline);

// What every failing platform call now adds: one store to a thread-local.
void BM_RememberOsError(benchmark::State& state) {
  for (auto _ : state) {
    ravo::platform::remember_os_error();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RememberOsError);

}  // namespace

BENCHMARK_MAIN();
