// libravo's printers through the shared library: a job and raw bytes to a printer on loopback TCP and to
// a file, the decoded status of a printer that answers and the time-out of one that does not, and the
// arguments refused before anything is sent.

#include <gtest/gtest.h>
#include <ravo/ravo.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hex.h"
#include "network_printer.h"

namespace {

using ravo::testing::ByteVector;
using ravo::testing::hex;
using ravo::testing::NetworkPrinter;
using ravo::testing::PrinterConnection;
using Clock = std::chrono::steady_clock;

std::string tcp_uri(const NetworkPrinter& listener) { return "tcp://127.0.0.1:" + std::to_string(listener.port()); }

ByteVector job_bytes(const ravo_job* job) {
  std::size_t length = 0;
  const unsigned char* bytes = ravo_job_bytes(job, &length);
  return ByteVector(bytes, bytes + length);
}

// A small receipt: text, a cut.
ravo_job* receipt() {
  ravo_job* job = nullptr;
  EXPECT_EQ(ravo_job_new(nullptr, &job), RAVO_OK);
  EXPECT_EQ(ravo_job_text(job,
                          "Caf\xC3\xA9 \xE2\x82\xAC"
                          "3.50\n"),
            0);
  EXPECT_EQ(ravo_job_cut(job, 0), RAVO_OK);
  return job;
}

TEST(LibravoPrinter, SendsAJobAndRawBytesOverTcp) {
  NetworkPrinter listener;
  ASSERT_TRUE(listener.ready());
  ravo_printer* printer = nullptr;
  ASSERT_EQ(ravo_open(tcp_uri(listener).c_str(), 2000, &printer), RAVO_OK);
  ASSERT_NE(printer, nullptr);
  const std::unique_ptr<PrinterConnection> connection = listener.accept();
  ASSERT_NE(connection, nullptr);

  ravo_job* job = receipt();
  const ByteVector expected = job_bytes(job);
  ASSERT_EQ(ravo_send(printer, job, 2000), RAVO_OK);
  EXPECT_EQ(connection->receive(expected.size()), expected);
  const unsigned char line_feed[] = {0x1B, 0x64, 0x03};  // ESC d 3: print and feed three lines
  ASSERT_EQ(ravo_write(printer, line_feed, sizeof line_feed, 2000), RAVO_OK);
  EXPECT_EQ(connection->receive(3), hex("1B 64 03"));
  EXPECT_EQ(ravo_write(printer, nullptr, 0, 0), RAVO_OK);
  EXPECT_EQ(ravo_os_error(printer), 0);

  // What the printer sends reaches ravo_read.
  connection->send(hex("12 34"));
  unsigned char buffer[8] = {};
  int got = 0;
  ByteVector read;
  while (read.size() < 2 && (got = ravo_read(printer, buffer, sizeof buffer, 2000)) > 0)
    read.insert(read.end(), buffer, buffer + got);
  EXPECT_EQ(read, hex("12 34"));

  ravo_job_free(job);
  ravo_close(printer);
  EXPECT_TRUE(connection->closed_by_library());
}

// Bad arguments are refused before anything goes to the printer.
TEST(LibravoPrinter, RefusesBadArgumentsAndSendsNothing) {
  NetworkPrinter listener;
  ASSERT_TRUE(listener.ready());
  ravo_printer* printer = nullptr;
  ASSERT_EQ(ravo_open(tcp_uri(listener).c_str(), 2000, &printer), RAVO_OK);
  const std::unique_ptr<PrinterConnection> connection = listener.accept();
  ASSERT_NE(connection, nullptr);
  ravo_job* job = receipt();
  const unsigned char byte = 0x0A;
  unsigned char buffer[4];
  ravo_status status;

  EXPECT_EQ(ravo_write(nullptr, &byte, 1, 100), RAVO_ERR_ARGUMENT);
  EXPECT_EQ(ravo_write(printer, nullptr, 1, 100), RAVO_ERR_ARGUMENT);
  EXPECT_EQ(ravo_write(printer, &byte, 1, -1), RAVO_ERR_ARGUMENT);
  EXPECT_EQ(ravo_send(printer, nullptr, 100), RAVO_ERR_ARGUMENT);
  EXPECT_EQ(ravo_send(nullptr, job, 100), RAVO_ERR_ARGUMENT);
  EXPECT_EQ(ravo_send(printer, job, -5), RAVO_ERR_ARGUMENT);
  EXPECT_EQ(ravo_query_status(printer, 100, nullptr), RAVO_ERR_ARGUMENT);
  EXPECT_EQ(ravo_query_status(printer, -1, &status), RAVO_ERR_ARGUMENT);
  EXPECT_EQ(ravo_query_status(nullptr, 100, &status), RAVO_ERR_ARGUMENT);
  EXPECT_EQ(ravo_read(printer, nullptr, 4, 100), RAVO_ERR_ARGUMENT);
  EXPECT_EQ(ravo_read(printer, buffer, 0, 100), RAVO_ERR_ARGUMENT);
  EXPECT_EQ(ravo_read(printer, buffer, sizeof buffer, -1), RAVO_ERR_ARGUMENT);
  EXPECT_EQ(ravo_read(nullptr, buffer, sizeof buffer, 100), RAVO_ERR_ARGUMENT);
  EXPECT_EQ(ravo_cancel(nullptr), RAVO_ERR_ARGUMENT);
  EXPECT_EQ(connection->receive_all(200), ByteVector{});

  ravo_job_free(job);
  ravo_close(printer);
  ravo_close(nullptr);
}

TEST(LibravoPrinter, RefusesMalformedUris) {
  const char* const malformed[] = {
      "",
      "tcp://",
      "tcp://127.0.0.1:0",
      "tcp://127.0.0.1:65536",
      "tcp://[::1",
      "http://x",
      "serial:",
      "serial:COM3?baud=",
      "file:",
      "file:///tmp/x",
      "usb:12:34",
      "lpt:LPT1?x=1",
      "127.0.0.1:9100",
      "tcp://a b",
      "tcp://010.0.0.1",
  };
  for (const char* uri : malformed) {
    ravo_printer* printer = reinterpret_cast<ravo_printer*>(&printer);  // must be reset to NULL
    EXPECT_EQ(ravo_open(uri, 100, &printer), RAVO_ERR_ARGUMENT) << uri;
    EXPECT_EQ(printer, nullptr) << uri;
    EXPECT_EQ(ravo_os_error(nullptr), 0) << uri;
  }
  ravo_printer* printer = nullptr;
  EXPECT_EQ(ravo_open(nullptr, 100, &printer), RAVO_ERR_ARGUMENT);
  EXPECT_EQ(ravo_open("file:x", -1, &printer), RAVO_ERR_ARGUMENT);
  EXPECT_EQ(ravo_open("file:x", 100, nullptr), RAVO_ERR_ARGUMENT);
}

TEST(LibravoPrinter, FailedOpenKeepsItsOsErrorForTheThread) {
  ravo_printer* printer = nullptr;
  const std::string missing = ::testing::TempDir() + "no-such-directory/receipt.bin";
  EXPECT_EQ(ravo_open(("file:" + missing).c_str(), 100, &printer), RAVO_ERR_NOT_FOUND);
  EXPECT_EQ(printer, nullptr);
  const int os_error = ravo_os_error(nullptr);
  EXPECT_NE(os_error, 0);
  // Another thread's failures are its own.
  int other = -1;
  std::thread([&] { other = ravo_os_error(nullptr); }).join();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(ravo_os_error(nullptr), os_error);
}

TEST(LibravoPrinter, WritesAJobToAFile) {
  const std::string path = ::testing::TempDir() + "libravo_printer_test.bin";
  {
    std::ofstream stale(path, std::ios::binary);
    stale << std::string(1000, 'x');  // the open truncates it
  }
  ravo_printer* printer = nullptr;
  ASSERT_EQ(ravo_open(("file:" + path).c_str(), 0, &printer), RAVO_OK);
  ravo_job* job = receipt();
  const ByteVector expected = job_bytes(job);
  ASSERT_EQ(ravo_send(printer, job, 1000), RAVO_OK);
  unsigned char buffer[4];
  EXPECT_EQ(ravo_read(printer, buffer, sizeof buffer, 0), RAVO_ERR_UNSUPPORTED);
  // A file never answers: the status requests must not land in the receipt.
  ravo_status status;
  EXPECT_EQ(ravo_query_status(printer, 100, &status), RAVO_ERR_UNSUPPORTED);
  ravo_close(printer);
  ravo_job_free(job);

  std::ifstream written(path, std::ios::binary);
  const ByteVector bytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, expected);
  written.close();
  std::remove(path.c_str());
}

