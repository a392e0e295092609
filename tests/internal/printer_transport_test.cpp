// libravo's printers over real transports, on both systems: a file in the temporary directory and TCP on
// loopback, with every way a transfer ends (all sent, a printer that never answers or never reads, a
// refusal, a hang-up, a cancel from another thread), each within its time-out and a small bound.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/printer.h"
#include "api/results.h"
#include "api/uri.h"
#include "network_printer.h"

namespace {

using namespace ravo;
using api::Printer;
using ravo::testing::ByteVector;
using ravo::testing::NetworkPrinter;
using ravo::testing::PrinterConnection;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// How much later than its time-out a transfer may end.
constexpr auto slack = std::chrono::milliseconds(100);

// A text that does not parse gives err_argument without Printer::open being called, so the printer
// pointer keeps what it held. The same code comes back for a negative time-out, so a test that
// expects err_argument has to pass a well-formed address to know which check answered.
int open_uri(const std::string& text, int timeout_ms, std::unique_ptr<Printer>& printer) {
  api::PrinterUri uri;
  if (api::parse_uri(text, uri) != api::Result::ok) return api::Result::err_argument;
  return Printer::open(uri, timeout_ms, printer);
}

std::string tcp_uri(int port) { return "tcp://127.0.0.1:" + std::to_string(port); }

// A milliseconds figure for the failure messages.
long long ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(PrinterFile, BytesGoToTheFileWhichIsCreatedThenTruncated) {
  const fs::path path = fs::temp_directory_path() / "ravo-printer-file-test.bin";
  // Leftovers of an earlier run go first, so that the first open has to create the file. Removing
  // a file that is not there is no error.
  fs::remove(path);
  const std::string uri = "file:" + path.string();
  // The explicit length 16 counts the escape byte and the line end. The second content is shorter
  // on purpose: were the file not truncated, it would read back as "2nd" followed by 13 old bytes.
  for (const std::string& content : {std::string("\x1b@first receipt\n", 16), std::string("2nd")}) {
    std::unique_ptr<Printer> printer;
    ASSERT_EQ(open_uri(uri, 1000, printer), api::Result::ok);
    EXPECT_EQ(printer->write(content.data(), content.size(), 1000), api::Result::ok);
    char byte;
    EXPECT_EQ(printer->read(&byte, 1, 0), api::Result::err_unsupported);
    // The printer is destroyed before the file is read back, so the comparison sees what is left
    // after the close, and the next round opens the path afresh.
    printer.reset();
    std::ifstream in(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, content);  // the second open truncated what the first wrote
  }
  fs::remove(path);
}

// Calls Printer::open directly because open_uri does not pass on the system's error number. The
// parse has to succeed first, which shows that the refusal comes from opening the path and not
// from its text.
TEST(PrinterFile, AFolderThatIsNotThereIsNotFound) {
  const fs::path path = fs::temp_directory_path() / "ravo-printer-no-such-folder" / "out.bin";
  std::unique_ptr<Printer> printer;
  int os_error = 0;
  api::PrinterUri uri;
  ASSERT_EQ(api::parse_uri("file:" + path.string(), uri), api::Result::ok);
  EXPECT_EQ(Printer::open(uri, 100, printer, &os_error), api::Result::err_not_found);
  EXPECT_EQ(printer, nullptr);
  EXPECT_NE(os_error, 0);
}

TEST(PrinterArguments, NegativeTimeOutsAndNullBuffersAreRefused) {
  NetworkPrinter listener;
  ASSERT_TRUE(listener.ready());
  std::unique_ptr<Printer> printer;
  EXPECT_EQ(open_uri(tcp_uri(listener.port()), -1, printer), api::Result::err_argument);
  ASSERT_EQ(open_uri(tcp_uri(listener.port()), 1000, printer), api::Result::ok);
  char byte = 0;
  EXPECT_EQ(printer->write(&byte, 1, -1), api::Result::err_argument);
  EXPECT_EQ(printer->write(nullptr, 1, 100), api::Result::err_argument);
  // Length zero is treated differently by the two directions: an empty write succeeds even with a
  // null buffer, while a read into zero bytes is refused below even with a valid one.
  EXPECT_EQ(printer->write(nullptr, 0, 100), api::Result::ok);
  EXPECT_EQ(printer->read(&byte, 1, -1), api::Result::err_argument);
  EXPECT_EQ(printer->read(nullptr, 1, 100), api::Result::err_argument);
  EXPECT_EQ(printer->read(&byte, 0, 100), api::Result::err_argument);
  // Once closed on this side, a write is an argument error. That differs from err_closed, which
  // the tests below expect when the other end has gone.
  printer->close();
  EXPECT_EQ(printer->write(&byte, 1, 100), api::Result::err_argument);
}

// Gives each test its own connected pair: printer is the library's end, connection the far end.
// The open returns before accept is called, since the system completes the handshake for a
// listening socket. A failed ASSERT here keeps the test body from running with a null pointer.
class PrinterTcp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(listener.ready());
    ASSERT_EQ(open_uri(tcp_uri(listener.port()), 2000, printer), api::Result::ok);
    connection = listener.accept();
    ASSERT_TRUE(connection);
  }
  NetworkPrinter listener;
  std::unique_ptr<Printer> printer;
  std::unique_ptr<PrinterConnection> connection;
};

