// USB printers on Linux, end to end: fake sysfs trees made by the test, whose usblp nodes are
// pseudo-terminals standing in for printers. The library is pointed at them through its internal seam.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RavoPrinterDll.h"
#include "api/printer.h"
#include "api/results.h"
#include "api/uri.h"
#include "command_rows.h"
#include "picture_files.h"
#include "picture_reference.h"
#include "platform/linux/usb_sysfs.h"
#include "platform/usb_interfaces.h"
#include "ports/device_lifetime.h"
#include "ports/registries.h"
#include "ports/usb_entry.h"
#include "pseudo_terminal.h"
#include "ravo/ravo.h"

namespace {

namespace fs = std::filesystem;
using namespace ravo::testing;
using ravo::platform::UsbInterfaceClass;
using Clock = std::chrono::steady_clock;

// OpenUsbByHandle has two failure values: nullptr when no accepted printer is found, and this
// all-ones value when one is found but cannot be opened. A test must rule out both before it uses
// the handle.
HANDLE const not_opened = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// A sysfs tree with USB devices; each printer's usblp node is a link to a pseudo-terminal the test holds.
class FakeUsb {
 public:
  // mkdtemp fills in the six X's in place, so the name is a writable array. The library's roots
  // change only after the folders exist, and a second FakeUsb takes the roots over from the first.
  FakeUsb() {
    char folder[] = "/tmp/ravo-usb-XXXXXX";
    if (::mkdtemp(folder) == nullptr) throw std::runtime_error("no temporary folder");
    root_ = folder;
    fs::create_directories(devices());
    fs::create_directories(root_ / "dev" / "usb");
    ravo::platform::set_usb_roots((root_ / "sys").string(), (root_ / "dev").string());
  }
  // The roots go back to the real system ones, not to those of an earlier FakeUsb. The body runs
  // before printers_ is destroyed, so the links are removed while their terminals are still open;
  // remove_all deletes links without following them. The error_code overload keeps a failed
  // clean-up from throwing out of a destructor.
  ~FakeUsb() {
    ravo::platform::set_usb_roots("/sys", "/dev");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  FakeUsb(const FakeUsb&) = delete;
  FakeUsb& operator=(const FakeUsb&) = delete;

  fs::path devices() const { return root_ / "sys" / "bus" / "usb" / "devices"; }
  const fs::path& root() const { return root_; }

  // A device at bus-port `name` with its ids as sysfs writes them (four hex digits).
  void device(const std::string& name, const std::string& vid, const std::string& pid, const std::string& serial = "") {
    fs::create_directories(devices() / name);
    write(devices() / name / "idVendor", vid);
    write(devices() / name / "idProduct", pid);
    // Without a serial the file is left out rather than written empty; the path is then built from
    // the bus-port name, as for 1-2 in the first test.
    if (!serial.empty()) write(devices() / name / "serial", serial);
  }
  // An interface of the device: class 07 is a printer; lp >= 0 gives it a usblp node backed by a new
  // pseudo-terminal.
  PseudoTerminal* interface(const std::string& name, const std::string& interface_class, int lp = -1,
                            const char* group = "usbmisc") {
    // An interface folder lies beside its device's folder, not inside it. Only the name ties them
    // together: 1-1:1.0 belongs to 1-1.
    fs::create_directories(devices() / name);
    write(devices() / name / "bInterfaceClass", interface_class);
    // The interface exists but has no node, so there is no terminal to hand out; such a call is
    // made only for its effect on the tree.
    if (lp < 0) return nullptr;
    const std::string node = "lp" + std::to_string(lp);
    fs::create_directories(devices() / name / group / node);
    // An lp number may be used once in a tree: a second use would replace the first terminal, and
    // create_symlink would then throw because the link exists.
    auto& pty = printers_[lp];
    pty = std::make_unique<PseudoTerminal>();
    // Opening dev/usb/lpN follows the link to the terminal's device side, while the test holds the
    // other side and plays the printer.
    fs::create_symlink(pty->device(), root_ / "dev" / "usb" / node);
    // The tree keeps ownership; the pointer is good as long as this FakeUsb lives.
    return pty.get();
  }
  // A device with one printer interface.
  PseudoTerminal* printer(const std::string& name, const std::string& vid, const std::string& pid, int lp,
                          const std::string& serial = "") {
    device(name, vid, pid, serial);
    return interface(name + ":1.0", "07", lp);
  }

 private:
  // The temporary stream is closed at the end of the statement, so the file is complete on return.
  // The line end is there as in real sysfs attributes, and the library must drop it: the expected
  // paths hold SN42 and nothing after it.
  static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text << "\n"; }