// The answers a printer gives to DLE EOT 1-4, with other bytes before them that are no status answer,
// and the flags they must decode to.
struct StatusCase {
  const char* answers;  // hex: four answers, in order
  const char* noise;    // hex: sent before each answer
  ravo_status expected;
};

const StatusCase status_cases[] = {
    {"12 12 12 12", "", {{0x12, 0x12, 0x12, 0x12}, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    // drawer pin high; cover open, error; autocutter error; paper near end
    {"16 56 1A 1E", "00", {{0x16, 0x56, 0x1A, 0x1E}, 1, 1, 0, 1, 0, 1, 1, 1, 0, 0}},
    // off line, feed button; paper fed by button, stopped by paper end; unrecoverable, auto-recoverable;
    // paper end
    {"5A 3A 72 72", "FF 13 80", {{0x5A, 0x3A, 0x72, 0x72}, 0, 0, 1, 0, 1, 0, 0, 0, 1, 1}},
};

TEST(LibravoPrinter, QueriesAndDecodesStatus) {
  for (const StatusCase& c : status_cases) {
    SCOPED_TRACE(c.answers);
    NetworkPrinter listener;
    ASSERT_TRUE(listener.ready());
    ravo_printer* printer = nullptr;
    ASSERT_EQ(ravo_open(tcp_uri(listener).c_str(), 2000, &printer), RAVO_OK);
    const std::unique_ptr<PrinterConnection> connection = listener.accept();
    ASSERT_NE(connection, nullptr);
    const ByteVector answers = hex(c.answers), noise = hex(c.noise);
    std::vector<ByteVector> requests;
    std::thread answering([&] {
      for (int n = 1; n <= 4; ++n) {
        requests.push_back(connection->receive(3));
        connection->send(noise);
        connection->send({answers[static_cast<std::size_t>(n - 1)]});
      }
    });
    ravo_status status;
    const int result = ravo_query_status(printer, 2000, &status);
    answering.join();
    ASSERT_EQ(result, RAVO_OK);
    ASSERT_EQ(requests.size(), 4u);
    for (int n = 1; n <= 4; ++n)  // DLE EOT n
      EXPECT_EQ(requests[static_cast<std::size_t>(n - 1)], ByteVector({0x10, 0x04, static_cast<std::uint8_t>(n)}));
    const ravo_status& e = c.expected;
    EXPECT_EQ(ByteVector(status.raw, status.raw + 4), ByteVector(e.raw, e.raw + 4));
    EXPECT_EQ(status.online, e.online);
    EXPECT_EQ(status.cover_open, e.cover_open);
    EXPECT_EQ(status.feed_button, e.feed_button);
    EXPECT_EQ(status.paper_near_end, e.paper_near_end);
    EXPECT_EQ(status.paper_out, e.paper_out);
    EXPECT_EQ(status.drawer_high, e.drawer_high);
    EXPECT_EQ(status.error, e.error);
    EXPECT_EQ(status.cutter_error, e.cutter_error);
    EXPECT_EQ(status.unrecoverable_error, e.unrecoverable_error);
    EXPECT_EQ(status.auto_recoverable_error, e.auto_recoverable_error);
    ravo_close(printer);
  }
}

// A printer that takes the requests and never answers, or answers only bytes that are no status answer:
// the query ends with RAVO_ERR_TIMEOUT within its time-out (plus a small bound), not later.
TEST(LibravoPrinter, StatusOfASilentPrinterTimesOut) {
  for (const char* noise : {"", "00 01 FF"}) {
    SCOPED_TRACE(noise);
    NetworkPrinter listener;
    ASSERT_TRUE(listener.ready());
    ravo_printer* printer = nullptr;
    ASSERT_EQ(ravo_open(tcp_uri(listener).c_str(), 2000, &printer), RAVO_OK);
    const std::unique_ptr<PrinterConnection> connection = listener.accept();
    ASSERT_NE(connection, nullptr);
    connection->send(hex(noise));
    constexpr int timeout_ms = 300;
    ravo_status status;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(ravo_query_status(printer, timeout_ms, &status), RAVO_ERR_TIMEOUT);
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_GE(spent, timeout_ms - 1);
    EXPECT_LE(spent, timeout_ms + 100);
    EXPECT_EQ(connection->receive(3), hex("10 04 01"));  // only the first request went
    ravo_close(printer);
  }
}

// How much later than its time-out a call may end.
constexpr auto slack = std::chrono::milliseconds(100);

long long ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// More than every buffer between the library and a printer that has stopped reading can hold.
std::vector<unsigned char> stalled_job() { return std::vector<unsigned char>(64u << 20, 0x20); }

// A printer on loopback whose connection the test holds: it reads, answers, stalls or hangs up as the
// test says.
class LibravoTcp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(listener.ready());
    ASSERT_EQ(ravo_open(tcp_uri(listener).c_str(), 2000, &printer), RAVO_OK);
    connection = listener.accept();
    ASSERT_NE(connection, nullptr);
  }
  void TearDown() override { ravo_close(printer); }

  NetworkPrinter listener;
  ravo_printer* printer = nullptr;
  std::unique_ptr<PrinterConnection> connection;
};

