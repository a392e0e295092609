// Allocation failure at every allocation of a representative call of each export family. This program
// replaces the global operator new (support/failing_allocator.h): armed with n, the n-th allocation on the arming thread throws
// std::bad_alloc (and a nothrow new returns null). Each row first runs unarmed for its reference result and
// bytes, then once per allocation with that allocation failing. Every run must return the reference
// result or one of the export's documented failure codes, must not throw, must send either nothing or
// whole pieces of the reference bytes (all of them exactly when it succeeds), and must leave the port
// lists as a failed or a successful call leaves them. Under the asan preset the same runs check for leaks.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "RavoPrinterDll.h"
#include "failing_allocator.h"
#include "network_printer.h"
#include "picture_files.h"
#include "platform/linux/usb_sysfs.h"
#include "network/net_registry.h"
#include "ports/registries.h"
#include "pseudo_terminal.h"

namespace {

using ravo::testing::allocations_to_failure;
using ravo::testing::failure_made;

namespace fs = std::filesystem;
using namespace ravo::testing;

// A USB tree with one accepted printer whose usblp node is a pseudo-terminal.
class FakeUsbPrinter {
 public:
  FakeUsbPrinter() {
    char folder[] = "/tmp/ravo-alloc-usb-XXXXXX";
    if (::mkdtemp(folder) == nullptr) throw std::runtime_error("no temporary folder");
    root_ = folder;
    const fs::path device = root_ / "sys/bus/usb/devices/1-1";
    const fs::path printer = root_ / "sys/bus/usb/devices/1-1:1.0";
    fs::create_directories(device);
    fs::create_directories(printer / "usbmisc/lp0");
    fs::create_directories(root_ / "dev/usb");
    std::ofstream(device / "idVendor") << "0416\n";
    std::ofstream(device / "idProduct") << "5011\n";
    std::ofstream(printer / "bInterfaceClass") << "07\n";
    fs::create_symlink(pty_.device(), root_ / "dev/usb/lp0");
    ravo::platform::set_usb_roots((root_ / "sys").string(), (root_ / "dev").string());
  }
  ~FakeUsbPrinter() {
    ravo::platform::set_usb_roots("/sys", "/dev");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  PseudoTerminal& pty() { return pty_; }

 private:
  PseudoTerminal pty_;
  fs::path root_;
};

// Where a row's call is made: the port it addresses, opened before the call, and the peer that sees the bytes.
enum class Setup { pty, com, lpt, uni_com, listener, net, uni_net, usb_tree, usb, uni_usb, usb_device };

struct Scene {
  std::unique_ptr<PseudoTerminal> pty;
  std::unique_ptr<FakeUsbPrinter> usb;
  std::unique_ptr<NetworkPrinter> printer;
  std::unique_ptr<PrinterConnection> peer;
  HANDLE device = nullptr;  // a device the row opened by handle, closed after it
  char* path() { return const_cast<char*>(pty->device().c_str()); }
  PseudoTerminal* terminal() { return pty ? pty.get() : usb ? &usb->pty() : nullptr; }
};

int open_entries() {
  using namespace ravo::ports;
  return serial_ports.count() + parallel_ports.count() + usb_ports.count() + ravo::network::network_ports.count() +
         unified_handles.count();
}

void close_everything(Scene& scene) {
  using namespace ravo::ports;
  while (serial_ports.count() > 0) CloseCom(0);
  while (parallel_ports.count() > 0) CloseLpt(0);
  while (usb_ports.count() > 0) CloseUsb(0);
  while (ravo::network::network_ports.count() > 0) CloseNetPor(0);
  while (unified_handles.count() > 0) uniClose(0);
  if (scene.device != nullptr && scene.device != reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))
    CloseUsbByHandle(scene.device);
  scene.device = nullptr;
}

// Makes the scene; false (with a test failure) when it cannot be made.
bool set_up(Setup setup, Scene& scene) {
  switch (setup) {
    case Setup::pty:
      scene.pty = std::make_unique<PseudoTerminal>();
      return true;
    case Setup::com:
      scene.pty = std::make_unique<PseudoTerminal>();
      return OpenComA(scene.path(), 9600) == 1;
    case Setup::lpt:
      scene.pty = std::make_unique<PseudoTerminal>();
      return OpenLptA(scene.path()) == 1;
    case Setup::uni_com:
      scene.pty = std::make_unique<PseudoTerminal>();
      return uniOpenCom(scene.path(), 9600) == 1;
    case Setup::listener:
      scene.printer = std::make_unique<NetworkPrinter>();
      return scene.printer->ready();
    case Setup::net:
    case Setup::uni_net: {
      scene.printer = std::make_unique<NetworkPrinter>();
      const int id = setup == Setup::net ? ConnectNetPort(NetworkPrinter::address, scene.printer->port(), 1000)
                                         : uniConnectNetPort(NetworkPrinter::address, scene.printer->port(), 1000);
      scene.peer = scene.printer->accept();
      return id == 1 && scene.peer != nullptr;
    }
    case Setup::usb_tree:
      scene.usb = std::make_unique<FakeUsbPrinter>();
      return true;
    case Setup::usb:
      scene.usb = std::make_unique<FakeUsbPrinter>();
      return OpenUsb() == 1;
    case Setup::uni_usb:
      scene.usb = std::make_unique<FakeUsbPrinter>();
      return uniOpenUsb() == 1;
    case Setup::usb_device:
      scene.usb = std::make_unique<FakeUsbPrinter>();
      scene.device = OpenUsbByHandle();
      return scene.device != nullptr && scene.device != reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
  }
  return false;
}

// Everything the library sent to the scene's printer by now: its writes are done when the call returns.
ByteVector sent(Scene& scene) {
  if (PseudoTerminal* terminal = scene.terminal()) return terminal->receive(1 << 20, 20);
  if (scene.printer && !scene.peer) scene.peer = scene.printer->accept(50);  // a connection the call made
  return scene.peer ? scene.peer->receive(1 << 20, 20) : ByteVector{};
}

// Bytes from the printer that a read row reads.
void answer(Scene& scene, const ByteVector& bytes) {
  if (PseudoTerminal* terminal = scene.terminal()) terminal->send(bytes);
  if (scene.peer) scene.peer->send(bytes);
}

struct Row {
  const char* name;
  Setup setup;
  std::function<int(Scene&)> call;
  std::set<int> failures;                // the export's documented failure codes
  int entries = 0;                       // what a successful call adds to the port lists (an open 1, a close -1)
  std::vector<std::size_t> pieces = {};  // the sizes of a command's writes, when it makes several
  ByteVector reply = {};                 // what the printer sends before the call, for reads
};

char text[] = "123";
char qr_text[] = "1";
char status_bytes[] = "\x1B\x40";
std::string picture_path;
int handle_result(HANDLE device) {
  if (device == nullptr) return 0;
  return device == reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)) ? -1 : 1;
}