TEST_F(PrinterTcp, AWriteArrivesWholeAndAnAnswerIsReadAsSoonAsItComes) {
  ByteVector job(300000);
  // Without the i / 251 term the bytes would repeat every 256, and a lost or swapped block of that
  // size could go unnoticed. With it, byte 0 is 0 and byte 256 is 1792 + 1, stored as 1.
  for (std::size_t i = 0; i < job.size(); ++i) job[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  // The write runs on its own thread because the job may be larger than the socket buffers: on one
  // thread it could wait for room that only the receive below makes.
  std::thread writer([&] { EXPECT_EQ(printer->write(job.data(), job.size(), 5000), api::Result::ok); });
  const ByteVector received = connection->receive(job.size(), 3000);
  writer.join();
  EXPECT_EQ(received, job);

  connection->send({0x12, 0x16});  // two status bytes, as a printer answers DLE EOT
  unsigned char answer[64];
  const auto start = Clock::now();
  EXPECT_EQ(printer->read(answer, sizeof answer, 3000), 2);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000)) << "the read waited for a full buffer";
  EXPECT_EQ(answer[0], 0x12);
  EXPECT_EQ(answer[1], 0x16);
  EXPECT_EQ(printer->os_error(), 0);
}

TEST_F(PrinterTcp, APrinterThatNeverAnswersTimesOutInTime) {
  for (const int timeout_ms : {0, 300}) {
    SCOPED_TRACE(timeout_ms);
    unsigned char answer[4];
    const auto start = Clock::now();
    EXPECT_EQ(printer->read(answer, sizeof answer, timeout_ms), api::Result::err_timeout);
    const auto spent = Clock::now() - start;
    // The lower bound catches a wait that gives up early. For the time-out of 0 it holds
    // trivially, and the upper bound alone checks that the read returns at once.
    EXPECT_GE(spent, std::chrono::milliseconds(timeout_ms));
    EXPECT_LT(spent, std::chrono::milliseconds(timeout_ms) + slack) << ms_since(start) << " ms";
  }
  // The connection is still usable after a time-out.
  connection->send({0x16});
  unsigned char answer = 0;
  EXPECT_EQ(printer->read(&answer, 1, 1000), 1);
  EXPECT_EQ(answer, 0x16);
}

// More than every buffer between the library and a printer that has stopped reading can hold.
ByteVector stalled_job() { return ByteVector(64u << 20, 0x20); }

TEST_F(PrinterTcp, APrinterThatStopsReadingMakesTheWriteTimeOut) {
  const ByteVector job = stalled_job();
  const auto start = Clock::now();
  EXPECT_EQ(printer->write(job.data(), job.size(), 400), api::Result::err_timeout);
  const auto spent = Clock::now() - start;
  EXPECT_GE(spent, std::chrono::milliseconds(400));
  EXPECT_LT(spent, std::chrono::milliseconds(400) + slack) << ms_since(start) << " ms";
}

TEST_F(PrinterTcp, ADroppedConnectionIsClosedForReadsAndWrites) {
  // This is the connection's own reset, called through the pointer, and the object stays alive.
  // The next test uses connection.reset(), which destroys it.
  connection->reset();
  unsigned char answer[4];
  const auto start = Clock::now();
  EXPECT_EQ(printer->read(answer, sizeof answer, 2000), api::Result::err_closed);
  EXPECT_LT(Clock::now() - start, slack);
  const ByteVector job(1 << 20, 0x20);
  // The read above has already met the dropped connection, so this checks that a later write still
  // reports it.
  EXPECT_EQ(printer->write(job.data(), job.size(), 2000), api::Result::err_closed);
  EXPECT_NE(printer->os_error(), 0);  // the reset, as the system reports it
}

TEST_F(PrinterTcp, AnOrderlyEndIsClosedToo) {
  connection.reset();  // the printer closes its end
  unsigned char answer[4];
  EXPECT_EQ(printer->read(answer, sizeof answer, 2000), api::Result::err_closed);
}

