// What assembling a command costs the library before its write: each producer through the call frame into
// a writer that takes the bytes and does nothing, beside the same writer handed bytes made in advance.

#include <benchmark/benchmark.h>

#include <vector>

#include "commands/barcodes.h"
#include "commands/symbols.h"
#include "commands/tabs.h"
#include "frame/deliver.h"

namespace {

int take(int, char* data, int length) {
  benchmark::DoNotOptimize(data);
  return length;
}

char ten_tabs[] = {8, 16, 24, 32, 40, 48, 56, 64, 72, 80};
char ean13[] = "012345678905";
char no_text[] = "";
char qr_text[] = "https://example.com/receipt/0001";
std::vector<char> kilobyte(1024, 'P');

void BM_Made_setHorizontalmovementPosition_10tabs(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        ravo::frame::deliver(take, 1, ravo::commands::setHorizontalmovementPosition(ten_tabs, 10)));
}
BENCHMARK(BM_Made_setHorizontalmovementPosition_10tabs);

void BM_Made_StoresSymbolData_1KB(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(ravo::frame::deliver(
        take, 1, ravo::commands::StoresSymbolDataInThePDF417SymbolStorageArea(3, 4, kilobyte.data(), 1024)));
}
BENCHMARK(BM_Made_StoresSymbolData_1KB);

void BM_Made_PrintbarCodes_ean13(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        ravo::frame::deliver(take, 1, ravo::commands::PrintbarCodes(ean13, no_text, 67, 3, 162, 1, 2)));
}
BENCHMARK(BM_Made_PrintbarCodes_ean13);

void BM_Made_TwobarCodes_32(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(ravo::frame::deliver(take, 1, ravo::commands::TwobarCodes(qr_text, 6, 1, 1)));
}
BENCHMARK(BM_Made_TwobarCodes_32);

}  // namespace

BENCHMARK_MAIN();