TEST_F(LibravoTcp, APrinterThatStopsReadingMakesTheWriteTimeOut) {
  const std::vector<unsigned char> job = stalled_job();
  for (const int timeout_ms : {0, 400}) {
    SCOPED_TRACE(timeout_ms);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(ravo_write(printer, job.data(), job.size(), timeout_ms), RAVO_ERR_TIMEOUT);
    const auto spent = Clock::now() - start;
    EXPECT_GE(spent, std::chrono::milliseconds(timeout_ms));
    EXPECT_LT(spent, std::chrono::milliseconds(timeout_ms) + slack) << ms_since(start) << " ms";
  }
}

// A printer switched off mid-job: every transfer ends at once with RAVO_ERR_CLOSED, however long its
// time-out, and the system's error is kept.
TEST_F(LibravoTcp, ADroppedConnectionIsClosedForEveryTransfer) {
  connection->reset();
  const std::vector<unsigned char> job(1 << 20, 0x20);
  unsigned char buffer[4];
  ravo_status status;
  const struct {
    const char* call;
    std::function<int()> run;
  } calls[] = {
      {"ravo_read", [&] { return ravo_read(printer, buffer, sizeof buffer, 2000); }},
      {"ravo_write", [&] { return ravo_write(printer, job.data(), job.size(), 2000); }},
      {"ravo_query_status", [&] { return ravo_query_status(printer, 2000, &status); }},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.call);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(c.run(), RAVO_ERR_CLOSED);
    EXPECT_LT(Clock::now() - start, slack) << ms_since(start) << " ms";
  }
  EXPECT_NE(ravo_os_error(printer), 0);
}

