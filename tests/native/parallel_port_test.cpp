// Parallel ports through the exported functions: pseudo-terminals as printers, and a FIFO that stops
// taking bytes to show the write time-out.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "RavoPrinterDll.h"
#include "pseudo_terminal.h"

namespace {

using ravo::testing::ByteVector;
using ravo::testing::hex;
using ravo::testing::PseudoTerminal;

// The exported functions take a plain `char*`, so the const of the device name is cast away for
// the call.
char* path(const PseudoTerminal& pty) { return const_cast<char*>(pty.device().c_str()); }

class ParallelPorts : public ::testing::Test {
 protected:
  // Ports stay open across tests, so one left by a test that stopped early would shift the next
  // test's ids. Id 0 closes the newest port, and the results of surplus calls are ignored.
  void TearDown() override {
    for (int i = 0; i < 16; ++i) CloseLpt(0);
  }
  PseudoTerminal a, b;
};

// Both open functions number their ports in one table, so the second open gives 2 although it goes
// through the other function.
TEST_F(ParallelPorts, OpenWriteReadAndRenumber) {
  ASSERT_EQ(OpenLptA(path(a)), 1);
  ASSERT_EQ(OpenLptW(path(b)), 2);

  char data[] = {0x1B, 0x40, 0x0A};
  EXPECT_EQ(WriteLpt(1, data, 3), 3);
  EXPECT_EQ(a.receive_all(), hex("1B 40 0A"));
  // Id 0 stands for the newest port, so these two bytes must come out at `b`.
  EXPECT_EQ(WriteLpt(0, data, 2), 2);
  EXPECT_EQ(b.receive_all(), hex("1B 40"));
  EXPECT_EQ(WriteLpt(65538, data, 1), 1) << "the low 16 bits of 65538 are 2";
  EXPECT_EQ(b.receive_all(), hex("1B"));

  b.send(hex("12"));
  char reply[4] = {};
  EXPECT_EQ(ReadLpt(2, reply, 1), 1);
  EXPECT_EQ(reply[0], 0x12);

  // Closing id 1 moves the port of `b` down to 1. One port is left after that, which is why ids 3
  // and 2 give 0 below.
  EXPECT_EQ(CloseLpt(1), 1);
  EXPECT_EQ(WriteLpt(1, data, 1), 1) << "the former id 2 is now 1";
  EXPECT_EQ(b.receive_all(), hex("1B"));
  EXPECT_EQ(CloseLpt(3), 0);
  EXPECT_EQ(WriteLpt(2, data, 1), 0);
}

// The three commands send 2, 3 and 1 bytes, and the printer's side is read only at the end. A
// discard that also dropped bytes already written would show as a gap in these six.
TEST_F(ParallelPorts, BytesAlreadySentSurviveTheDiscardOfTheNextWrite) {
  ASSERT_EQ(OpenLptA(path(a)), 1);
  EXPECT_EQ(LptinitializePrinter(1), 2);
  EXPECT_EQ(LptselectFont(1, 1), 3);
  EXPECT_EQ(LptprintAndFeedLine(1), 1);
  EXPECT_EQ(a.receive_all(), hex("1B 40 1B 4D 01 0A"));
}

// The refusal goes by the device and not by the function: a port opened through one is refused by
// both. Null and empty names give the same -1.
TEST_F(ParallelPorts, AnOpenPortCannotBeOpenedAgain) {
  ASSERT_EQ(OpenLptA(path(a)), 1);
  EXPECT_EQ(OpenLptA(path(a)), -1);
  EXPECT_EQ(OpenLptW(path(a)), -1);
  EXPECT_EQ(OpenLptA(nullptr), -1);
  EXPECT_EQ(OpenLptW(const_cast<char*>("")), -1);
}

TEST_F(ParallelPorts, ReadWithNothingIncomingGivesUpAfterItsTimeout) {
  ASSERT_EQ(OpenLptA(path(a)), 1);
  char buffer[5];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadLpt(1, buffer, 5), 0);
  const auto waited = std::chrono::steady_clock::now() - start;
  // The time-out comes to 20 + 5 x 20 = 120 ms; the bound leaves 5 ms for timer inaccuracy.
  EXPECT_GE(waited, std::chrono::milliseconds(115));  // 20 ms + 20 ms for each of the 5 bytes
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
}

TEST_F(ParallelPorts, AWriteThatStallsReturnsWhatWentOutWhenItsTimeoutPasses) {
  // A FIFO of one page that nobody reads: the first 4096 bytes fit, the rest cannot go.
  char folder[] = "/tmp/ravo-lpt-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string fifo = std::string(folder) + "/lpt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opened for reading and writing, this descriptor gives the FIFO a reader, so the library's open
  // does not wait for one and its writes do not fail for want of one. It never reads, so the FIFO
  // stays full.
  const int keeper = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(keeper, 0);
  // The call returns the capacity that was really set, and the byte count expected below depends
  // on it being exactly 4096.
  ASSERT_EQ(::fcntl(keeper, F_SETPIPE_SZ, 4096), 4096);

  ASSERT_EQ(OpenLptA(const_cast<char*>(fifo.c_str())), 1);
  // 4200 bytes are 104 more than the FIFO holds, so the write has to stall after a partial
  // success.
  std::vector<char> data(4200, 'x');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WriteLpt(1, data.data(), static_cast<int>(data.size())), 4096);
  const auto waited = std::chrono::steady_clock::now() - start;
  // The time-out is 2000 + 4200 = 6200 ms, and the bound allows 50 ms less. It follows the
  // requested length, not the 4096 bytes that went out.
  EXPECT_GE(waited, std::chrono::milliseconds(6150));  // 2000 ms + 1 ms for each of the 4200 bytes
  EXPECT_LT(waited, std::chrono::milliseconds(9000));

  EXPECT_EQ(CloseLpt(1), 1);
  ::close(keeper);
  ::unlink(fifo.c_str());
  ::rmdir(folder);
}

}  // namespace
