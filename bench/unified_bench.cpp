// The unified family and the one-shot serial write against bare system calls on the same kind of
// descriptor.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "RavoPrinterDll.h"

namespace {

char dev_null[] = "/dev/null";

// A pseudo-terminal whose master a thread reads until the slave side is closed, for the benchmarks that
// compare the library with bare system calls on the same kind of descriptor.
class ReadingPseudoTerminal {
 public:
  ReadingPseudoTerminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
    ::grantpt(master_);
    ::unlockpt(master_);
    device_ = ::ptsname(master_);
    reader_ = std::thread([this] {
      char sink[65536];
      for (;;) {
        const ssize_t n = ::read(master_, sink, sizeof sink);
        if (n > 0) continue;
        if (stop_) return;
        ::usleep(1000);  // no slave open at the moment
      }
    });
  }
  ~ReadingPseudoTerminal() {
    stop_ = true;
    const int slave = ::open(device_.c_str(), O_RDWR | O_NOCTTY);  // wakes the reader if it waits
    if (slave >= 0) ::close(slave);
    reader_.join();
    ::close(master_);
  }
  char* device() { return device_.data(); }
  // The slave side opened raw, as a program without the library would.
  int open_raw() const {
    const int fd = ::open(device_.c_str(), O_RDWR | O_NOCTTY);
    termios settings{};
    ::tcgetattr(fd, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(fd, TCSANOW, &settings);
    return fd;
  }

 private:
  int master_;
  std::string device_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

constexpr char select_font[] = {0x1B, 0x4D, 0x01};  // ESC M 1: select character font B

// One command through the unified family, against a bare write() of the same three bytes.
void BM_uniselectFont_DevNull(benchmark::State& state) {
  const int handle = uniOpenCom(dev_null, 9600);
  for (auto _ : state) benchmark::DoNotOptimize(uniselectFont(handle, 1));
  uniClose(handle);
}
BENCHMARK(BM_uniselectFont_DevNull);

void BM_BareWrite_DevNull(benchmark::State& state) {
  const int fd = ::open(dev_null, O_RDWR);
  for (auto _ : state) benchmark::DoNotOptimize(::write(fd, select_font, sizeof select_font));
  ::close(fd);
}
BENCHMARK(BM_BareWrite_DevNull);

// What every write does on a device without a terminal's flush: read what is waiting, then write.
void BM_BareDiscardAndWrite_DevNull(benchmark::State& state) {
  const int fd = ::open(dev_null, O_RDWR | O_NONBLOCK);
  char sink[4096];
  for (auto _ : state) {
    benchmark::DoNotOptimize(::read(fd, sink, sizeof sink));
    benchmark::DoNotOptimize(::write(fd, select_font, sizeof select_font));
  }
  ::close(fd);
}
BENCHMARK(BM_BareDiscardAndWrite_DevNull);

void BM_uniselectFont_PseudoTerminal(benchmark::State& state) {
  ReadingPseudoTerminal pty;
  const int handle = uniOpenCom(pty.device(), 115200);
  for (auto _ : state) benchmark::DoNotOptimize(uniselectFont(handle, 1));
  uniClose(handle);
}
BENCHMARK(BM_uniselectFont_PseudoTerminal);

void BM_BareWrite_PseudoTerminal(benchmark::State& state) {
  ReadingPseudoTerminal pty;
  const int fd = pty.open_raw();
  for (auto _ : state) benchmark::DoNotOptimize(::write(fd, select_font, sizeof select_font));
  ::close(fd);
}
BENCHMARK(BM_BareWrite_PseudoTerminal);

// What a serial write does on a terminal: discard the unread input, write, wait until the bytes are out.
void BM_BareFlushWriteDrain_PseudoTerminal(benchmark::State& state) {
  ReadingPseudoTerminal pty;
  const int fd = pty.open_raw();
  for (auto _ : state) {
    ::tcflush(fd, TCIFLUSH);
    benchmark::DoNotOptimize(::write(fd, select_font, sizeof select_font));
    ::tcdrain(fd);
  }
  ::close(fd);
}
BENCHMARK(BM_BareFlushWriteDrain_PseudoTerminal);

// The one-shot serial write of 1 MiB (open, pieces of 65535, close), against a bare loop of write()s of
// the same pieces on a descriptor opened once.
constexpr int one_mebibyte = 1 << 20;

void BM_comportwrite_1MiB_DevNull(benchmark::State& state) {
  std::vector<char> job(one_mebibyte, 'x');
  for (auto _ : state) benchmark::DoNotOptimize(comportwrite(dev_null, 9600, 0, 0, 0, 0, one_mebibyte, job.data()));
  state.SetBytesProcessed(state.iterations() * one_mebibyte);
}
BENCHMARK(BM_comportwrite_1MiB_DevNull);

void write_pieces(int fd, const std::vector<char>& job) {
  for (std::size_t offset = 0; offset < job.size();) {
    const std::size_t piece = std::min<std::size_t>(job.size() - offset, 65535);
    const ssize_t n = ::write(fd, job.data() + offset, piece);
    if (n <= 0) return;
    offset += static_cast<std::size_t>(n);
  }
}

void BM_BarePieces_1MiB_DevNull(benchmark::State& state) {
  std::vector<char> job(one_mebibyte, 'x');
  const int fd = ::open(dev_null, O_RDWR);
  for (auto _ : state) write_pieces(fd, job);
  state.SetBytesProcessed(state.iterations() * one_mebibyte);
  ::close(fd);
}
BENCHMARK(BM_BarePieces_1MiB_DevNull);

void BM_comportwrite_1MiB_PseudoTerminal(benchmark::State& state) {
  ReadingPseudoTerminal pty;
  std::vector<char> job(one_mebibyte, 'x');
  for (auto _ : state)
    benchmark::DoNotOptimize(comportwrite(pty.device(), 115200, 0, 0, 0, 0, one_mebibyte, job.data()));
  state.SetBytesProcessed(state.iterations() * one_mebibyte);
}
BENCHMARK(BM_comportwrite_1MiB_PseudoTerminal)->UseRealTime();

void BM_BarePieces_1MiB_PseudoTerminal(benchmark::State& state) {
  ReadingPseudoTerminal pty;
  std::vector<char> job(one_mebibyte, 'x');
  const int fd = pty.open_raw();
  for (auto _ : state) write_pieces(fd, job);
  state.SetBytesProcessed(state.iterations() * one_mebibyte);
  ::close(fd);
}
BENCHMARK(BM_BarePieces_1MiB_PseudoTerminal)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
