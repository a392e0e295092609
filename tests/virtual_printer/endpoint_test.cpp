// The program's endpoints over loopback: jobs over TCP one connection after another, the faults it shows
// on purpose, discovery over UDP, and the library's serial functions on the pseudo-terminal.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "RavoPrinterDll.h"
#include "virtual_printer.h"
#include "vp_support.h"

namespace ravo::vprinter::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A directory of its own for each object: the process id keeps test programs running side by side
// apart, the counter keeps objects within one program apart. It is deleted with its contents on
// destruction, so declare it before the printer that writes into it; locals are destroyed in
// reverse order.
class TempDir {
 public:
  TempDir() {
    path_ = std::filesystem::temp_directory_path() /
            ("ravo-vp-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string str() const { return path_.string(); }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

Options quiet_options(const TempDir& dir) {
  Options o;
  o.out_dir = dir.str();
  o.log = [](const std::string&) {};
  return o;
}

// Polls every 10 ms, because the printer works while the test goes on. The check after the loop
// catches a condition that came true during the last sleep.
bool wait_for(const std::function<bool()>& done, int timeout_ms = 3000) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Returns -1 without failing the test, since one test expects a refusal.
int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    // close may overwrite errno, and the caller reads it to learn why connect failed.
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that would
// end the test program. A partial send fails too. ASSERT leaves only this helper, not the test
// that called it.
void send_bytes(int fd, const Bytes& b) {
  ASSERT_EQ(::send(fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size()));
}

// Gives fewer than count bytes when the time is up or the peer closes, and possibly more, because
// a read takes up to 256 at once. Comparing the whole result therefore also catches surplus bytes
// that came with the expected ones.
Bytes receive(int fd, std::size_t count, int timeout_ms) {
  Bytes out;
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (out.size() < count && Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    std::uint8_t buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

// The sum of the entry lengths, which the tests compare with the number of bytes the printer
// should have read.
std::uint64_t listed_bytes(const std::vector<ListingEntry>& listing) {
  std::uint64_t n = 0;
  for (const auto& e : listing) n += e.length;
  return n;
}

TEST(VirtualPrinterTcp, JobsOneConnectionAfterAnotherBecomePages) {
  TempDir dir;
  VirtualPrinter printer(quiet_options(dir));
  // Port 0 lets the system choose a free port, which tcp_port() then reports, so tests do not
  // compete for a fixed number.
  ASSERT_EQ(printer.start_tcp("127.0.0.1", 0), "");
  for (int job = 1; job <= 2; ++job) {
    const int fd = connect_to(printer.tcp_port());
    ASSERT_GE(fd, 0);
    send_bytes(fd, ascii("JOB\n") + hex("10 04 01"));
    EXPECT_EQ(receive(fd, 1, 2000), hex("12"));
    ::close(fd);
    // Closing the connection ends the job. Waiting for the count makes sure that last_listing()
    // belongs to this job before it is read and before the next connection opens.
    ASSERT_TRUE(wait_for([&] { return printer.jobs() == static_cast<std::uint64_t>(job); }));
    // Four bytes of text and three of the status request; a listing carried over from the first
    // job would give 14 in the second round.
    EXPECT_EQ(listed_bytes(printer.last_listing()), 7u);  // the listing is the job's own
  }
  const auto pages = printer.pages();
  ASSERT_EQ(pages.size(), 2u);
  for (const auto& p : pages) EXPECT_TRUE(std::filesystem::file_size(p) > 0) << p;
}

TEST(VirtualPrinterTcp, PortInUseIsAClearError) {
  TempDir dir;
  VirtualPrinter first(quiet_options(dir)), second(quiet_options(dir));
  ASSERT_EQ(first.start_tcp("127.0.0.1", 0), "");
  // The first printer is still in scope and holds the port. An error comes back as text, and an
  // empty string means success.
  const std::string error = second.start_tcp("127.0.0.1", first.tcp_port());
  EXPECT_EQ(error, "TCP port " + std::to_string(first.tcp_port()) + " is in use");
}

TEST(VirtualPrinterFaults, RefusedConnections) {
  TempDir dir;
  Options o = quiet_options(dir);
  o.faults.refuse = true;
  VirtualPrinter printer(o);
  // Starting still succeeds and still yields a port number; the fault shows only when a client
  // connects.
  ASSERT_EQ(printer.start_tcp("127.0.0.1", 0), "");
  EXPECT_EQ(connect_to(printer.tcp_port()), -1);
  EXPECT_EQ(errno, ECONNREFUSED);
}

TEST(VirtualPrinterFaults, DropAfterNBytesKeepsWhatCameBefore) {
  TempDir dir;
  Options o = quiet_options(dir);
  o.faults.drop_after = 10;
  VirtualPrinter printer(o);
  ASSERT_EQ(printer.start_tcp("127.0.0.1", 0), "");
  const int fd = connect_to(printer.tcp_port());
  ASSERT_GE(fd, 0);
  send_bytes(fd, ascii("0123456789ABCDEFGHIJ"));
  // The client has not closed its end yet, so it is the drop itself that finishes the job.
  ASSERT_TRUE(wait_for([&] { return printer.jobs() == 1; }));
  // the connection is gone: the peer sees its end
  EXPECT_TRUE(receive(fd, 1, 1000).empty());
  ::close(fd);
  const auto listing = printer.last_listing();
  // Of the 20 bytes sent, the digits 0 to 9 are kept and the ten letters are lost.
  EXPECT_EQ(listed_bytes(listing), 10u);
  ASSERT_EQ(printer.pages().size(), 1u);
}

TEST(VirtualPrinterFaults, StatusLateOrNever) {
  TempDir dir;
  Options late = quiet_options(dir);
  late.faults.status_delay_ms = 300;
  VirtualPrinter slow(late);
  ASSERT_EQ(slow.start_tcp("127.0.0.1", 0), "");
  int fd = connect_to(slow.tcp_port());
  // Taken before the request goes out, so the measured time includes the full delay of 300 ms; the
  // bound below leaves 50 ms of slack.
  const auto sent = Clock::now();
  send_bytes(fd, hex("10 04 04"));
  EXPECT_EQ(receive(fd, 1, 2000), hex("12"));
  EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(250));
  ::close(fd);

  Options never = quiet_options(dir);
  never.faults.status_never = true;
  VirtualPrinter mute(never);
  ASSERT_EQ(mute.start_tcp("127.0.0.1", 0), "");
  fd = connect_to(mute.tcp_port());
  // Two kinds of status request, DLE EOT 1 and GS r 1, and neither may be answered.
  send_bytes(fd, hex("10 04 01 1D 72 01"));
  EXPECT_TRUE(receive(fd, 1, 400).empty());
  ::close(fd);
}

TEST(VirtualPrinterFaults, AStalledReaderFillsTheSendersBuffersThenReadsEverything) {
  TempDir dir;
  Options o = quiet_options(dir);
  o.faults.stall_ms = 600;
  VirtualPrinter printer(o);
  ASSERT_EQ(printer.start_tcp("127.0.0.1", 0), "");
  const int fd = connect_to(printer.tcp_port());
  ASSERT_GE(fd, 0);
  // A small send buffer fills early, and the non-blocking mode set below makes send return an
  // error once it is full instead of waiting out the stall.
  const int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  // 8 MiB, meant to be more than both ends can buffer while the printer is not reading.
  const Bytes data(8 << 20, 0x41);
  std::size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  EXPECT_LT(sent, data.size()) << "the sender should have been held up";
  ::close(fd);
  ASSERT_TRUE(wait_for([&] { return printer.jobs() == 1; }, 10000));
  // What the kernel accepted is still delivered after the close, so the job must hold exactly the
  // bytes counted in sent, not the 8 MiB offered.
  EXPECT_EQ(listed_bytes(printer.last_listing()), sent);
}

TEST(VirtualPrinterUdp, DiscoveryAndSettingsOverLoopback) {
  TempDir dir;
  Options o = quiet_options(dir);
  o.identity.ip = {192, 0, 2, 20};
  VirtualPrinter printer(o);
  ASSERT_EQ(printer.start_udp("127.0.0.1", 0), "");
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(printer.udp_port()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const Bytes find = ascii("QM0001FIND");
  ::sendto(fd, find.data(), find.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  // A read on a datagram socket returns one whole datagram, so the reply arrives in one piece.
  const Bytes reply = receive(fd, 34, 2000);
  ASSERT_EQ(reply.size(), 34u);
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 11), ascii("QM0001FOUND"));
  // The address starts 8 bytes after the 11-byte tag; its last byte, 20, is 0x14.
  EXPECT_EQ(Bytes(reply.begin() + 19, reply.begin() + 23), hex("C0 00 02 14"));

  // After the 10-byte tag come 23 bytes, as many as follow the tag in the reply, with the address
  // again 8 bytes in. The new address ends in 0x32, and the last byte is the setting, 5.
  const Bytes save = ascii("QM0001SAVE") + hex("00 11 22 AA BB CC 00 00 C0 00 02 32 FF FF FF 00 C0 00 02 01 8C 23 05");
  ::sendto(fd, save.data(), save.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  // The test waits for no answer to SAVE, so it watches the identity itself for the change.
  EXPECT_TRUE(wait_for([&] { return printer.identity().ip[3] == 0x32; }));
  EXPECT_EQ(printer.identity().setting, 5);
  ::close(fd);
}

// The library's own serial functions against the pty endpoint: commands go out through the Com family,
// the status answer comes back through ReadCom, and closing the port ends the job as a page.
TEST(VirtualPrinterEndToEnd, SerialPortThroughTheLibrary) {
  TempDir dir;
  VirtualPrinter printer(quiet_options(dir));
  printer.status().set(Condition::paper_near_end);
  std::string path;
  // start_pty fills in the path of the device that the library then opens like a serial port.
  ASSERT_EQ(printer.start_pty("pty", path), "");
  const int port = OpenComA(path.data(), 9600);
  ASSERT_GT(port, 0) << path;
  const auto p = static_cast<unsigned short>(port);
  EXPECT_GT(CominitializePrinter(p), 0);
  EXPECT_GT(ComselectCharacterSize(p, 0x11), 0);
  char shop[] = "RAVO";
  EXPECT_EQ(WriteCom(port, shop, 4), 4);
  EXPECT_GT(ComprintAndFeedLine(p), 0);
  EXPECT_GT(ComselectCharacterSize(p, 0x00), 0);
  EXPECT_GT(ComselectOrCancelInvertPrintModel(p, 1), 0);
  char total[] = "TOTAL 4.30";
  EXPECT_EQ(WriteCom(port, total, 10), 10);
  EXPECT_GT(ComprintAndFeedLine(p), 0);
  char request[] = {0x10, 0x04, 0x04};  // DLE EOT 4: roll paper sensor
  EXPECT_EQ(WriteCom(port, request, 3), 3);
  char answer[4] = {};
  int got = 0;
  // ReadCom gives 0 when nothing arrived within its time-out, so it is asked up to 40 times.
  for (int i = 0; i < 40 && got == 0; ++i) got = ReadCom(port, answer, 1);
  ASSERT_EQ(got, 1);
  // A printer with nothing to report answers 0x12; near end adds the bits 0x0C, which makes 0x1E.
  EXPECT_EQ(static_cast<unsigned char>(answer[0]), 0x1E);  // paper near end
  EXPECT_EQ(CloseCom(port), 1);
  ASSERT_TRUE(wait_for([&] { return printer.jobs() == 1; }));
  printer.stop();
  ASSERT_EQ(printer.pages().size(), 1u);

  // the page as written: a double-size line, then a reversed one exactly ten cells wide
  const Bitmap page = read_png(printer.pages()[0]);
  const auto lines = ink_lines(page);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_GT(lines[0].height(), 26);  // capitals of double height
  EXPECT_GT(lines[0].width(), 80);   // four cells of 24 dots
  // Reversed cells are inked from edge to edge, the space included, so the size is exact: 10 cells
  // of 12 dots, 24 dots high. The normal letters above have gaps around them and get only lower
  // bounds.
  EXPECT_EQ(lines[1].width(), 120);
  EXPECT_EQ(lines[1].height(), 24);
  // Initialise, size, text, feed, size, reverse, text, feed and status request make nine.
  EXPECT_GE(printer.last_listing().size(), 9u);
}

}  // namespace
}  // namespace ravo::vprinter::testing

namespace ravo::vprinter::testing {
namespace {

// Starts the pty and opens it through the library. A constructor can not use ASSERT, so each test
// checks port itself. There is no closing destructor: the tests call CloseCom themselves, at the
// point where the line should end.
struct SerialLine {
  explicit SerialLine(VirtualPrinter& printer) {
    std::string path;
    EXPECT_EQ(printer.start_pty("pty", path), "");
    port = OpenComA(path.data(), 9600);
  }
  int port = 0;
};

TEST(VirtualPrinterEndToEnd, AStalledSerialPrinterHoldsWriteComUpAndLosesNothing) {
  TempDir dir;
  Options o = quiet_options(dir);
  o.faults.stall_ms = 400;
  VirtualPrinter printer(o);
  SerialLine line(printer);
  ASSERT_GT(line.port, 0);
  // more than the terminal's buffers hold, so the writer has to wait for the printer to read again
  Bytes job(200000, 0x00);
  // The zero bytes before it leave no ink, so the single inked line checked at the end shows that
  // the tail of the job arrived.
  job = job + ascii("END\n");
  const auto started = Clock::now();
  EXPECT_EQ(WriteCom(line.port, reinterpret_cast<char*>(job.data()), static_cast<int>(job.size())),
            static_cast<int>(job.size()));
  // The stall is 400 ms; a shorter wait would mean that the write was not held up.
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(300));
  EXPECT_EQ(CloseCom(line.port), 1);
  ASSERT_TRUE(wait_for([&] { return printer.jobs() == 1; }, 10000));
  EXPECT_EQ(listed_bytes(printer.last_listing()), job.size());
  ASSERT_EQ(printer.pages().size(), 1u);
  EXPECT_EQ(ink_lines(read_png(printer.pages()[0])).size(), 1u);
}

TEST(VirtualPrinterEndToEnd, ADroppedSerialLineKeepsWhatCameBefore) {
  TempDir dir;
  Options o = quiet_options(dir);
  // Exactly the length of "FIRST\n", so the first line prints whole and nothing of the second
  // does.
  o.faults.drop_after = 6;
  VirtualPrinter printer(o);
  SerialLine line(printer);
  ASSERT_GT(line.port, 0);
  char job[] = "FIRST\nSECOND\n";
  EXPECT_EQ(WriteCom(line.port, job, 13), 13);  // the line takes the bytes; the printer loses them
  // Awaited before CloseCom, because the drop and not the closing must end the job.
  ASSERT_TRUE(wait_for([&] { return printer.jobs() == 1; }));
  EXPECT_EQ(CloseCom(line.port), 1);
  EXPECT_EQ(listed_bytes(printer.last_listing()), 6u);
  ASSERT_EQ(printer.pages().size(), 1u);
  EXPECT_EQ(ink_lines(read_png(printer.pages()[0])).size(), 1u);
}

TEST(VirtualPrinterEndToEnd, AStatusNeverAnsweredReadsAsNothingWithinReadComsTimeOut) {
  TempDir dir;
  Options o = quiet_options(dir);
  o.faults.status_never = true;
  VirtualPrinter printer(o);
  SerialLine line(printer);
  ASSERT_GT(line.port, 0);
  char request[] = {0x10, 0x04, 0x01};
  EXPECT_EQ(WriteCom(line.port, request, 3), 3);
  char answer[1];
  const auto started = Clock::now();
  // Silence is reported as 0 bytes read, and the call must come back within a second rather than
  // wait for an answer.
  EXPECT_EQ(ReadCom(line.port, answer, 1), 0);
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(1000));
  EXPECT_EQ(CloseCom(line.port), 1);
}

}  // namespace
}  // namespace ravo::vprinter::testing

namespace ravo::vprinter::testing {
namespace {

// The USB stand-in is a pty like the serial one: a device node that a fake sysfs tree can point at.
TEST(VirtualPrinterUsbPty, AJobWrittenToItsDeviceNodeIsPrintedAndAnswered) {
  TempDir dir;
  VirtualPrinter printer(quiet_options(dir));
  printer.status().set(Condition::paper_out);
  std::string path;
  ASSERT_EQ(printer.start_pty("usb-pty", path), "");
  // O_NOCTTY keeps the pty from becoming the controlling terminal of the test program.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0) << path;
  // Raw mode passes bytes through unchanged. In the usual line mode a terminal may turn LF into CR
  // LF on the way out, and would hold back the one-byte answer until a line end came.
  termios t{};
  ::tcgetattr(fd, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(fd, TCSANOW, &t);
  const Bytes job = ascii("USB\n") + hex("10 04 04");
  ASSERT_EQ(::write(fd, job.data(), job.size()), static_cast<ssize_t>(job.size()));
  // Paper out sets the near-end bits 0x0C and the end bits 0x60 on top of 0x12, giving 0x7E.
  EXPECT_EQ(receive(fd, 1, 2000), hex("7E"));
  ::close(fd);
  ASSERT_TRUE(wait_for([&] { return printer.jobs() == 1; }));
  EXPECT_EQ(printer.pages().size(), 1u);
}

}  // namespace
}  // namespace ravo::vprinter::testing

namespace ravo::vprinter::testing {
namespace {

TEST(VirtualPrinterFaults, ASlowReaderTakesItsTimeAndKeepsEverything) {
  TempDir dir;
  Options o = quiet_options(dir);
  // 1004 bytes at 2000 a second take about half a second; the test asks for at least 400 ms. The
  // status request stands last, so its answer has to wait for the 1001 bytes before it.
  o.faults.slow_bytes_per_second = 2000;
  VirtualPrinter printer(o);
  ASSERT_EQ(printer.start_tcp("127.0.0.1", 0), "");
  const int fd = connect_to(printer.tcp_port());
  ASSERT_GE(fd, 0);
  const auto started = Clock::now();
  send_bytes(fd, Bytes(1000, 0x41) + hex("0A 10 04 01"));
  EXPECT_EQ(receive(fd, 1, 3000), hex("12"));  // answered once the reader got that far
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(400));
  ::close(fd);
  ASSERT_TRUE(wait_for([&] { return printer.jobs() == 1; }));
  EXPECT_EQ(listed_bytes(printer.last_listing()), 1004u);
}

TEST(VirtualPrinterStatusFile, TheConditionChangesWhileThePrinterRuns) {
  TempDir dir;
  const std::string state = dir.str() + "/state";
  { std::ofstream(state) << "online\n"; }
  // The state file is already written and closed here, so the watch starts from a complete
  // "online".
  VirtualPrinter printer(quiet_options(dir));
  printer.watch_state_file(state);
  ASSERT_EQ(printer.start_tcp("127.0.0.1", 0), "");
  const int fd = connect_to(printer.tcp_port());
  send_bytes(fd, hex("10 04 04"));
  EXPECT_EQ(receive(fd, 1, 2000), hex("12"));
  { std::ofstream(state) << "paper-out,cover-open\n"; }
  // The change is noticed some time after the write, hence the wait. Comparing the whole set also
  // shows that no other condition is left on.
  ASSERT_TRUE(
      wait_for([&] { return printer.status().conditions() == (Condition::paper_out | Condition::cover_open); }));
  send_bytes(fd, hex("10 04 04 10 04 02"));
  // The answers come in the order of the requests. 0x7E is paper out as the paper sensor reports
  // it; 0x76 is 0x12 with the bits for cover open 0x04, paper end 0x20 and error 0x40.
  EXPECT_EQ(receive(fd, 2, 2000), hex("7E 76"));
  ::close(fd);
}

}  // namespace
}  // namespace ravo::vprinter::testing