  fs::path root_;
  std::map<int, std::unique_ptr<PseudoTerminal>> printers_;
};

// Every test leaves the lists as it found them: empty.
class UsbSysfs : public ::testing::Test {
 protected:
  // Runs before the usb member is destroyed, so the library lets go of its devices while the
  // terminals still exist. Id 0 is the latest port, so the loop closes from the end of the list. A
  // handle from OpenUsbByHandle is not in usb_ports, and a test has to close it itself.
  void TearDown() override {
    while (CloseUsb(0) == 1 || ravo::ports::usb_ports.count() > 0) {
    }
    while (auto entry = ravo::ports::unified_handles.remove(0)) ravo::ports::close_device(entry->usb.device);
  }
  // Built anew for each test, so lp numbers and bus-port names can be reused from test to test.
  FakeUsb usb;
};

// The exported functions take char* even for data they only send. The pointer is valid while the
// string lives and is not resized.
char* bytes(std::string& text) { return text.data(); }

// A path is put together from the ids in lower case, then the serial or else the bus-port name,
// then the GUID of the interface class asked for. The same hardware therefore gets a different
// path in each of the two lists.
TEST_F(UsbSysfs, DevicesAndPrinterInterfacesGetWindowsStylePaths) {
  usb.device("usb1", "1d6b", "0002");  // a root hub: not among the USB devices
  usb.device("1-1", "0416", "5011", "SN42");
  usb.interface("1-1:1.0", "07", 0);
  usb.device("1-2", "04B8", "0E15");         // no serial: named by bus-port; ids written in capitals
  usb.interface("1-2:1.0", "03");            // not a printer
  usb.interface("1-2:1.1", "07", 1, "usb");  // an older kernel's node group

  const auto devices = ravo::platform::list_usb_interfaces(UsbInterfaceClass::usb_device, 20);
  // The result is an optional: having no list at all is a different outcome from an empty list,
  // and it must be ruled out before the size is read.
  ASSERT_TRUE(devices);
  ASSERT_EQ(devices->size(), 2u);
  EXPECT_EQ((*devices)[0].path, "\\\\?\\usb#vid_0416&pid_5011#SN42#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
  EXPECT_EQ((*devices)[0].node, (usb.root() / "dev/usb/lp0").string());
  EXPECT_EQ((*devices)[1].path, "\\\\?\\usb#vid_04b8&pid_0e15#1-2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
  EXPECT_EQ((*devices)[1].node, (usb.root() / "dev/usb/lp1").string()) << "the device's printer interface";
  for (const auto& found : *devices) EXPECT_EQ(found.flags, 1u);

  const auto printers = ravo::platform::list_usb_interfaces(UsbInterfaceClass::usb_printer, 20);
  ASSERT_TRUE(printers);
  ASSERT_EQ(printers->size(), 2u) << "class 07 interfaces only";
  EXPECT_EQ((*printers)[0].path, "\\\\?\\usb#vid_0416&pid_5011#SN42#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}");
  EXPECT_EQ((*printers)[1].path, "\\\\?\\usb#vid_04b8&pid_0e15#1-2#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}");
  EXPECT_EQ((*printers)[1].node, (usb.root() / "dev/usb/lp1").string());

  // The last argument caps the list: two devices are present and one comes back.
  EXPECT_EQ(ravo::platform::list_usb_interfaces(UsbInterfaceClass::usb_device, 1)->size(), 1u);
}

// Two kinds of absence give two codes. With no tree at all the opens return -3; with a bus folder
// that has no usb in it the search runs, finds nothing and returns -1. OpenUsbByHandle cannot tell
// them apart and gives nullptr for both.
TEST_F(UsbSysfs, WithoutSysfsThereIsNoSetAndWithoutAUsbBusNoPrinter) {
  ravo::platform::set_usb_roots((usb.root() / "nothing").string(), "/dev");
  EXPECT_EQ(OpenUsb(), -3);
  EXPECT_EQ(OpenUsbByHandle(), nullptr);
  EXPECT_EQ(uniOpenUsbRead(), -3);
  fs::create_directories(usb.root() / "bare" / "bus");
  ravo::platform::set_usb_roots((usb.root() / "bare").string(), "/dev");
  EXPECT_EQ(OpenUsb(), -1);
  EXPECT_EQ(OpenUsbByHandle(), nullptr);
  EXPECT_EQ(OpenUsbByVidPid(0x0416, 0x5011), -1);
  // The one-shot write opens a printer before it looks at the data, so even an empty job reports
  // the failed open, -4.
  EXPECT_EQ(usbportwrite(0, nullptr), -4);
}

TEST_F(UsbSysfs, OpenWriteReadClose) {
  PseudoTerminal* printer = usb.printer("1-1", "0416", "5011", 0);
  ASSERT_EQ(OpenUsb(), 1);
  // The line feed is the telling byte: a terminal with output processing switched on would turn 0A
  // into 0D 0A.
  std::string text = "RAVO\n";
  EXPECT_EQ(WriteUsb(1, bytes(text), 5), 5);
  EXPECT_EQ(to_hex(printer->receive_all()), "52 41 56 4F 0A") << "bytes pass unchanged";
  printer->send(hex("12 34"));
  char reply[24] = {};
  EXPECT_EQ(ReadUsb(0, reply, 24), 2) << "a read returns what the printer sent, without waiting to fill";
  EXPECT_EQ(reply[0], 0x12);
  EXPECT_EQ(reply[1], 0x34);
  // Sent before the write on purpose: if writing flushed the input, the read after it would not
  // find 55.
  printer->send(hex("55"));
  EXPECT_EQ(WriteUsb(1, bytes(text), 1), 1);
  EXPECT_EQ(ReadUsb(1, reply, 24), 1) << "a write discards nothing the printer sent";
  EXPECT_EQ(reply[0], 0x55);
  EXPECT_EQ(CloseUsb(1), 1);
  EXPECT_EQ(WriteUsb(1, bytes(text), 1), 0);
  EXPECT_EQ(CloseUsb(1), 0);
}

// A silent printer is not an error for ReadUsb: it gives up by itself and reports 0 bytes. Only
// the upper limit is checked, with room for a slow machine.
TEST_F(UsbSysfs, AReadWithNothingToReadReturns0WithinItsBound) {
  usb.printer("1-1", "0416", "5011", 0);
  ASSERT_EQ(OpenUsb(), 1);
  char reply[8];
  const auto start = Clock::now();
  EXPECT_EQ(ReadUsb(1, reply, 8), 0);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
}

// One command to try: its text for the failure message, a call that takes just the port, and the
// bytes expected as hex.
struct Row {
  const char* call;
  int (*usb)(unsigned short);
  const char* bytes;
};
// args is a whole parenthesised argument list, pasted right after the function name. It refers to
// the port as p, so the lambda's parameter must keep that name. The lambda captures nothing, which
// lets it become a plain function pointer.
#define ROW(stem, args, bytes) Row{#stem #args, [](unsigned short p) { return Usb##stem args; }, bytes},
const Row rows[] = {RAVO_COMMAND_ROWS(ROW)};
#undef ROW

// Each row is called three times: for port 1, for port 0, which here means port 2, and for port 3,
// which does not exist. Reading both printers after each call shows that the bytes reached the
// right one.
TEST_F(UsbSysfs, EveryCommandSendsItsBytesThroughTheUsbFamily) {
  PseudoTerminal* first = usb.printer("1-1", "0416", "5011", 0);
  PseudoTerminal* second = usb.printer("1-2", "0483", "7540", 1);
  // This open takes the first printer found, 1-1, so the open by ids after it gets port 2 and
  // becomes the latest.
  ASSERT_EQ(OpenUsb(), 1);
  ASSERT_EQ(OpenUsbByVidPid(0x0483, 0x7540), 2);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    // These commands return the number of bytes sent, so the expected result comes from the row
    // itself: three hex pairs mean 3.
    const int length = static_cast<int>(hex(row.bytes).size());
    EXPECT_EQ(row.usb(1), length);
    EXPECT_EQ(to_hex(first->receive_all(30)), row.bytes);
    EXPECT_EQ(row.usb(0), length) << "0 names the most recent USB port";
    EXPECT_EQ(to_hex(second->receive_all(30)), row.bytes);
    EXPECT_EQ(row.usb(3), 0);
  }
  // Bytes sent by mistake in one row would spoil the comparison in the next; this last look covers
  // the final row.
  EXPECT_EQ(to_hex(first->receive_all(30)), "");
  EXPECT_EQ(to_hex(second->receive_all(30)), "");
}

// Like Row, but the result is stated separately, as is the result for a port that is not open,
// because neither is worked out from the byte count here.
struct DataRow {
  const char* call;
  int (*usb)(unsigned short);
  std::string bytes;
  int result;
  int unknown_port_result;
};
#define ROW(stem, args, bytes, result, unknown) \
  DataRow{#stem #args, [](unsigned short p) { return Usb##stem args; }, bytes, result, unknown},
const DataRow data_rows[] = {RAVO_DATA_COMMAND_ROWS(ROW)};
#undef ROW

// A call that must return its code and send nothing, so no bytes are listed.
struct RefusedRow {
  const char* call;
  int (*usb)(unsigned short);
  int result;
};
#define ROW(stem, args, result) RefusedRow{#stem #args, [](unsigned short p) { return Usb##stem args; }, result},
const RefusedRow refused_rows[] = {RAVO_REFUSED_COMMAND_ROWS(ROW)};
#undef ROW

// Only one port is open, so id 2 is the unknown one.
TEST_F(UsbSysfs, CommandsWithCallerDataSendTheirWholeStreamThroughTheUsbFamily) {
  PseudoTerminal* printer = usb.printer("1-1", "0416", "5011", 0);
  ASSERT_EQ(OpenUsb(), 1);
  for (const DataRow& row : data_rows) {
    SCOPED_TRACE(row.call);
    EXPECT_EQ(row.usb(1), row.result);
    EXPECT_EQ(to_hex(printer->receive_all(30)), row.bytes);
    EXPECT_EQ(row.usb(2), row.unknown_port_result);
  }
  // Nothing is read between these calls, so the single check after the loop catches a stray byte
  // from any of them.
  for (const RefusedRow& row : refused_rows) {
    SCOPED_TRACE(row.call);
    EXPECT_EQ(row.usb(1), row.result);
  }
  EXPECT_EQ(to_hex(printer->receive_all(30)), "");
}

// The call returns the 3 bytes it wrote, not the printer's answer; the answer stays in the input
// until ReadUsb fetches it.
TEST_F(UsbSysfs, ARealTimeStatusRequestIsAnsweredThroughReadUsb) {
  PseudoTerminal* printer = usb.printer("1-1", "0416", "5011", 0);
  ASSERT_EQ(OpenUsb(), 1);
  EXPECT_EQ(UsbsendRealtimestatus(1, 2), 3);  // DLE EOT 2: off-line causes
  ASSERT_EQ(to_hex(printer->receive_all(30)), "10 04 02");
  printer->send(hex("12"));
  char reply[4] = {};
  EXPECT_EQ(ReadUsb(1, reply, 4), 1);
  EXPECT_EQ(reply[0], 0x12);
}

// The answer byte is returned as a signed char: 0x90 is 144, and 144 - 256 gives -112. The second
// byte of that answer must not affect the result.
TEST_F(UsbSysfs, StatusRequestReturnsTheFirstByteSigned) {
  PseudoTerminal* printer = usb.printer("1-1", "0416", "5011", 0);
  ASSERT_EQ(OpenUsb(), 1);
  const struct {
    const char* answer;
    int result;
  } answers[] = {{"16", 22}, {"90 16", -112}, {"7F", 127}, {"80", -128}};
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.answer);
    // The request and the wait for its answer are one call, so the printer has to answer from
    // another thread. It replies only to the right request, and it is joined in each pass because
    // it holds references to the loop's variables.
    std::thread printer_side([&] {
      if (to_hex(printer->receive(3, 2000)) == "10 04 01") printer->send(hex(answer.answer));  // DLE EOT 1
    });
    EXPECT_EQ(UsbReadStatues(1, 1, 2000), answer.result);
    printer_side.join();
    char rest[24];
    // Takes away anything left over, such as the 16 that follows 90, which could otherwise pass
    // for the next answer. The count is not checked, since often nothing is left.
    ReadUsb(1, rest, 24);
  }
  std::thread printer_side([&] {
    if (to_hex(printer->receive(3, 2000)) == "10 04 04") printer->send(hex("12"));
  });
  // 0x104 & 0xFF is 4, hence the request 10 04 04.
  EXPECT_EQ(UsbReadStatues(0, 0x104, 2000), 0x12) << "n is sent as its low byte; id 0 is the latest port";
  printer_side.join();
  std::thread late_printer([&] {
    if (to_hex(printer->receive(3, 2000)) != "10 04 01") return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // after two empty reads
    printer->send(hex("33"));
  });
  // As an unsigned number -1 is 4294967295 ms, some 49 days, so the call must outlast the 1.2
  // seconds of silence.
  EXPECT_EQ(UsbReadStatues(1, 1, -1), 0x33) << "a negative time-out is nearly 2^32 ms: it waits";
  late_printer.join();
}

// A time-out of 0 still sends the request but skips the reading, so the byte that was waiting
// survives for ReadUsb. The codes differ: -2 means no answer in time, -1 means no such port, and
// in that case nothing is sent.
TEST_F(UsbSysfs, StatusRequestWithoutTimeReadsNothingAndWithoutPortSendsNothing) {
  PseudoTerminal* printer = usb.printer("1-1", "0416", "5011", 0);
  ASSERT_EQ(OpenUsb(), 1);
  printer->send(hex("16"));
  EXPECT_EQ(UsbReadStatues(1, 1, 0), -2);
  EXPECT_EQ(to_hex(printer->receive_all()), "10 04 01");
  char left[24];
  EXPECT_EQ(ReadUsb(1, left, 24), 1) << "the printer's byte is still unread";
  EXPECT_EQ(left[0], 0x16);

  const auto start = Clock::now();
  EXPECT_EQ(UsbReadStatues(1, 2, 600), -2) << "a silent printer";
  const auto waited = Clock::now() - start;
  // The wait may run past the time asked for but may not end before it, so the lower limit is
  // exact and the upper one is loose.
  EXPECT_GE(waited, std::chrono::milliseconds(600));
  EXPECT_LT(waited, std::chrono::milliseconds(2500));
  EXPECT_EQ(to_hex(printer->receive_all()), "10 04 02");

  EXPECT_EQ(UsbReadStatues(9, 1, 1000), -1);
  EXPECT_EQ(to_hex(printer->receive_all()), "");
}

// The opens do not share one list of vendors. 22a0 is accepted by OpenUsbByHandle but not by
// OpenUsb or uniOpenUsb; 2d37 is accepted by OpenUsb but not by uniOpenUsb. uniOpenUsbRead and the
// opens by ids do not depend on those lists.
TEST_F(UsbSysfs, EachOpenAcceptsItsOwnVendors) {
  usb.printer("1-1", "22a0", "0001", 0);
  EXPECT_EQ(OpenUsb(), -1);
  EXPECT_EQ(uniOpenUsb(), -1);
  HANDLE device = OpenUsbByHandle();
  EXPECT_NE(device, nullptr);
  EXPECT_NE(device, not_opened);
  EXPECT_EQ(CloseUsbByHandle(device), 1);

  // From here the library searches this tree only; the printer of the first one is out of its
  // sight.
  FakeUsb other;
  other.printer("3-1", "2d37", "0002", 0);
  EXPECT_EQ(uniOpenUsb(), -1);
  EXPECT_EQ(uniOpenUsbRead(), 1) << "any vendor's printer interface";
  // The device must be closed as well as taken off the list, or the OpenUsb that follows would
  // find the printer in use.
  ravo::ports::close_device(ravo::ports::unified_handles.remove(1)->usb.device);
  EXPECT_EQ(OpenUsb(), 1);
  EXPECT_EQ(CloseUsb(1), 1);
  EXPECT_EQ(OpenUsbByVidPid(0x2D37, 0x0002), 1);
  EXPECT_EQ(OpenUsbByVidPid(0x2D37, 0x0003), -1);
  // Ids must lie within 0 to 0xFFFF: 0x10000 is the first value above and -1 the first below. Such
  // ids give -4, while valid ids that match no device give -1.
  EXPECT_EQ(OpenUsbByVidPid(0x10000, 2), -4);
  EXPECT_EQ(OpenUsbByVidPid(-1, 2), -4);
  EXPECT_EQ(uniOpenUsbByVidPid(0x2D37, -1), -4);
  EXPECT_EQ(ravo::ports::usb_ports.count(), 1);
}

// The printers are opened against their bus order, so port 1 is the second device and OpenUsb is
// left with the first. An open without ids records 0 rather than the ids of the device it found.
TEST_F(UsbSysfs, OpensByIdsKeepTheIdsInTheRecord) {
  usb.printer("1-1", "0416", "5011", 0);
  usb.printer("1-2", "0483", "7540", 1);
  ASSERT_EQ(OpenUsbByVidPid(0x0483, 0x7540), 1);
  ASSERT_EQ(OpenUsb(), 2);
  EXPECT_EQ(ravo::ports::usb_ports.find(1)->vid, 0x0483);
  EXPECT_EQ(ravo::ports::usb_ports.find(1)->pid, 0x7540);
  EXPECT_EQ(ravo::ports::usb_ports.find(2)->vid, 0);
  // Frees the 0416 printer; while port 2 held it, the unified open below would fail.
  CloseUsb(2);
  ASSERT_EQ(uniOpenUsbByVidPid(0x0416, 0x5011), 1);
  const auto entry = ravo::ports::unified_handles.find(1);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->kind, 0) << "USB";
  EXPECT_EQ(entry->usb.vid, 0x0416);
  EXPECT_EQ(entry->usb.pid, 0x5011);
  EXPECT_FALSE(entry->usb.read_only);
}