// One row per family member and port function worth sweeping; the fixed commands share one path, so one
// stands for all of them in each family, with the multi-write QR Code job beside it.
std::vector<Row> rows() {
  const std::vector<std::size_t> qr_pieces = {9, 6, 9, 8};
  const std::set<int> opens = {-1, -2, -3};
  const std::set<int> usb_opens = {-1, -2, -3, -4};
  const std::set<int> connects = {-1, -2, -3, -4, -5};
  return {
      // Com
      {"ComselectFont", Setup::com, [](Scene&) { return ComselectFont(1, 7); }, {0}},
      {"ComTwobarCodes", Setup::com, [](Scene&) { return ComTwobarCodes(1, qr_text, 1, 0, 0); }, {-1}, 0, qr_pieces},
      {"OpenComA", Setup::pty, [](Scene& s) { return OpenComA(s.path(), 9600); }, opens, 1},
      {"OpenComW", Setup::pty, [](Scene& s) { return OpenComW(s.path(), 9600, 0, 0, 0, 0); }, opens, 1},
      {"WriteCom", Setup::com, [](Scene&) { return WriteCom(1, text, 3); }, {0}},
      {"ReadCom",
       Setup::com,
       [](Scene&) {
         char b[8];
         return ReadCom(1, b, 8);
       },
       {0},
       0,
       {},
       hex("12")},
      {"CloseCom", Setup::com, [](Scene&) { return CloseCom(1); }, {0}, -1},
      {"comportwrite",
       Setup::pty,
       [](Scene& s) { return comportwrite(s.path(), 9600, 0, 0, 0, 0, 3, text); },
       {-1, -2, -3, -10}},
      // Lpt
      {"LptselectFont", Setup::lpt, [](Scene&) { return LptselectFont(1, 7); }, {0}},
      {"LptTwobarCodes", Setup::lpt, [](Scene&) { return LptTwobarCodes(1, qr_text, 1, 0, 0); }, {-1}, 0, qr_pieces},
      {"OpenLptA", Setup::pty, [](Scene& s) { return OpenLptA(s.path()); }, opens, 1},
      {"WriteLpt", Setup::lpt, [](Scene&) { return WriteLpt(1, text, 3); }, {0}},
      {"ReadLpt",
       Setup::lpt,
       [](Scene&) {
         char b[8];
         return ReadLpt(1, b, 8);
       },
       {0},
       0,
       {},
       hex("12")},
      {"CloseLpt", Setup::lpt, [](Scene&) { return CloseLpt(1); }, {0}, -1},
      {"Lptportwrite", Setup::pty, [](Scene& s) { return Lptportwrite(s.path(), 3, text); }, {-1, -2}},
      // Net
      {"NetselectFont", Setup::net, [](Scene&) { return NetselectFont(1, 7); }, {-1, -2}},
      {"NetTwobarCodes", Setup::net, [](Scene&) { return NetTwobarCodes(1, qr_text, 1, 0, 0); }, {-1}, 0, qr_pieces},
      {"ConnectNetPort", Setup::listener,
       [](Scene& s) { return ConnectNetPort(NetworkPrinter::address, s.printer->port(), 1000); }, connects, 1},
      {"ConnectNetPortByIp", Setup::listener,
       [](Scene& s) { return ConnectNetPortByIp("127.0.0.1", s.printer->port(), 1000); }, connects, 1},
      {"WriteToNetPort", Setup::net, [](Scene&) { return WriteToNetPort(1, text, 3); }, {-1, -2}},
      {"ReadFromNetPort",
       Setup::net,
       [](Scene&) {
         char b[8];
         return ReadFromNetPort(1, b, 8);
       },
       {-1, -2},
       0,
       {},
       hex("12")},
      {"CloseNetPor", Setup::net, [](Scene&) { return CloseNetPor(1); }, {0, -2}, -1},
      {"Netportwrite",
       Setup::listener,
       [](Scene& s) { return Netportwrite(NetworkPrinter::address, s.printer->port(), 1000, 3, text); },
       {-1, -2, -3}},
      {"NetportwriteByIp",
       Setup::listener,
       [](Scene& s) { return NetportwriteByIp("127.0.0.1", s.printer->port(), 1000, 3, text); },
       {-1, -2, -3}},
      // Usb
      {"UsbselectFont", Setup::usb, [](Scene&) { return UsbselectFont(1, 7); }, {0}},
      {"UsbTwobarCodes", Setup::usb, [](Scene&) { return UsbTwobarCodes(1, qr_text, 1, 0, 0); }, {-1}, 0, qr_pieces},
      {"OpenUsb", Setup::usb_tree, [](Scene&) { return OpenUsb(); }, usb_opens, 1},
      {"OpenUsbByVidPid", Setup::usb_tree, [](Scene&) { return OpenUsbByVidPid(0x0416, 0x5011); }, usb_opens, 1},
      {"WriteUsb", Setup::usb, [](Scene&) { return WriteUsb(1, text, 3); }, {0}},
      {"ReadUsb",
       Setup::usb,
       [](Scene&) {
         char b[8];
         return ReadUsb(1, b, 8);
       },
       {0},
       0,
       {},
       hex("12")},
      {"UsbReadStatues", Setup::usb, [](Scene&) { return UsbReadStatues(1, 1, 2000); }, {-1, -2}, 0, {}, hex("12")},
      {"CloseUsb", Setup::usb, [](Scene&) { return CloseUsb(1); }, {0}, -1},
      {"usbportwrite", Setup::usb_tree, [](Scene&) { return usbportwrite(3, text); }, {-4, -10}},
      {"usbPrintImg1d76",
       Setup::usb,
       [](Scene&) { return usbPrintImg1d76(1, picture_path.data(), 0); },
       {0, -1, -2, -3, -4, -5, -6}},
      {"OpenUsbByHandle",
       Setup::usb_tree,
       [](Scene& s) { return handle_result(s.device = OpenUsbByHandle()); },
       {0, -1}},
      {"WriteUsbByHandle",
       Setup::usb_device,
       [](Scene& s) {
         DWORD n = 0;
         return WriteUsbByHandle(s.device, status_bytes, 2, &n);
       },
       {0}},
      // uni
      {"uniselectFont", Setup::uni_com, [](Scene&) { return uniselectFont(1, 7); }, {0, -1}},
      {"uniTwobarCodes",
       Setup::uni_com,
       [](Scene&) { return uniTwobarCodes(1, qr_text, 1, 0, 0); },
       {-1},
       0,
       qr_pieces},
      {"uniselectFont over NET", Setup::uni_net, [](Scene&) { return uniselectFont(1, 7); }, {0, -1}},
      {"uniselectFont over USB", Setup::uni_usb, [](Scene&) { return uniselectFont(1, 7); }, {0, -1}},
      {"uniPrintString", Setup::uni_com, [](Scene&) { return uniPrintString(1, text); }, {0, -1}},
      {"uniprintBarcode", Setup::uni_com, [](Scene&) { return uniprintBarcode(1, 73, text); }, {0, -1}, 0, {4, 3}},
      {"uniPrintImg1d76",
       Setup::uni_com,
       [](Scene&) { return uniPrintImg1d76(1, picture_path.data(), 0); },
       {0, -1, -2, -3, -5, -6}},
      {"uniPrintImg1b2a",
       Setup::uni_com,
       [](Scene&) { return uniPrintImg1b2a(1, picture_path.data()); },
       {0, -1, -2, -5, -6}},
      {"uniDownLogo", Setup::uni_com, [](Scene&) { return uniDownLogo(1, picture_path.data()); }, {0}},
      {"uniOpenCom", Setup::pty, [](Scene& s) { return uniOpenCom(s.path(), 9600); }, opens, 1},
      {"uniOpenLpt", Setup::pty, [](Scene& s) { return uniOpenLpt(s.path()); }, opens, 1},
      {"uniOpenUsb", Setup::usb_tree, [](Scene&) { return uniOpenUsb(); }, usb_opens, 1},
      {"uniOpenUsbRead", Setup::usb_tree, [](Scene&) { return uniOpenUsbRead(); }, usb_opens, 1},
      {"uniConnectNetPort", Setup::listener,
       [](Scene& s) { return uniConnectNetPort(NetworkPrinter::address, s.printer->port(), 1000); }, connects, 1},
      {"uniWrite", Setup::uni_com, [](Scene&) { return uniWrite(1, text, 3); }, {0, -1}},
      {"uniRead",
       Setup::uni_com,
       [](Scene&) {
         char b[8];
         return uniRead(1, b, 8);
       },
       {0, -1},
       0,
       {},
       hex("12")},
      {"uniClose", Setup::uni_net, [](Scene&) { return uniClose(1); }, {0}, -1},
  };
}

