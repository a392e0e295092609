// What one command costs on the library's side: the call, the id lookup, the discard of unread input
// and one write. /dev/null takes the bytes, so the figures leave out the device; a pseudo-terminal adds
// the terminal's flush and drain.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "RavoPrinterDll.h"
#include "platform/linux/usb_sysfs.h"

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

// Each command group's cost through the Com family into /dev/null, beside a bare write() of the same bytes
// in the same writes (the floor any library call sits on) and WriteCom of the same bytes (the port's own
// share). The commands with caller data build only the bytes they send, so the 1 KB store command and a
// list of ten tabs cost about what their write costs.
struct Group {
  const char* name;
  std::function<int(unsigned short)> command;
  std::vector<std::vector<char>> writes;  // the bytes the command sends, write by write
};

std::vector<char> bytes(std::initializer_list<int> values) {
  std::vector<char> out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}
std::vector<char> operator+(std::vector<char> a, const std::vector<char>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

char ten_tabs[] = {8, 16, 24, 32, 40, 48, 56, 64, 72, 80};
char ean13[] = "012345678905";
char no_text[] = "";
char qr_text[] = "https://example.com/receipt/0001";
std::vector<char> kilobyte(1024, 'P');
std::vector<char> characters = bytes({12}) + std::vector<char>(36, '\x81');
std::vector<char> columns(3 * 100, '\x55');

const std::vector<Group>& groups() {
  static const std::vector<Group> all = {
      {"layout/setLeftSpace", [](unsigned short p) { return ComsetLeftSpace(p, 32, 0); }, {bytes({0x1D, 0x4C, 32, 0})}},
      {"layout/setHorizontalmovementPosition_10tabs",
       [](unsigned short p) { return ComsetHorizontalmovementPosition(p, ten_tabs, 10); },
       {bytes({0x1B, 0x44}) + std::vector<char>(ten_tabs, ten_tabs + 10) + bytes({0})}},
      {"page/setPrintAreaUnderPageModel",
       [](unsigned short p) { return ComsetPrintAreaUnderPageModel(p, 0, 0, 0, 0, 0x80, 1, 0xE8, 3); },
       {bytes({0x1B, 0x57, 0, 0, 0, 0, 0x80, 1, 0xE8, 3})}},
      {"peripherals/creatCashboxContorlPulse",
       [](unsigned short p) { return ComcreatCashboxContorlPulse(p, 0, 25, 250); },
       {bytes({0x1B, 0x70, 0, 25, 250})}},
      {"status/sendRealtimestatus",
       [](unsigned short p) { return ComsendRealtimestatus(p, 1); },
       {bytes({0x10, 0x04, 1})}},
      {"macros/executeMacrodeCommand",
       [](unsigned short p) { return ComexecuteMacrodeCommand(p, 2, 10, 1); },
       {bytes({0x1D, 0x5E, 2, 10, 1})}},
      {"user_characters/defineuserDefinedCharacters_37",
       [](unsigned short p) { return ComdefineuserDefinedCharacters(p, 0x41, 0x41, characters.data(), 37); },
       {bytes({0x1B, 0x26, 3, 0x41, 0x41}) + characters}},
      {"barcodes/PrintbarCodes_ean13",
       [](unsigned short p) { return ComPrintbarCodes(p, ean13, no_text, 67, 3, 162, 1, 2); },
       {bytes({0x1B, 0x40, 0x1B, 0x61, 1, 0x1D, 0x48, 2, 0x1D, 0x77, 3, 0x1D, 0x68, 162, 0x1D, 0x6B, 67, 12}) +
        std::vector<char>(ean13, ean13 + 12) + bytes({0x0A, 0x0A, 0x1B, 0x40, 0})}},
      {"symbols/TwobarCodes_32",
       [](unsigned short p) { return ComTwobarCodes(p, qr_text, 6, 1, 1); },
       {bytes({0x1B, 0x40, 0x0A, 0x1D, 0x28, 0x6B, 0x30, 0x67, 6}), bytes({0x1D, 0x28, 0x6B, 0x30, 0x69, 0x49}),
        bytes({0x1D, 0x28, 0x6B, 0x30, 0x80, 33, 0}) + std::vector<char>(qr_text, qr_text + 33),
        bytes({0x1D, 0x28, 0x6B, 0x30, 0x81, 0x1B, 0x4A, 0xFA, 0x1D, 0x56, 1})}},
      {"symbols/StoresSymbolDataInThePDF417SymbolStorageArea_1KB",
       [](unsigned short p) { return ComStoresSymbolDataInThePDF417SymbolStorageArea(p, 3, 4, kilobyte.data(), 1024); },
       {bytes({0x1D, 0x28, 0x6B, 3, 4, 0x30, 0x50, 0x30}) + kilobyte}},
      {"bit_image/selectBmpModel_100x24",
       [](unsigned short p) { return ComselectBmpModel(p, 33, 100, 0, columns.data()); },
       {bytes({0x1B, 0x2A, 33, 100, 0}) + columns}},
  };
  return all;
}

// The open is exclusive, and /dev/null is every process's: another program's open makes this one wait.
int open_dev_null(benchmark::State& state) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int port = OpenComA(dev_null, 9600);
    if (port > 0) return port;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  state.SkipWithError("/dev/null stays open elsewhere");
  return 0;
}

void BM_Command(benchmark::State& state, const Group& group) {
  const int port = open_dev_null(state);
  if (port > 0 && group.command(static_cast<unsigned short>(port)) <= 0) state.SkipWithError("the command failed");
  for (auto _ : state) benchmark::DoNotOptimize(group.command(static_cast<unsigned short>(port)));
  CloseCom(port);
}

void BM_WriteCom(benchmark::State& state, const Group& group) {
  const int port = open_dev_null(state);
  std::vector<std::vector<char>> writes = group.writes;
  for (auto _ : state)
    for (std::vector<char>& w : writes) benchmark::DoNotOptimize(WriteCom(port, w.data(), static_cast<int>(w.size())));
  CloseCom(port);
}

void BM_BareWrite(benchmark::State& state, const Group& group) {
  const int fd = ::open(dev_null, O_WRONLY);
  for (auto _ : state)
    for (const std::vector<char>& w : group.writes) benchmark::DoNotOptimize(::write(fd, w.data(), w.size()));
  ::close(fd);
}

const bool registered = [] {
  for (const Group& group : groups()) {
    benchmark::RegisterBenchmark((std::string("Com/") + group.name).c_str(), BM_Command, group);
    benchmark::RegisterBenchmark((std::string("WriteCom/") + group.name).c_str(), BM_WriteCom, group);
    benchmark::RegisterBenchmark((std::string("write/") + group.name).c_str(), BM_BareWrite, group);
  }
  return true;
}();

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
