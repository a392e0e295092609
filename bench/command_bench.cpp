// What one command costs on the library's side: the call, the id lookup, the discard of unread input
// and one write. /dev/null takes the bytes, so the figures leave out the device; a pseudo-terminal adds
// the terminal's flush and drain.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "RavoPrinterDll.h"
#include "platform/posix/usb_sysfs.h"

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

// A pseudo-terminal whose master a thread drains until the library closes its side.
class DrainedTerminal {
 public:
  DrainedTerminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
    ::grantpt(master_);
    ::unlockpt(master_);
    device_ = ::ptsname(master_);
  }
  ~DrainedTerminal() {
    if (reader_.joinable()) reader_.join();
    ::close(master_);
  }
  DrainedTerminal(const DrainedTerminal&) = delete;
  DrainedTerminal& operator=(const DrainedTerminal&) = delete;
  const std::string& device() const { return device_; }
  // Call once the library's side is open: the reader stops when the last slave descriptor closes.
  void drain() {
    reader_ = std::thread([master = master_] {
      char sink[65536];
      while (::read(master, sink, sizeof sink) > 0) {
      }
    });
  }

 private:
  int master_;
  std::string device_;
  std::thread reader_;
};

// A sysfs tree with one accepted printer whose usblp node is a link to `node`.
class OnePrinterTree {
 public:
  explicit OnePrinterTree(const std::string& node) {
    namespace fs = std::filesystem;
    char folder[] = "/tmp/ravo-usb-bench-XXXXXX";
    root_ = ::mkdtemp(folder);
    const fs::path devices = root_ / "sys/bus/usb/devices";
    fs::create_directories(devices / "1-1");
    fs::create_directories(devices / "1-1:1.0/usbmisc/lp0");
    fs::create_directories(root_ / "dev/usb");
    std::ofstream(devices / "1-1/idVendor") << "0416\n";
    std::ofstream(devices / "1-1/idProduct") << "5011\n";
    std::ofstream(devices / "1-1:1.0/bInterfaceClass") << "07\n";
    fs::create_symlink(node, root_ / "dev/usb/lp0");
    ravo::platform::set_usb_roots((root_ / "sys").string(), (root_ / "dev").string());
  }
  ~OnePrinterTree() {
    ravo::platform::set_usb_roots("/sys", "/dev");
    std::filesystem::remove_all(root_);
  }
  OnePrinterTree(const OnePrinterTree&) = delete;
  OnePrinterTree& operator=(const OnePrinterTree&) = delete;

 private:
  std::filesystem::path root_;
};

// One command through the Usb family, against a bare write() of its bytes (1B 4D 01, ESC M: select font)
// to the same kind of descriptor.
void BM_UsbselectFont_DevNull(benchmark::State& state) {
  OnePrinterTree tree("/dev/null");
  const int port = OpenUsb();
  for (auto _ : state) benchmark::DoNotOptimize(UsbselectFont(static_cast<unsigned short>(port), 1));
  CloseUsb(port);
}
BENCHMARK(BM_UsbselectFont_DevNull);

void BM_BareWrite_DevNull(benchmark::State& state) {
  const int fd = ::open(dev_null, O_WRONLY);
  const char bytes[] = {0x1B, 0x4D, 0x01};
  for (auto _ : state) benchmark::DoNotOptimize(::write(fd, bytes, 3));
  ::close(fd);
}
BENCHMARK(BM_BareWrite_DevNull);

void BM_UsbselectFont_PseudoTerminal(benchmark::State& state) {
  DrainedTerminal terminal;
  OnePrinterTree tree(terminal.device());
  const int port = OpenUsb();
  terminal.drain();
  for (auto _ : state) benchmark::DoNotOptimize(UsbselectFont(static_cast<unsigned short>(port), 1));
  CloseUsb(port);
}
BENCHMARK(BM_UsbselectFont_PseudoTerminal);

void BM_BareWrite_PseudoTerminal(benchmark::State& state) {
  DrainedTerminal terminal;
  const int fd = ::open(terminal.device().c_str(), O_RDWR | O_NOCTTY);
  terminal.drain();
  const char bytes[] = {0x1B, 0x4D, 0x01};
  for (auto _ : state) benchmark::DoNotOptimize(::write(fd, bytes, 3));
  ::close(fd);
}
BENCHMARK(BM_BareWrite_PseudoTerminal);

// The POSIX layer waits for a terminal's output to drain after a write without a time-out, as a
// synchronous write on Windows returns once its bytes are out. A usblp node is no terminal; a
// pseudo-terminal standing in for one pays for the drain, so this is its fair bare counterpart.
void BM_BareWriteAndDrain_PseudoTerminal(benchmark::State& state) {
  DrainedTerminal terminal;
  const int fd = ::open(terminal.device().c_str(), O_RDWR | O_NOCTTY);
  terminal.drain();
  const char bytes[] = {0x1B, 0x4D, 0x01};
  for (auto _ : state) {
    benchmark::DoNotOptimize(::write(fd, bytes, 3));
    ::tcdrain(fd);
  }
  ::close(fd);
}
BENCHMARK(BM_BareWriteAndDrain_PseudoTerminal);

// The one-shot write of 1 MiB (the printer found, opened, written in pieces of 65535, closed) against a
// bare loop of write()s of the same pieces on a descriptor opened once.
constexpr std::size_t one_mebibyte = 1 << 20;

void BM_usbportwrite_1MiB_PseudoTerminal(benchmark::State& state) {
  DrainedTerminal terminal;
  OnePrinterTree tree(terminal.device());
  const int keeper = ::open(terminal.device().c_str(), O_RDWR | O_NOCTTY);  // keeps the reader going between calls
  terminal.drain();
  std::vector<char> job(one_mebibyte, 'x');
  for (auto _ : state) benchmark::DoNotOptimize(usbportwrite(static_cast<unsigned>(job.size()), job.data()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * job.size()));
  ::close(keeper);
}
BENCHMARK(BM_usbportwrite_1MiB_PseudoTerminal)->Unit(benchmark::kMillisecond);

void BM_BarePieces_1MiB_PseudoTerminal(benchmark::State& state) {
  DrainedTerminal terminal;
  const int fd = ::open(terminal.device().c_str(), O_RDWR | O_NOCTTY);
  terminal.drain();
  std::vector<char> job(one_mebibyte, 'x');
  for (auto _ : state) {
    std::size_t offset = 0;
    while (offset < job.size()) {
      const std::size_t piece = std::min<std::size_t>(job.size() - offset, 65535);
      const ssize_t n = ::write(fd, job.data() + offset, piece);
      if (n <= 0) break;
      offset += static_cast<std::size_t>(n);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * job.size()));
  ::close(fd);
}
BENCHMARK(BM_BarePieces_1MiB_PseudoTerminal)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