// True when `got` is the first k pieces of `all`; `whole` says whether k is all of them.
bool whole_pieces(const ByteVector& got, const ByteVector& all, const std::vector<std::size_t>& pieces, bool& whole) {
  std::size_t end = 0;
  whole = got.size() == all.size();
  if (got.size() > all.size() || !std::equal(got.begin(), got.end(), all.begin())) return false;
  if (got.empty() || whole) return true;
  for (const std::size_t piece : pieces) {
    end += piece;
    if (got.size() == end) return true;
  }
  return false;
}

struct CallOutcome {
  int result = 0;
  ByteVector bytes;
  int entries = 0;
  bool failure_made = false;
};

// One call of the row in a fresh scene, with allocation `fail_at` failing (0: none).
CallOutcome run(const Row& row, long fail_at) {
  Scene scene;
  CallOutcome done;
  if (!set_up(row.setup, scene)) {
    ADD_FAILURE() << row.name << ": the scene could not be made";
    close_everything(scene);
    return done;
  }
  if (!row.reply.empty()) answer(scene, row.reply);
  const int before = open_entries();
  failure_made = false;
  allocations_to_failure = fail_at;
  try {
    done.result = row.call(scene);
  } catch (const std::exception& e) {
    allocations_to_failure = 0;
    ADD_FAILURE() << row.name << ": allocation " << fail_at << " failing threw " << e.what() << " through the export";
  }
  allocations_to_failure = 0;
  done.failure_made = failure_made;
  done.entries = open_entries() - before;
  done.bytes = sent(scene);
  close_everything(scene);
  return done;
}