TEST_F(PrinterTcp, CancelEndsAWaitingReadAndAWaitingWrite) {
  const ByteVector job = stalled_job();
  for (const bool reading : {true, false}) {
    SCOPED_TRACE(reading ? "read" : "write");
    // 1 marks a transfer that has not ended. The far end sends nothing during the loop, so no
    // one-byte read can produce the same value.
    std::atomic<int> result{1};
    Clock::time_point ended;
    std::thread waiting([&] {
      unsigned char answer[4];
      result = reading ? printer->read(answer, sizeof answer, 10000) : printer->write(job.data(), job.size(), 10000);
      // Taken inside the thread so that the time to join is not counted. It needs no atomic: it is
      // read only after join.
      ended = Clock::now();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(result.load(), 1) << "ended before the cancel";
    const auto cancelled_at = Clock::now();
    EXPECT_EQ(printer->cancel(), api::Result::ok);
    waiting.join();
    EXPECT_EQ(result.load(), api::Result::err_cancelled);
    EXPECT_LT(ended - cancelled_at, slack);
  }
  // A cancel ends the transfers under way, not the printer.
  connection->send({0x16});
  unsigned char answer = 0;
  EXPECT_EQ(printer->read(&answer, 1, 1000), 1);
}

TEST_F(PrinterTcp, CloseFromAnotherThreadEndsAWaitingRead) {
  std::atomic<int> result{1};
  std::thread waiting([&] {
    unsigned char answer[4];
    result = printer->read(answer, sizeof answer, 10000);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = Clock::now();
  // The timed part covers both the close and the end of the read, so neither may hang. The waiting
  // read reports err_cancelled, as after a cancel, and the far end must then see the connection
  // end.
  printer->close();
  waiting.join();
  EXPECT_LT(Clock::now() - start, slack);
  EXPECT_EQ(result.load(), api::Result::err_cancelled);
  EXPECT_TRUE(connection->closed_by_library(1000));
}

TEST(PrinterTcpOpen, ARefusedConnectionIsRefusedAtOnce) {
  NetworkPrinter listener;
  ASSERT_TRUE(listener.ready());
  // The port is asked for while the listener still holds it. After the stop nothing listens there,
  // so the 3000 ms allowed must not be used up.
  const int port = listener.port();
  listener.stop();
  std::unique_ptr<Printer> printer;
  const auto start = Clock::now();
  int os_error = 0;
  api::PrinterUri uri;
  ASSERT_EQ(api::parse_uri(tcp_uri(port), uri), api::Result::ok);
  EXPECT_EQ(Printer::open(uri, 3000, printer, &os_error), api::Result::err_refused);
  EXPECT_LT(Clock::now() - start, slack);
  EXPECT_NE(os_error, 0);
}

TEST(PrinterTcpOpen, AListenerThatNeverAcceptsEndsTheOpenAtItsTimeOut) {
  NetworkPrinter busy(0);  // a queue of one, filled by the first attempt: later ones get no answer
  ASSERT_TRUE(busy.ready());
  std::vector<ravo::testing::sockets::Socket> fillers;
  for (int i = 0; i < 2; ++i)
    fillers.push_back(ravo::testing::sockets::start_connect(ravo::testing::sockets::loopback,
                                                            static_cast<std::uint16_t>(busy.port())));
  // Gives the fillers' attempts time to reach the queue before the timed open starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::unique_ptr<Printer> printer;
  const auto start = Clock::now();
  EXPECT_EQ(open_uri(tcp_uri(busy.port()), 300, printer), api::Result::err_timeout);
  const auto spent = Clock::now() - start;
  EXPECT_GE(spent, std::chrono::milliseconds(300));
  EXPECT_LT(spent, std::chrono::milliseconds(300) + slack) << ms_since(start) << " ms";
  // The fillers stay open until the timed open has ended, so that they keep their places in the
  // queue. They are plain handles and must be closed by hand.
  for (const auto filler : fillers) ravo::testing::sockets::close(filler);
}

// Only a name the hosts file holds: a test asks no name server.
TEST(PrinterTcpOpen, ANameIsResolved) {
  NetworkPrinter listener;
  ASSERT_TRUE(listener.ready());
  std::unique_ptr<Printer> printer;
  // localhost may resolve ::1 first, which this listener does not hold: the next address is tried.
  ASSERT_EQ(open_uri("tcp://localhost:" + std::to_string(listener.port()), 2000, printer), api::Result::ok);
  const auto connection = listener.accept();
  ASSERT_TRUE(connection);
  const ByteVector bytes{0x1B, 0x40};  // ESC @: initialise
  EXPECT_EQ(printer->write(bytes.data(), bytes.size(), 1000), api::Result::ok);
  EXPECT_EQ(connection->receive(2), bytes);
}

}  // namespace