// The interface is listed but has no node to open. OpenUsbByHandle therefore returns not_opened
// and not nullptr, and no failed open may leave an entry in either list.
TEST_F(UsbSysfs, ADeviceWithoutUsblpCannotBeOpened) {
  usb.device("1-1", "0416", "5011");
  usb.interface("1-1:1.0", "07");  // a printer interface that no driver serves
  EXPECT_EQ(OpenUsb(), -1);
  EXPECT_EQ(OpenUsbByHandle(), not_opened);
  EXPECT_EQ(OpenUsbByVidPid(0x0416, 0x5011), -1);
  EXPECT_EQ(uniOpenUsb(), -1);
  EXPECT_EQ(uniOpenUsbRead(), -1);
  EXPECT_EQ(ravo::ports::usb_ports.count(), 0);
  EXPECT_EQ(ravo::ports::unified_handles.count(), 0);
}

// A printer has one holder at a time, whichever function opened it. The one-shot write is refused
// too, since it needs an open of its own.
TEST_F(UsbSysfs, AnOpenPrinterIsNotOpenedAgain) {
  usb.printer("1-1", "0416", "5011", 0);
  ASSERT_EQ(OpenUsb(), 1);
  EXPECT_EQ(OpenUsb(), -1);
  EXPECT_EQ(OpenUsbByVidPid(0x0416, 0x5011), -1);
  EXPECT_EQ(OpenUsbByHandle(), not_opened);
  EXPECT_EQ(uniOpenUsb(), -1);
  EXPECT_EQ(uniOpenUsbRead(), -1);
  EXPECT_EQ(usbportwrite(0, nullptr), -4);
  EXPECT_EQ(ravo::ports::usb_ports.count(), 1);
  EXPECT_EQ(CloseUsb(1), 1);
  EXPECT_EQ(uniOpenUsb(), 1) << "free again once closed";
}