class AllocationFailure : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitNetSev();
    picture_path = write_temp_file("alloc-sweep.png", png_file(plain_picture(640, 2, 0xFFFFFF), PngKind::rgb));
  }
};

TEST_F(AllocationFailure, EveryAllocationOfEveryFamilyFailsCleanly) {
  int failures_made = 0;
  // SWEEP_ROWS=WriteUsb,ReadUsb runs only the rows of those names.
  const char* chosen = std::getenv("SWEEP_ROWS");
  for (const Row& row : rows()) {
    if (chosen != nullptr &&
        ("," + std::string(chosen) + ",").find("," + std::string(row.name) + ",") == std::string::npos)
      continue;
    SCOPED_TRACE(row.name);
    const CallOutcome reference = run(row, 0);
    ASSERT_FALSE(row.failures.count(reference.result)) << "the reference call must succeed, got " << reference.result;
    ASSERT_EQ(reference.entries, row.entries);
    const std::vector<std::size_t> pieces =
        row.pieces.empty() ? std::vector<std::size_t>{reference.bytes.size()} : row.pieces;
    long n = 1;
    for (; n < 400; ++n) {
      const CallOutcome failed = run(row, n);
      if (!failed.failure_made) break;  // the call made fewer than n allocations
      ++failures_made;
      SCOPED_TRACE("allocation " + std::to_string(n) + " failing");
      const bool succeeded = failed.result == reference.result;
      EXPECT_TRUE(succeeded || row.failures.count(failed.result)) << "undocumented result " << failed.result;
      bool whole = false;
      EXPECT_TRUE(whole_pieces(failed.bytes, reference.bytes, pieces, whole))
          << "half a command went out: " << to_hex(failed.bytes);
      if (succeeded) {
        EXPECT_TRUE(whole) << "success with " << failed.bytes.size() << " of " << reference.bytes.size() << " bytes";
        EXPECT_EQ(failed.entries, row.entries);
      } else {
        // A failed open registers nothing; a close removes its entry whatever else happens.
        EXPECT_EQ(failed.entries, row.entries < 0 ? row.entries : 0);
      }
    }
    std::printf("%-24s %3ld allocations, each made to fail\n", row.name, n - 1);
    std::fflush(stdout);
  }
  EXPECT_GT(failures_made, 0) << "the seam never made an allocation fail";
}

}  // namespace
