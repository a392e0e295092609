// The demo receipt end to end: printed through the library's Net family over TCP and its Com family over
// the virtual printer's pseudo-terminal, its logo stored from a picture file and printed from the
// printer's memory, rendered, and read back from the page by independent means;
// status answers read back through ReadFromNetPort, ReadCom and UsbReadStatues; and each fault of the
// printer met with the library's documented result, without losing what was sent before it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "RavoPrinterDll.h"
#include "platform/linux/usb_sysfs.h"
#include "receipt.h"
#include "receipt_check.h"
#include "virtual_printer.h"
#include "vp_support.h"

namespace ravo::end_to_end {
namespace {

namespace fs = std::filesystem;
using namespace vprinter;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Owns a uniquely named folder and deletes it with its contents when it goes out of scope. Each
// test declares it before the VirtualPrinter that writes into it, so the printer is destroyed
// first, while its output folder still exists. A copy would delete the same folder too, so keep a
// single owner.
class TempDir {
 public:
  TempDir() {
    char folder[] = "/tmp/ravo-e2e-XXXXXX";
    // mkdtemp replaces the Xs in place, which is why the template is a writable array. On failure
    // path_ stays empty, and removing an empty path does nothing.
    if (::mkdtemp(folder) != nullptr) path_ = folder;
  }
  ~TempDir() {
    // The error_code overload reports a failed removal instead of throwing, as an exception
    // leaving a destructor would end the program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  // The demo's logo written as its picture file in the folder.
  std::string logo() const {
    const std::string file = (path_ / "logo.bmp").string();
    // EXPECT rather than ASSERT, because the fatal macros return without a value and cannot be
    // used in a function that returns a string.
    EXPECT_TRUE(demo::write_logo_file(file)) << file;
    return file;
  }

 private:
  fs::path path_;
};

Options quiet(const TempDir& dir) {
  Options o;
  o.out_dir = dir.path().string();
  o.log = [](const std::string&) {};
  return o;
}

// Polls every 10 ms until the condition holds or the time runs out. The condition is asked once
// more at the end, so one that came true during the last sleep still counts.
bool wait_for(const std::function<bool()>& done, int timeout_ms = 5000) {
  const auto end = Clock::now() + milliseconds(timeout_ms);
  while (!done() && Clock::now() < end) std::this_thread::sleep_for(milliseconds(10));
  return done();
}

// The lengths of all listed commands added up, which the fault tests compare with the number of
// bytes that should have reached the printer.
std::uint64_t listed_bytes(const std::vector<ListingEntry>& listing) {
  std::uint64_t n = 0;
  for (const auto& e : listing) n += e.length;
  return n;
}

int write_net(int port, char* data, int length) { return WriteToNetPort(port, data, length); }
int read_net(int port, char* buffer, int size) { return ReadFromNetPort(port, buffer, size); }
// Repeats ReadCom for up to a second, because the answer may not have arrived when the first call
// returns. Zero and negative results are both retried, and the last one is returned when the time
// is up, so callers must still check for a positive count.
int read_com(int port, char* buffer, int length) {
  const auto end = Clock::now() + milliseconds(1000);
  int got = 0;
  while (got <= 0 && Clock::now() < end) got = ReadCom(port, buffer, length);
  return got;
}
const demo::Family net_family = RAVO_DEMO_FAMILY(Net, write_net, read_net);
const demo::Family com_family = RAVO_DEMO_FAMILY(Com, WriteCom, read_com);
// The same retry as read_com, for a unified handle.
int read_uni(int handle, char* buffer, int length) {
  const auto end = Clock::now() + milliseconds(1000);
  int got = 0;
  while (got <= 0 && Clock::now() < end) got = uniRead(handle, buffer, length);
  return got;
}
const demo::UniFamily uni_family = RAVO_DEMO_FAMILY(uni, uniWrite, read_uni);

// Sockets started for the test and stopped after it.
struct NetworkTest : ::testing::Test {
  // A fatal failure here skips the test body, but TearDown still runs.
  void SetUp() override { ASSERT_EQ(InitNetSev(), 1); }
  void TearDown() override {
    // A test that stops at a failed ASSERT never reaches its own close. Closing port 1 until the
    // library no longer reports success clears what it left, so that the next test's connection is
    // again number 1.
    while (CloseNetPor(1) == 1) {
    }
    CloseNetServ();
  }
};

using DemoReceiptOverTcp = NetworkTest;

TEST_F(DemoReceiptOverTcp, ThroughTheNetFamilyEveryPartIsOnThePage) {
  TempDir dir;
  VirtualPrinter printer(quiet(dir));
  // Port 0 lets the system pick a free port, and tcp_port() then tells which, so runs side by side
  // do not collide.
  ASSERT_EQ(printer.start_tcp("127.0.0.1", 0), "");
  const int port = ConnectNetPortByIp("127.0.0.1", printer.tcp_port(), 2000);
  ASSERT_EQ(port, 1);
  const auto outcome = demo::print_receipt(net_family, port, dir.logo());
  EXPECT_TRUE(outcome.sent) << outcome.failed_step;
  for (int answer : outcome.status) EXPECT_EQ(answer, 0x12) << "an online printer without faults";
  EXPECT_EQ(CloseNetPor(port), 1);
  // The printer finishes the job on its own side after the connection has closed, so the count is
  // polled. Without the close above, the wait would run out.
  ASSERT_TRUE(wait_for([&] { return printer.jobs() == 1; }));
  printer.stop();
  EXPECT_EQ(printer.pages().size(), 1u) << "one page, cut once";
  // The count above is only an EXPECT, so a wrong number of pages is reported and the first page
  // is still checked. This ASSERT protects the index when there is none.
  ASSERT_FALSE(printer.pages().empty());
  expect_demo_receipt(testing::read_png(printer.pages()[0]));
  expect_logo_stored_and_printed(printer.last_listing());
}

TEST_F(DemoReceiptOverTcp, ThroughTheUniFamilyEveryPartIsOnThePage) {
  TempDir dir;
  VirtualPrinter printer(quiet(dir));
  ASSERT_EQ(printer.start_tcp("127.0.0.1", 0), "");
  const int handle = uniConnectNetPortByIp("127.0.0.1", printer.tcp_port(), 2000);
  ASSERT_EQ(handle, 1);
  const auto outcome = demo::print_receipt(uni_family, handle, dir.logo());
  EXPECT_TRUE(outcome.sent) << outcome.failed_step;
  for (int answer : outcome.status) EXPECT_EQ(answer, 0x12);
  EXPECT_EQ(uniClose(handle), 1);
  ASSERT_TRUE(wait_for([&] { return printer.jobs() == 1; }));
  printer.stop();
  ASSERT_EQ(printer.pages().size(), 1u);
  expect_demo_receipt(testing::read_png(printer.pages()[0]));
  expect_logo_stored_and_printed(printer.last_listing());
}

TEST(DemoReceiptOverPty, ThroughTheComFamilyEveryPartIsOnThePage) {
  TempDir dir;
  VirtualPrinter printer(quiet(dir));
  std::string path;
  // start_pty fills in path with the terminal's device name, which OpenComA then opens like a
  // serial port.
  ASSERT_EQ(printer.start_pty("pty", path), "");
  const int port = OpenComA(path.data(), 115200);
  ASSERT_EQ(port, 1) << path;
  const auto outcome = demo::print_receipt(com_family, port, dir.logo());
  EXPECT_TRUE(outcome.sent) << outcome.failed_step;
  for (int answer : outcome.status) EXPECT_EQ(answer, 0x12);
  // The job ends only when nothing holds the line open any more, so the port has to be closed
  // before the wait.
  EXPECT_EQ(CloseCom(port), 1);
  ASSERT_TRUE(wait_for([&] { return printer.jobs() == 1; }));
  printer.stop();
  ASSERT_EQ(printer.pages().size(), 1u);
  expect_demo_receipt(testing::read_png(printer.pages()[0]));
  expect_logo_stored_and_printed(printer.last_listing());
}

// The answers to DLE EOT 1 to 4 for each condition, and the demo's words for them.
struct StatusRow {
  // Condition flags joined by OR; 0 is a printer with nothing to report.
  std::uint32_t conditions;
  // Indexed by n - 1, as the requests are numbered from 1.
  int answers[4];
  const char* words[4];
};
// Every answer is 0x12 with the bits of its conditions added. With paper near its end and the
// drawer open, request 1 gives 0x12 | 0x04 = 0x16 and request 4 gives 0x12 | 0x0C = 0x1E. With
// paper out, request 2 gives 0x12 | 0x20 | 0x40 = 0x72. One condition can change several answers,
// so a row lists all four.
const StatusRow status_rows[] = {
    {0, {0x12, 0x12, 0x12, 0x12}, {"online, drawer closed", "cover closed, printing", "no error", "paper present"}},
    {Condition::paper_near_end | Condition::drawer_open,
     {0x16, 0x12, 0x12, 0x1E},
     {"online, drawer open", "cover closed, printing", "no error", "paper near end"}},
    {Condition::paper_out,
     {0x1A, 0x72, 0x12, 0x7E},
     {"offline, drawer closed", "cover closed, stopped: paper out, stopped: error", "no error", "paper out"}},
    {Condition::cover_open | Condition::error,
     {0x1A, 0x56, 0x1A, 0x12},
     {"offline, drawer closed", "cover open, stopped: error", "cutter error", "paper present"}},
};

// Puts the four requests through ask, which hides the transport, and compares both the raw byte
// and its wording. An ask that fails returns -1, which matches no row and so shows up as a wrong
// answer.
void expect_answers(const StatusRow& row, const std::function<int(int n)>& ask) {
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE("DLE EOT " + std::to_string(n));
    const int answer = ask(n);
    EXPECT_EQ(answer, row.answers[n - 1]);
    EXPECT_EQ(demo::status_words(n, answer), row.words[n - 1]);
  }
}

TEST_F(DemoReceiptOverTcp, StatusAnswersReadBackThroughReadFromNetPort) {
  TempDir dir;
  VirtualPrinter printer(quiet(dir));
  ASSERT_EQ(printer.start_tcp("127.0.0.1", 0), "");
  const int port = ConnectNetPortByIp("127.0.0.1", printer.tcp_port(), 2000);
  // The status request below names port 1 outright, so the test cannot go on with any other
  // number.
  ASSERT_EQ(port, 1);
  for (const StatusRow& row : status_rows) {
    SCOPED_TRACE(row.conditions);
    // Replaces the conditions of the row before: the third row expects the drawer closed although
    // the second had it open.
    printer.status().set(row.conditions);
    expect_answers(row, [&](int n) {
      char answer = 0;
      // 3 is the length of the whole request, DLE EOT n. A short send or a missing answer byte
      // becomes -1.
      if (NetsendRealtimestatus(1, n) != 3 || ReadFromNetPort(port, &answer, 1) != 1) return -1;
      // Plain char may be signed. Without the step through unsigned char, a byte of 0xFF would
      // look like the -1 of a failed request.
      return static_cast<int>(static_cast<unsigned char>(answer));
    });
  }
}

TEST(DemoReceiptOverPty, StatusAnswersReadBackThroughReadCom) {
  TempDir dir;
  VirtualPrinter printer(quiet(dir));
  std::string path;
  ASSERT_EQ(printer.start_pty("pty", path), "");
  const int port = OpenComA(path.data(), 9600);
  ASSERT_EQ(port, 1);
  for (const StatusRow& row : status_rows) {
    SCOPED_TRACE(row.conditions);
    printer.status().set(row.conditions);
    expect_answers(row, [&](int n) {
      char answer = 0;
      // Goes through read_com rather than ReadCom, so an answer that is still on its way is waited
      // for.
      if (ComsendRealtimestatus(1, n) != 3 || read_com(port, &answer, 1) != 1) return -1;
      return static_cast<int>(static_cast<unsigned char>(answer));
    });
  }
  EXPECT_EQ(CloseCom(port), 1);
}

// A fake sysfs tree with one printer whose usblp node is the virtual printer's USB stand-in.
class FakeUsbTree {
 public:
  // Builds what the library looks for when it searches for a USB printer: a device with its vendor
  // and product numbers, and its interface of class 07 (printer) naming the node lp0. The folders
  // must come first, since an ofstream does not create them and would fail silently. Each
  // temporary stream closes at the end of its statement, so the files are complete before the
  // library is pointed at them.
  FakeUsbTree(const fs::path& root, const std::string& node) : root_(root) {
    const fs::path devices = root / "sys" / "bus" / "usb" / "devices";
    fs::create_directories(devices / "1-1");
    fs::create_directories(devices / "1-1:1.0" / "usbmisc" / "lp0");
    fs::create_directories(root / "dev" / "usb");
    std::ofstream(devices / "1-1" / "idVendor") << "0416\n";
    std::ofstream(devices / "1-1" / "idProduct") << "5011\n";
    std::ofstream(devices / "1-1:1.0" / "bInterfaceClass") << "07\n";
    // Opening lp0 follows the link to the pseudo-terminal, so the bytes reach the virtual printer.
    fs::create_symlink(node, root / "dev" / "usb" / "lp0");
    platform::set_usb_roots((root / "sys").string(), (root / "dev").string());
  }
  // The roots are a setting of the whole process, so they must go back or later tests would search
  // a deleted tree.
  ~FakeUsbTree() { platform::set_usb_roots("/sys", "/dev"); }