// From another thread, ravo_cancel ends a waiting write, a waiting read and a waiting status query at
// once with RAVO_ERR_CANCELLED, and leaves the printer usable.
TEST_F(LibravoTcp, CancelFromAnotherThreadEndsAWaitingTransfer) {
  const std::vector<unsigned char> job = stalled_job();
  unsigned char buffer[4];
  ravo_status status;
  const struct {
    const char* call;
    std::function<int()> run;
  } calls[] = {
      {"ravo_read", [&] { return ravo_read(printer, buffer, sizeof buffer, 10000); }},
      {"ravo_query_status", [&] { return ravo_query_status(printer, 10000, &status); }},
      {"ravo_write", [&] { return ravo_write(printer, job.data(), job.size(), 10000); }},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.call);
    std::atomic<int> result{1};
    std::atomic<long long> ended_us{0};
    std::thread waiting([&] {
      result = c.run();
      ended_us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(result.load(), 1) << "ended before the cancel";
    const long long cancelled_us =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
    EXPECT_EQ(ravo_cancel(printer), RAVO_OK);
    waiting.join();
    EXPECT_EQ(result.load(), RAVO_ERR_CANCELLED);
    EXPECT_LT(ended_us.load() - cancelled_us, 100000) << "us after the cancel";
  }
  // A cancel ends the transfers under way, not the printer.
  connection->send({0x16});
  unsigned char answer = 0;
  EXPECT_EQ(ravo_read(printer, &answer, 1, 2000), 1);
  EXPECT_EQ(answer, 0x16);
}

TEST(LibravoTcpOpen, ARefusedConnectionIsRefusedAtOnce) {
  NetworkPrinter listener;
  ASSERT_TRUE(listener.ready());
  const std::string uri = tcp_uri(listener);
  listener.stop();
  ravo_printer* printer = reinterpret_cast<ravo_printer*>(&listener);  // must be reset to NULL
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(ravo_open(uri.c_str(), 3000, &printer), RAVO_ERR_REFUSED);
  EXPECT_LT(Clock::now() - start, slack) << ms_since(start) << " ms";
  EXPECT_EQ(printer, nullptr);
  EXPECT_NE(ravo_os_error(nullptr), 0);
}

// Refused before any socket is made, so safe on the machine's own interfaces: the rest of discovery runs
// only inside network namespaces (tests/libravo/discovery_test.cpp).
TEST(LibravoDiscoveryArguments, ANegativeWaitIsRefused) {
  ravo_network_printer found[1];
  EXPECT_EQ(ravo_discover(-1, found, 1), RAVO_ERR_ARGUMENT);
  EXPECT_EQ(ravo_discover(-1000, nullptr, 0), RAVO_ERR_ARGUMENT);
}

}  // namespace