TEST_F(UsbSysfs, TheDeviceHandleFunctions) {
  PseudoTerminal* printer = usb.printer("1-1", "0416", "5011", 0);
  HANDLE device = OpenUsbByHandle();
  ASSERT_NE(device, nullptr);
  ASSERT_NE(device, not_opened);
  EXPECT_EQ(OpenUsb(), -1) << "the caller holds it";
  std::string text = "ABC";
  // 99 is a value no call here would produce, so a count that was never written shows up.
  DWORD count = 99;
  EXPECT_EQ(WriteUsbByHandle(device, bytes(text), 3, &count), 1);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(WriteUsbByHandle(device, bytes(text), 2, nullptr), 1) << "no count wanted";
  EXPECT_EQ(to_hex(printer->receive_all()), "41 42 43 41 42");
  printer->send(hex("07 08"));
  char reply[16];
  count = 99;
  // The handle functions return 1 for success and report the number of bytes through the pointer:
  // 2 bytes came, though 16 were allowed.
  EXPECT_EQ(ReadUsbbyHandle(device, reply, 16, &count), 1);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(reply[1], 0x08);
  printer->send(hex("09"));
  EXPECT_EQ(ReadUsbbyHandle(device, reply, 16, nullptr), 1);
  EXPECT_EQ(reply[0], 0x09);
  EXPECT_EQ(ravo::ports::usb_ports.count(), 0) << "nothing registered";
  EXPECT_EQ(CloseUsbByHandle(device), 1);
  EXPECT_EQ(OpenUsb(), 1) << "free again";
}

