// libravo's serial: printers over a pseudo-terminal: the line the open sets, bytes both ways, a printer
// that never answers or stops taking bytes, a cancel from another thread, and a printer that goes away.

#include <gtest/gtest.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "api/printer.h"
#include "api/results.h"
#include "api/uri.h"
#include "pseudo_terminal.h"

namespace {

using namespace ravo;
using api::Printer;
using ravo::testing::ByteVector;
using ravo::testing::PseudoTerminal;
using Clock = std::chrono::steady_clock;

// Opens a Printer from a serial: URI while a PseudoTerminal plays the device at the other end.
// Each test makes its own terminal, opens it through open_serial, and checks what the open, read
// or write returns. Where a call has to wait, the elapsed time is checked too, because a right
// result that comes late is also a failure. slack is the lateness allowed in those checks: a 300
// ms time-out must be over before 400 ms.
constexpr auto slack = std::chrono::milliseconds(100);

// The ASSERT macros need a function that returns void, so failures here are only recorded and the
// function still returns. Callers therefore check the pointer before they use it.
std::unique_ptr<Printer> open_serial(const std::string& text) {
  api::PrinterUri uri;
  std::unique_ptr<Printer> printer;
  EXPECT_EQ(api::parse_uri(text, uri), api::Result::ok);
  EXPECT_EQ(Printer::open(uri, 1000, printer), api::Result::ok);
  return printer;
}

TEST(PrinterSerial, TheLineIs8N1AtTheBaudAndBytesPassBothWays) {
  PseudoTerminal terminal;
  const auto printer = open_serial("serial:" + terminal.device() + "?baud=19200");
  ASSERT_TRUE(printer);
  const termios line = terminal.line_settings();
  EXPECT_EQ(cfgetospeed(&line), B19200);
  EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB), 0u);

  // The LF and the closing zero byte matter: output processing would turn LF into CR LF, and
  // string handling would drop the zero, so either would break the comparison below.
  const ByteVector job{0x1B, 0x40, 'H', 'i', 0x0A, 0x1D, 0x56, 0x00};  // ESC @, text, LF, GS V 0: cut
  EXPECT_EQ(printer->write(job.data(), job.size(), 1000), api::Result::ok);
  EXPECT_EQ(terminal.receive(job.size()), job);

  terminal.send({0x10, 0x04, 0x01});
  unsigned char answer[16];
  const auto start = Clock::now();
  // Three bytes are there for a buffer of 16. The read must return with those three and not spend
  // its 2000 ms waiting for the other 13.
  EXPECT_EQ(printer->read(answer, sizeof answer, 2000), 3);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500)) << "the read waited for a full buffer";
  EXPECT_EQ(ByteVector(answer, answer + 3), (ByteVector{0x10, 0x04, 0x01}));
}

TEST(PrinterSerial, TheDefaultBaudIs9600) {
  PseudoTerminal terminal;
  const auto printer = open_serial("serial:" + terminal.device());
  ASSERT_TRUE(printer);
  const termios line = terminal.line_settings();
  EXPECT_EQ(cfgetospeed(&line), B9600);
}

TEST(PrinterSerial, APrinterThatNeverAnswersOrStopsReadingTimesOut) {
  PseudoTerminal terminal;
  const auto printer = open_serial("serial:" + terminal.device());
  ASSERT_TRUE(printer);
  // A time-out of 0 must come back within the slack alone, with the same result code as a wait of
  // 300 ms.
  for (const int timeout_ms : {0, 300}) {
    SCOPED_TRACE(timeout_ms);
    unsigned char answer[4];
    const auto start = Clock::now();
    EXPECT_EQ(printer->read(answer, sizeof answer, timeout_ms), api::Result::err_timeout);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(timeout_ms) + slack);
  }
  // The test never reads the master: the terminal's buffers fill.
  const ByteVector job(1 << 20, 0x20);
  const auto start = Clock::now();
  // The result is err_timeout even though the first part of the job may already have gone into the
  // terminal's buffers.
  EXPECT_EQ(printer->write(job.data(), job.size(), 300), api::Result::err_timeout);
  const auto spent = Clock::now() - start;
  EXPECT_GE(spent, std::chrono::milliseconds(300));
  EXPECT_LT(spent, std::chrono::milliseconds(300) + slack);
}

TEST(PrinterSerial, CancelEndsAWaitingReadAndAWaitingWrite) {
  PseudoTerminal terminal;
  const auto printer = open_serial("serial:" + terminal.device());
  ASSERT_TRUE(printer);
  const ByteVector job(1 << 20, 0x20);
  for (const bool reading : {true, false}) {
    SCOPED_TRACE(reading ? "read" : "write");
    // 1 marks a call that has not returned. The terminal sends nothing during the loop, so the
    // read has no count of 1 to store here.
    std::atomic<int> result{1};
    // Needs no atomic: the thread writes it before it ends and the test reads it after the join.
    // result is loaded while the thread still runs, so it does.
    Clock::time_point ended;
    std::thread waiting([&] {
      unsigned char answer[4];
      result = reading ? printer->read(answer, sizeof answer, 10000) : printer->write(job.data(), job.size(), 10000);
      ended = Clock::now();
    });
    // Gives the thread time to enter the call and, for the write, to fill the terminal, so that
    // the cancel meets a transfer that is really waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(result.load(), 1) << "ended before the cancel";
    const auto cancelled_at = Clock::now();
    printer->cancel();
    waiting.join();
    EXPECT_EQ(result.load(), api::Result::err_cancelled);
    // The transfers have a time-out of 10000 ms, so an end this soon can only come from the
    // cancel.
    EXPECT_LT(ended - cancelled_at, slack);
  }
  // The port still works after the cancel.
  terminal.receive_all(50);
  terminal.send({0x16});
  unsigned char answer = 0;
  EXPECT_EQ(printer->read(&answer, 1, 1000), 1);
  EXPECT_EQ(answer, 0x16);
}

TEST(PrinterSerial, APortHeldByAnotherPrinterIsRefusedAndAMissingOneNotFound) {
  PseudoTerminal terminal;
  const auto first = open_serial("serial:" + terminal.device());
  ASSERT_TRUE(first);
  api::PrinterUri uri;
  ASSERT_EQ(api::parse_uri("serial:" + terminal.device(), uri), api::Result::ok);
  std::unique_ptr<Printer> second;
  // first is still alive here, and its hold on the terminal is what this open runs into.
  EXPECT_EQ(Printer::open(uri, 100, second), api::Result::err_refused);
  // Parsing succeeds for a path that does not exist; the missing device shows only at the open.
  ASSERT_EQ(api::parse_uri("serial:/dev/ravo-no-such-port", uri), api::Result::ok);
  EXPECT_EQ(Printer::open(uri, 100, second), api::Result::err_not_found);
  ASSERT_EQ(api::parse_uri("lpt:/dev/ravo-no-such-port", uri), api::Result::ok);
  EXPECT_EQ(Printer::open(uri, 100, second), api::Result::err_not_found);
}

TEST(PrinterSerial, APrinterThatGoesAwayIsClosed) {
  PseudoTerminal terminal;
  const auto printer = open_serial("serial:" + terminal.device());
  ASSERT_TRUE(printer);
  terminal.hang_up();
  unsigned char answer[4];
  const auto start = Clock::now();
  // The hang-up must give its own result at once, not err_timeout after the full 1000 ms.
  EXPECT_EQ(printer->read(answer, sizeof answer, 1000), api::Result::err_closed);
  EXPECT_LT(Clock::now() - start, slack);
}

}  // namespace