 private:
  fs::path root_;
};

TEST(DemoReceiptOverUsb, StatusAnswersReadBackThroughUsbReadStatues) {
  TempDir dir;
  VirtualPrinter printer(quiet(dir));
  std::string node;
  ASSERT_EQ(printer.start_pty("usb-pty", node), "");
  // Must exist before OpenUsb, which searches the tree. Being declared last, it restores the roots
  // before the folder is removed.
  FakeUsbTree tree(dir.path() / "usb", node);
  const int port = OpenUsb();
  ASSERT_EQ(port, 1);
  // One condition only: each call polls every 500 ms. The first byte comes back signed; these are below 0x80.
  const StatusRow& row = status_rows[2];
  printer.status().set(row.conditions);
  // UsbReadStatues sends the request and reads the answer in one call, so no separate send is
  // needed here.
  expect_answers(row, [&](int n) { return UsbReadStatues(1, n, 2000); });
  EXPECT_EQ(CloseUsb(port), 1);
}

TEST(DemoReceiptOverUsb, AStatusNeverAnsweredGivesMinus2WithinTheTimeOut) {
  TempDir dir;
  Options o = quiet(dir);
  o.faults.status_never = true;
  VirtualPrinter printer(o);
  std::string node;
  ASSERT_EQ(printer.start_pty("usb-pty", node), "");
  FakeUsbTree tree(dir.path() / "usb", node);
  ASSERT_EQ(OpenUsb(), 1);
  const auto started = Clock::now();
  EXPECT_EQ(UsbReadStatues(1, 1, 500), -2);
  const auto waited = Clock::now() - started;
  // The lower bound shows that the call used its whole time-out before giving up; the upper one
  // leaves slack for polling and a busy machine.
  EXPECT_GE(waited, milliseconds(500));
  EXPECT_LT(waited, milliseconds(2000));
  EXPECT_EQ(CloseUsb(1), 1);
  ASSERT_TRUE(wait_for([&] { return printer.jobs() == 1; }));
  EXPECT_EQ(listed_bytes(printer.last_listing()), 3u) << "the request itself reached the printer";
}

using PrinterFaults = NetworkTest;

TEST_F(PrinterFaults, ARefusingPrinterGivesTheConnectsTheirCodesAtOnce) {
  TempDir dir;
  Options o = quiet(dir);
  o.faults.refuse = true;
  VirtualPrinter printer(o);
  ASSERT_EQ(printer.start_tcp("127.0.0.1", 0), "");
  auto started = Clock::now();
  EXPECT_EQ(ConnectNetPortByIp("127.0.0.1", printer.tcp_port(), 2000), -5);
  // Half the 2000 ms time-out given to the connect, so passing means that the refusal itself ended
  // the call. The two families report the same refusal by different codes.
  EXPECT_LT(Clock::now() - started, milliseconds(1000));
  started = Clock::now();
  EXPECT_EQ(uniConnectNetPortByIp("127.0.0.1", printer.tcp_port(), 2000), -3);
  EXPECT_LT(Clock::now() - started, milliseconds(1000)) << "a refusal ends the wait";
  EXPECT_EQ(printer.jobs(), 0u);
}

// ReadFromNetPort has no time-out of its own: an unanswered request is ended by the connection's end.
TEST_F(PrinterFaults, AnUnansweredStatusOverTcpReadsAsTheConnectionsEnd) {
  TempDir dir;
  Options o = quiet(dir);
  o.faults.status_never = true;
  // Equal to the request's length, so the printer has taken the whole request when it hangs up.
  o.faults.drop_after = 3;  // the request, then the printer hangs up
  VirtualPrinter printer(o);
  ASSERT_EQ(printer.start_tcp("127.0.0.1", 0), "");
  const int port = ConnectNetPortByIp("127.0.0.1", printer.tcp_port(), 2000);
  ASSERT_EQ(port, 1);
  EXPECT_EQ(NetsendRealtimestatus(1, 1), 3);
  char answer = 0;
  const auto started = Clock::now();
  EXPECT_EQ(ReadFromNetPort(port, &answer, 1), 0) << "the connection ended without an answer";
  EXPECT_LT(Clock::now() - started, milliseconds(2000));
  EXPECT_EQ(CloseNetPor(port), 1);
  ASSERT_TRUE(wait_for([&] { return printer.jobs() == 1; }));
  EXPECT_EQ(listed_bytes(printer.last_listing()), 3u);
}

TEST_F(PrinterFaults, ADroppedConnectionFailsTheSendsAndKeepsWhatCameBefore) {
  TempDir dir;
  Options o = quiet(dir);
  o.faults.drop_after = 1800;  // past the logo and the shop's name
  VirtualPrinter printer(o);
  ASSERT_EQ(printer.start_tcp("127.0.0.1", 0), "");
  const int port = ConnectNetPortByIp("127.0.0.1", printer.tcp_port(), 2000);
  ASSERT_EQ(port, 1);
  const auto started = Clock::now();
  const auto outcome = demo::print_receipt(net_family, port, dir.logo());
  EXPECT_LT(Clock::now() - started, milliseconds(3000)) << "neither the sends nor the reads wait for ever";
  EXPECT_FALSE(outcome.sent);
  // -1 in each place means that no status answer was read.
  for (int answer : outcome.status) EXPECT_EQ(answer, -1);
  char data[] = "MORE\n";
  EXPECT_EQ(WriteToNetPort(port, data, 5), -1) << "the connection is gone";
  // The lost connection keeps its place in the port list until it is closed, so closing it still
  // succeeds.
  EXPECT_EQ(CloseNetPor(port), 1);
  ASSERT_TRUE(wait_for([&] { return printer.jobs() == 1; }));
  printer.stop();
  // Exactly the limit: everything before the drop was taken in and listed, and nothing after it.
  EXPECT_EQ(listed_bytes(printer.last_listing()), 1800u);
  ASSERT_EQ(printer.pages().size(), 1u);
  const Bitmap page = testing::read_png(printer.pages()[0]);
  const auto lines = testing::ink_lines(page);
  // Fatal, because lines[0] and lines[1] are read next.
  ASSERT_GE(lines.size(), 3u) << "logo, name and address";
  EXPECT_EQ(lines[0].height(), demo::logo_height);
  // Text of single height fills at most 24 dots, so a taller line must be doubled.
  EXPECT_GT(lines[1].height(), 26) << "the name in double size";
}

TEST_F(PrinterFaults, AStalledPrinterHoldsTheStatusAnswerUpAndLosesNothing) {
  TempDir dir;
  Options o = quiet(dir);
  o.faults.stall_ms = 500;
  VirtualPrinter printer(o);
  ASSERT_EQ(printer.start_tcp("127.0.0.1", 0), "");
  const int port = ConnectNetPortByIp("127.0.0.1", printer.tcp_port(), 2000);
  ASSERT_EQ(port, 1);
  const auto started = Clock::now();
  const auto outcome = demo::print_receipt(net_family, port, dir.logo());
  // Less than the 500 ms stall, because the clock starts after the connect, when part of the stall
  // may already have passed.
  EXPECT_GE(Clock::now() - started, milliseconds(400)) << "the first answer waits for the printer to read";
  EXPECT_TRUE(outcome.sent) << outcome.failed_step;
  for (int answer : outcome.status) EXPECT_EQ(answer, 0x12);
  EXPECT_EQ(CloseNetPor(port), 1);
  ASSERT_TRUE(wait_for([&] { return printer.jobs() == 1; }));
  printer.stop();
  ASSERT_EQ(printer.pages().size(), 1u);
  // The same full check as for a printer without faults, so a byte lost or reordered during the
  // stall would show on the page.
  expect_demo_receipt(testing::read_png(printer.pages()[0]));
  expect_logo_stored_and_printed(printer.last_listing());
}

}  // namespace
}  // namespace ravo::end_to_end