// The calls run first with invalid handles while a port is open, then with a valid handle. The
// port has to be closed in between, because the printer allows one holder.
TEST_F(UsbSysfs, BadBuffersSendNothing) {
  PseudoTerminal* printer = usb.printer("1-1", "0416", "5011", 0);
  ASSERT_EQ(OpenUsb(), 1);
  std::string text = "AB";
  char reply[4];
  // The lowest int is written as a subtraction because 2147483648 does not fit in an int.
  struct Case {
    const char* why;
    char* buffer;
    int length;
  } cases[] = {
      {"null data", nullptr, 2}, {"negative length", text.data(), -1}, {"most negative", text.data(), -0x7FFFFFFF - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(WriteUsb(1, c.buffer, c.length), 0);
    EXPECT_EQ(ReadUsb(1, c.buffer == nullptr ? nullptr : reply, c.length), 0);
    DWORD count = 99;
    EXPECT_EQ(WriteUsbByHandle(nullptr, text.data(), 2, &count), 0) << "no device";
    // A refused write still sets the count, to 0, so a caller does not see a stale number.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ReadUsbbyHandle(not_opened, reply, 4, nullptr), 0);
  }
  EXPECT_EQ(CloseUsbByHandle(nullptr), 0);
  EXPECT_EQ(CloseUsbByHandle(not_opened), 0);
  EXPECT_EQ(CloseUsb(1), 1);
  HANDLE device = OpenUsbByHandle();
  ASSERT_NE(device, not_opened);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DWORD count = 99;
    EXPECT_EQ(WriteUsbByHandle(device, c.buffer, c.length, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ReadUsbbyHandle(device, c.buffer == nullptr ? nullptr : reply, c.length, nullptr), 0);
  }
  EXPECT_EQ(usbportwrite(5, nullptr), -4) << "the caller holds the printer";
  EXPECT_EQ(CloseUsbByHandle(device), 1);
  // With the printer free the open succeeds and the null data is what fails: -10 here against -4
  // just above.
  EXPECT_EQ(usbportwrite(5, nullptr), -10) << "null data: refused at the first piece";
  EXPECT_EQ(to_hex(printer->receive_all()), "");
}

// Ids are positions in the list, not fixed names. Once port 1 is closed, b answers to 1 and c to
// 2, and 3 is unknown; a caller that kept an old id would reach another printer.
TEST_F(UsbSysfs, ClosingPort1RenumbersTheLaterPorts) {
  PseudoTerminal* a = usb.printer("1-1", "0416", "5011", 0);
  PseudoTerminal* b = usb.printer("1-2", "0483", "7540", 1);
  PseudoTerminal* c = usb.printer("1-3", "1fc9", "0001", 2);
  ASSERT_EQ(OpenUsbByVidPid(0x0416, 0x5011), 1);
  ASSERT_EQ(OpenUsbByVidPid(0x0483, 0x7540), 2);
  ASSERT_EQ(OpenUsbByVidPid(0x1FC9, 0x0001), 3);
  EXPECT_EQ(CloseUsb(1), 1);
  std::string text = "x";
  EXPECT_EQ(WriteUsb(1, bytes(text), 1), 1);
  EXPECT_EQ(to_hex(b->receive_all()), "78");
  EXPECT_EQ(WriteUsb(2, bytes(text), 1), 1);
  EXPECT_EQ(to_hex(c->receive_all()), "78");
  EXPECT_EQ(WriteUsb(3, bytes(text), 1), 0);
  EXPECT_EQ(WriteUsb(-1, bytes(text), 1), 0);
  // Cut to 16 bits, 65537 would be 1 and the byte would go to b.
  EXPECT_EQ(WriteUsb(65537, bytes(text), 1), 0) << "USB ids use the whole int";
  EXPECT_EQ(CloseUsb(0), 1) << "the latest: c";
  EXPECT_EQ(WriteUsb(0, bytes(text), 1), 1);
  EXPECT_EQ(to_hex(b->receive_all()), "78");
  EXPECT_EQ(to_hex(a->receive_all()), "");
  EXPECT_EQ(to_hex(c->receive_all()), "");
}

// This entry reads like any other, but its writes are turned away with 0 before a byte reaches the
// printer.
TEST_F(UsbSysfs, ReadOnlyUnifiedEntryReadsWithinHalfASecondAndWritesNothing) {
  PseudoTerminal* printer = usb.printer("1-1", "1234", "5678", 0);  // no accepted vendor: any will do
  ASSERT_EQ(uniOpenUsbRead(), 1);
  const auto entry = ravo::ports::unified_handles.find(1);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->kind, 0);
  EXPECT_TRUE(entry->usb.read_only);
  // with_entry returns its second argument when the id is unknown; -99 cannot be taken for a byte
  // count.
  const auto read = [](char* buffer, int length) {
    return ravo::ports::unified_handles.with_entry(1, -99, [&](const ravo::ports::UnifiedRecord& e) {
      return ravo::ports::read_usb_entry(e.usb, buffer, length);
    });
  };
  char reply[24];
  const auto start = Clock::now();
  EXPECT_EQ(read(reply, 24), 0) << "a silent printer";
  const auto waited = Clock::now() - start;
  // The read waits about half a second; 450 leaves a little slack for timing.
  EXPECT_GE(waited, std::chrono::milliseconds(450));
  EXPECT_LT(waited, std::chrono::milliseconds(1500));
  printer->send(hex("14 15"));
  EXPECT_EQ(read(reply, 24), 2) << "a later read works as ever";
  EXPECT_EQ(reply[0], 0x14);
  std::string text = "AB";
  EXPECT_EQ(ravo::ports::write_usb_entry(entry->usb, text.data(), 2), 0) << "read-only";
  EXPECT_EQ(to_hex(printer->receive_all()), "");
}

