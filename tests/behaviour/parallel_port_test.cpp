// Parallel ports through the exported functions.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "RavoPrinterDll.h"
#include "printer_line.h"

namespace {

using namespace ravo::testing;

// Opens two parallel lines by name through the exported Lpt functions and compares the returned
// counts with the bytes that come out at the printer's end. Ids are positions in the list of open
// ports, so the tests count on an empty list at their start; TearDown provides it by closing port
// 0, the most recent one, again and again.
class ParallelPorts : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(a->ready() && b->ready()); }
  void TearDown() override {
    for (int i = 0; i < 16; ++i) CloseLpt(0);
  }
  std::unique_ptr<PrinterLine> a = parallel_line(0), b = parallel_line(1);
};

TEST_F(ParallelPorts, OpenWriteReadAndRenumber) {
  ASSERT_EQ(OpenLptA(a->port_name()), 1);
  ASSERT_EQ(OpenLptW(b->port_name()), 2);

  char data[] = {0x1B, 0x40, 0x0A};
  EXPECT_EQ(WriteLpt(1, data, 3), 3);
  EXPECT_EQ(a->receive_all(), hex("1B 40 0A"));
  EXPECT_EQ(WriteLpt(0, data, 2), 2);
  EXPECT_EQ(b->receive_all(), hex("1B 40"));
  EXPECT_EQ(WriteLpt(65538, data, 1), 1) << "the low 16 bits of 65538 are 2";
  EXPECT_EQ(b->receive_all(), hex("1B"));

  b->send(hex("12"));
  // The byte has to cross the line first: a one-byte ReadLpt gives up after about 20 + 20 = 40 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  char reply[1] = {};
  EXPECT_EQ(ReadLpt(2, reply, 1), 1);
  EXPECT_EQ(reply[0], 0x12);

  EXPECT_EQ(CloseLpt(1), 1);
  EXPECT_EQ(WriteLpt(1, data, 1), 1) << "the former id 2 is now 1";
  EXPECT_EQ(b->receive_all(), hex("1B"));
  EXPECT_EQ(CloseLpt(3), 0);
  EXPECT_EQ(WriteLpt(2, data, 1), 0);
}

TEST_F(ParallelPorts, BytesAlreadySentSurviveTheDiscardOfTheNextWrite) {
  ASSERT_EQ(OpenLptA(a->port_name()), 1);
  EXPECT_EQ(LptinitializePrinter(1), 2);
  EXPECT_EQ(LptselectFont(1, 1), 3);
  EXPECT_EQ(LptprintAndFeedLine(1), 1);
  EXPECT_EQ(a->receive_all(), hex("1B 40 1B 4D 01 0A"));
}

TEST_F(ParallelPorts, AnOpenPortCannotBeOpenedAgain) {
  EXPECT_EQ(OpenLptA(nullptr), -1);
  EXPECT_EQ(OpenLptW(const_cast<char*>("")), -1);
  // Stands after the null and empty names, so those are checked on every system.
  if (!second_open_is_refused()) GTEST_SKIP() << "this system does not refuse a second open of a device";
  ASSERT_EQ(OpenLptA(a->port_name()), 1);
  EXPECT_EQ(OpenLptA(a->port_name()), -1);
  EXPECT_EQ(OpenLptW(a->port_name()), -1);
}

TEST_F(ParallelPorts, ReadWithNothingIncomingGivesUpAfterItsTimeout) {
  ASSERT_EQ(OpenLptA(a->port_name()), 1);
  char buffer[5];
  const auto start = std::chrono::steady_clock::now();
  // The expected wait is 20 + 5 * 20 = 120 ms; the lower bound below leaves 10 ms for a timer that
  // fires early.
  EXPECT_EQ(ReadLpt(1, buffer, 5), 0);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(110));  // 20 ms + 20 ms for each of the 5 bytes
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
}

}  // namespace
