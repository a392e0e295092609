// What one command costs on the library's side: the call, the id lookup, the discard of unread input
// and one write. /dev/null takes the bytes, so the figures leave out the device; a pseudo-terminal adds
// the terminal's flush and drain.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "RavoPrinterDll.h"

namespace {

char dev_null[] = "/dev/null";

void BM_ComselectFont_DevNull(benchmark::State& state) {
  const int port = OpenComA(dev_null, 9600);
  for (auto _ : state) benchmark::DoNotOptimize(ComselectFont(static_cast<unsigned short>(port), 1));
  CloseCom(port);
}
BENCHMARK(BM_ComselectFont_DevNull);

void BM_WriteCom_DevNull(benchmark::State& state) {
  const int port = OpenComA(dev_null, 9600);
  std::vector<char> data(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) benchmark::DoNotOptimize(WriteCom(port, data.data(), static_cast<int>(data.size())));
  state.SetBytesProcessed(state.iterations() * state.range(0));
  CloseCom(port);
}
BENCHMARK(BM_WriteCom_DevNull)->Arg(64)->Arg(65535);

void BM_ComselectFont_PseudoTerminal(benchmark::State& state) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ::grantpt(master);
  ::unlockpt(master);
  std::string device = ::ptsname(master);
  const int port = OpenComA(device.data(), 115200);
  std::thread printer([master] {  // reads until the library closes its side
    char sink[4096];
    while (::read(master, sink, sizeof sink) > 0) {
    }
  });
  for (auto _ : state) benchmark::DoNotOptimize(ComselectFont(static_cast<unsigned short>(port), 1));
  CloseCom(port);
  printer.join();
  ::close(master);
}
BENCHMARK(BM_ComselectFont_PseudoTerminal);

}  // namespace

BENCHMARK_MAIN();