TEST_F(UsbSysfs, UnifiedOpensAppendUsbEntries) {
  PseudoTerminal* printer = usb.printer("1-1", "0416", "5011", 0);
  ASSERT_EQ(uniOpenUsb(), 1);
  ASSERT_EQ(ravo::ports::unified_handles.count(), 1);
  // Id 0 means the latest entry on the unified list too.
  const auto entry = ravo::ports::unified_handles.find(0);
  EXPECT_EQ(entry->kind, 0);
  EXPECT_FALSE(entry->usb.read_only);
  std::string text = "OK";
  EXPECT_EQ(ravo::ports::write_usb_entry(entry->usb, text.data(), 2), 2);
  EXPECT_EQ(to_hex(printer->receive_all()), "4F 4B");
  EXPECT_EQ(ravo::ports::usb_ports.count(), 0) << "the USB registry is a list of its own";
}

// usbportwrite finds, opens and closes a printer by itself. The printer held as port 1 is passed
// over, the job goes to the free one, and no entry is added to the list.
TEST_F(UsbSysfs, OneShotWriteSendsEveryByteInOrderAndLeavesTheIdsAlone) {
  PseudoTerminal* printer = usb.printer("1-1", "0416", "5011", 0);
  PseudoTerminal* held = usb.printer("1-2", "0483", "7540", 1);
  ASSERT_EQ(OpenUsbByVidPid(0x0483, 0x7540), 1);

  std::vector<char> job(200000);
  // i * 7 alone repeats every 256 bytes; the i / 251 term shifts the pattern, so a lost or swapped
  // block shows. Byte 0 is 0, while byte 256 is 1792 + 1, whose low byte is 1.
  for (std::size_t i = 0; i < job.size(); ++i) job[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  ByteVector arrived;
  // The job is far larger than a terminal buffers, so without a reader on the other side the write
  // would stall.
  std::thread printer_side([&] { arrived = printer->receive(job.size(), 10000); });
  EXPECT_EQ(usbportwrite(static_cast<unsigned>(job.size()), job.data()), 0);
  printer_side.join();
  // The sizes must agree before the comparison, because std::equal reads as many bytes from job as
  // have arrived.
  ASSERT_EQ(arrived.size(), job.size());
  EXPECT_TRUE(std::equal(arrived.begin(), arrived.end(), reinterpret_cast<const std::uint8_t*>(job.data())));
  EXPECT_EQ(ravo::ports::usb_ports.count(), 1);
  EXPECT_EQ(ravo::ports::usb_ports.find(1)->vid, 0x0483) << "the held port keeps id 1";
  EXPECT_EQ(usbportwrite(0, nullptr), 0) << "nothing to send";
  EXPECT_EQ(to_hex(held->receive_all()), "");
}

// A length above INT_MAX is no print job (a -1 for the unsigned length is 4 GiB): refused with the write
// failure code before the open, so that nothing beyond the caller's bytes is read.
TEST_F(UsbSysfs, OneShotLengthsAboveIntMaxAreRefusedUnopened) {
  // The printer is there and free, so a refusal with -10 cannot be confused with a failed open,
  // which gives -4. 0x80000000 is the smallest length refused, one above INT_MAX.
  PseudoTerminal* printer = usb.printer("1-1", "0416", "5011", 0);
  char data[] = "ab";
  EXPECT_EQ(usbportwrite(0xFFFFFFFFu, data), -10);
  EXPECT_EQ(usbportwrite(0x80000000u, data), -10);
  EXPECT_EQ(to_hex(printer->receive_all()), "");
  EXPECT_EQ(ravo::ports::usb_ports.count(), 0);
}

// usbPrintImg1d76 through a USB printer of the fake tree.
class Pictures : public UsbSysfs {
 protected:
  // A large raster can pass what the terminal holds: the printer reads while the call writes.
  static std::pair<int, ByteVector> print(PseudoTerminal& printer, int port, const std::string& path, int index) {
    // The task holds references to the arguments; result.get() waits for it to end before they go
    // out of scope.
    auto result =
        std::async(std::launch::async, [&] { return usbPrintImg1d76(port, const_cast<char*>(path.c_str()), index); });
    ByteVector bytes = printer.receive_all(300);
    const int printed = result.get();
    // The first read may stop at a pause before the call has finished, so the tail is collected
    // once it has.
    const ByteVector rest = printer.receive_all(100);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return {printed, bytes};
  }
  // Read as one number, 0x7A1200 is 8,000,000 and 0x7A11FF is 7,999,999. The palette thus has a
  // colour at the threshold and one just below it, and a comparison that is off by one changes the
  // raster.
  static const std::vector<std::uint32_t>& palette() {
    static const std::vector<std::uint32_t> colours = {0x000000, 0xFFFFFF, 0x797979, 0x7A7A7A,
                                                       0x7A11FF, 0x7A1200, 0xC8C8C8, 0xFEFEFE};
    return colours;
  }
};

// The index selects a least width: 384, 512, 576 or 640 dots for 0 to 3. A narrower picture gives
// -4 and sends nothing; an equal or wider one is sent at its own full width.
TEST_F(Pictures, UsbRasterPrintHoldsThePictureAgainstThePrintWidth) {
  PseudoTerminal* printer = usb.printer("1-1", "0416", "5011", 0);
  ASSERT_EQ(OpenUsb(), 1);
  const struct {
    int index;
    std::uint32_t width;
    int result;
  } cases[] = {
      {0, 383, -4}, {0, 384, 1}, {0, 1000, 1}, {1, 511, -4}, {1, 512, 1}, {1, 576, 1},
      {2, 575, -4}, {2, 576, 1}, {3, 576, -4}, {3, 639, -4}, {3, 640, 1}, {3, 641, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + ": " + std::to_string(c.width));
    const TestPicture picture = pattern_picture(c.width, 5, palette(), c.width);
    // The name depends on the width alone, so cases of equal width write the same file again; the
    // picture is the same as well, its seed being the width.
    const std::string path =
        write_temp_file("usb-" + std::to_string(c.width) + ".png", png_file(picture, PngKind::rgb));
    auto [result, bytes] = print(*printer, 1, path, c.index);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(to_hex(bytes), c.result == 1 ? to_hex(reference::raster(picture, reference::threshold_8000000)) : "");
  }
}

TEST_F(Pictures, UsbRasterPrintOfAFullPicture) {
  PseudoTerminal* printer = usb.printer("1-1", "0416", "5011", 0);
  ASSERT_EQ(OpenUsb(), 1);
  const TestPicture picture = pattern_picture(576, 300, palette(), 41);
  const std::string path = write_temp_file("usb-576x300.bmp", bmp_file(picture, 24, false));
  auto [result, bytes] = print(*printer, 1, path, 2);
  EXPECT_EQ(result, 1);
  // One bit per dot makes 576 / 8 = 72 bytes a row; with 300 rows and the 8-byte header that is
  // 21608 bytes.
  ASSERT_EQ(bytes.size(), 72u * 300 + 8);
  // The size is little-endian: 48 00 is 72 bytes across and 2C 01 is 0x012C, 300 rows.
  EXPECT_EQ(to_hex(ByteVector(bytes.begin(), bytes.begin() + 8)), "1D 76 30 00 48 00 2C 01");
  EXPECT_EQ(to_hex(bytes), to_hex(reference::raster(picture, reference::threshold_8000000)));
  auto [narrow, none] = print(*printer, 0, path, 3);
  EXPECT_EQ(narrow, -4) << "port 0 is the most recent";
  EXPECT_EQ(to_hex(none), "");
}

// Many cases have two faults, and the code returned shows which check comes first: the port (0), a
// null or blank path (-1), a missing file (-2), the index (-3), then the picture's contents (-6).
TEST_F(Pictures, UsbRasterPrintRefusesInItsOrderAndSendsNothing) {
  PseudoTerminal* first = usb.printer("1-1", "0416", "5011", 0);
  PseudoTerminal* second = usb.printer("1-2", "0416", "5011", 1);
  ASSERT_EQ(OpenUsb(), 1);
  ByteVector truncated = png_file(pattern_picture(400, 40, palette(), 42), PngKind::rgb);
  // Half the file keeps the PNG start intact, so the picture looks valid until its data runs out.
  truncated.resize(truncated.size() / 2);
  // 640 dots satisfy every index from 0 to 3, so width is never the reason this file is refused.
  const std::string good = write_temp_file("usb-good.png", png_file(plain_picture(640, 2, 0), PngKind::rgb));
  // The blank stays part of the name: the path is not trimmed, so no such file is found. The
  // strings are named variables because the table keeps only their c_str pointers.
  const std::string blank_good = " " + good, missing = temp_directory() + "/usb-absent.png";
  const std::string broken = write_temp_file("usb-truncated.png", truncated), directory = temp_directory();
  const struct {
    const char* what;
    int port;
    const char* path;
    int index;
    int result;
  } cases[] = {
      {"unknown port, null path", 2, nullptr, 9, 0},
      {"negative port", -1, good.c_str(), 0, 0},
      {"unknown port, missing file", 3, missing.c_str(), 0, 0},
      {"null path", 1, nullptr, 4, -1},
      {"empty path", 1, "", 0, -1},
      {"blank path", 1, "  ", 0, -1},
      {"missing file, bad index", 1, missing.c_str(), -1, -2},
      {"blank before a good path", 1, blank_good.c_str(), 0, -2},
      {"index 4", 1, good.c_str(), 4, -3},
      {"index -1, not a picture", 1, broken.c_str(), -1, -3},
      {"truncated PNG", 1, broken.c_str(), 0, -6},
      {"directory", 1, directory.c_str(), 0, -6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(usbPrintImg1d76(c.port, const_cast<char*>(c.path), c.index), c.result);
    EXPECT_EQ(to_hex(first->receive_all(50)), "");
  }
  EXPECT_EQ(to_hex(second->receive_all(50)), "") << "the second printer was never opened";
}

// libravo's usb: printers go through the same search: the first printer, or the one with the ids.
TEST_F(UsbSysfs, LibravoPrintersAreFoundByTheSameSearch) {
  usb.device("1-1", "1a2b", "0001");  // no printer interface: never chosen
  PseudoTerminal* printer = usb.printer("1-2", "0416", "5011", 0);
  // Each pass opens the same printer, which works because the Printer of the previous pass is
  // destroyed, and its device released, at the end of the loop body.
  for (const char* text : {"usb:", "usb:0416:5011"}) {
    SCOPED_TRACE(text);
    ravo::api::PrinterUri uri;
    ASSERT_EQ(ravo::api::parse_uri(text, uri), ravo::api::Result::ok);
    std::unique_ptr<ravo::api::Printer> opened;
    ASSERT_EQ(ravo::api::Printer::open(uri, 1000, opened), ravo::api::Result::ok);
    const std::string job = "\x1b@usb";  // ESC @ and text
    EXPECT_EQ(opened->write(job.data(), job.size(), 1000), ravo::api::Result::ok);
    EXPECT_EQ(to_hex(printer->receive_all()), "1B 40 75 73 62");
    printer->send(hex("12"));
    unsigned char answer[8];
    EXPECT_EQ(opened->read(answer, sizeof answer, 1000), 1);
    EXPECT_EQ(answer[0], 0x12);
  }
  // A printer that never answers, and one that stops taking bytes: each transfer ends at its time-out.
  {
    ravo::api::PrinterUri uri;
    ASSERT_EQ(ravo::api::parse_uri("usb:0416:5011", uri), ravo::api::Result::ok);
    std::unique_ptr<ravo::api::Printer> opened;
    ASSERT_EQ(ravo::api::Printer::open(uri, 1000, opened), ravo::api::Result::ok);
    unsigned char answer[8];
    // 8 MiB is far more than the terminal takes with nobody reading, so the write is sure to get
    // stuck.
    const std::string job(8u << 20, ' ');
    for (const bool reading : {true, false}) {
      SCOPED_TRACE(reading ? "read" : "write");
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(reading ? opened->read(answer, sizeof answer, 300) : opened->write(job.data(), job.size(), 300),
                ravo::api::Result::err_timeout);
      const auto spent = std::chrono::steady_clock::now() - start;
      EXPECT_GE(spent, std::chrono::milliseconds(300));
      // The time-out is kept closely, to within 100 ms, unlike the looser wait of UsbReadStatues.
      EXPECT_LT(spent, std::chrono::milliseconds(400));
    }
  }
  ravo::api::PrinterUri uri;
  // The vendor matches but the product does not: both ids have to agree.
  ASSERT_EQ(ravo::api::parse_uri("usb:0416:5012", uri), ravo::api::Result::ok);
  std::unique_ptr<ravo::api::Printer> opened;
  EXPECT_EQ(ravo::api::Printer::open(uri, 100, opened), ravo::api::Result::err_not_found);
}

// The same through libravo's C interface: a job sent whole, and a status query answered request by request.
TEST_F(UsbSysfs, LibravoCInterfaceSendsAJobAndDecodesTheStatus) {
  PseudoTerminal* printer = usb.printer("1-1", "0416", "5011", 0);
  ravo_printer* opened = nullptr;
  ASSERT_EQ(ravo_open("usb:", 1000, &opened), RAVO_OK);
  ravo_job* job = nullptr;
  ASSERT_EQ(ravo_job_new(nullptr, &job), RAVO_OK);
  ASSERT_EQ(ravo_job_text(job, "Größe\n"), 0);
  ASSERT_EQ(ravo_job_cut(job, 0), RAVO_OK);
  std::size_t length = 0;
  const unsigned char* job_bytes = ravo_job_bytes(job, &length);
  // Copied now, since the job is freed before the comparison.
  const ByteVector sent(job_bytes, job_bytes + length);
  EXPECT_EQ(ravo_send(opened, job, 1000), RAVO_OK);
  ravo_job_free(job);
  EXPECT_EQ(to_hex(printer->receive_all()), to_hex(sent));
  // Paper near end: each DLE EOT n answered as it comes.
  auto asked = std::async(std::launch::async, [printer] {
    std::string requests;
    // The last answer is 0x12 with bits 2 and 3 added, 0x12 | 0x0C = 0x1E, which is what marks the
    // paper as running low.
    for (const std::uint8_t answer : {0x12, 0x12, 0x12, 0x1E}) {
      // Waiting for a whole 3-byte request before answering also records the order: the query must
      // not send the next request ahead of the answer.
      requests += to_hex(printer->receive(3)) + "; ";
      printer->send({answer});
    }
    return requests;
  });
  ravo_status status{};
  EXPECT_EQ(ravo_query_status(opened, 2000, &status), RAVO_OK);
  // get() also waits for the printer's side to finish, so its use of the terminal is over before
  // the close.
  EXPECT_EQ(asked.get(), "10 04 01; 10 04 02; 10 04 03; 10 04 04; ");
  char words[64];
  EXPECT_GT(ravo_status_text(&status, words, sizeof words), 0);
  EXPECT_STREQ(words, "online, paper near end");
  ravo_close(opened);
}

}  // namespace
