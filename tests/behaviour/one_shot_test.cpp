// The one-shot writes of the serial and parallel ports, through the exported functions.

#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <vector>

#include "RavoPrinterDll.h"
#include "printer_line.h"

namespace {

using namespace ravo::testing;

// A job whose every byte says where it belongs, so that a lost, doubled or moved piece shows.
std::vector<char> job(std::size_t length) {
  std::vector<char> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 7 + i / 65535) % 251);
  return bytes;
}

int com_one_shot(PrinterLine& line, std::vector<char>& data) {
  return comportwrite(line.port_name(), 115200, 1, 2, 3, 4, static_cast<unsigned int>(data.size()), data.data());
}

int lpt_one_shot(PrinterLine& line, std::vector<char>& data) {
  return Lptportwrite(line.port_name(), static_cast<unsigned int>(data.size()), data.data());
}

class OneShotWrites : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(a->ready() && b->ready() && c->ready() && lpt->ready()); }
  void TearDown() override {
    for (int i = 0; i < 8; ++i) {
      CloseCom(0);
      CloseLpt(0);
    }
  }
  std::unique_ptr<PrinterLine> a = serial_line(0), b = serial_line(1), c = serial_line(2), lpt = parallel_line(0);
};

TEST_F(OneShotWrites, ALongJobArrivesWholeAndInOrder) {
  struct Case {
    const char* call;
    int (*one_shot)(PrinterLine&, std::vector<char>&);
    PrinterLine* line;
  };
  const Case cases[] = {{"comportwrite", com_one_shot, a.get()}, {"Lptportwrite", lpt_one_shot, lpt.get()}};
  std::vector<char> data = job(200000);  // three whole pieces and 3395 bytes
  for (const Case& test : cases) {
    SCOPED_TRACE(test.call);
    // The printer reads while the call writes: the line holds far less than the job.
    auto printer = std::async(std::launch::async, [&] { return test.line->receive_all(1000); });
    EXPECT_EQ(test.one_shot(*test.line, data), 0);
    const ByteVector received = printer.get();
    ASSERT_EQ(received.size(), data.size());
    EXPECT_TRUE(std::equal(received.begin(), received.end(), reinterpret_cast<const std::uint8_t*>(data.data())));
  }
  EXPECT_EQ(CloseCom(0), 0) << "the serial registry is empty again";
  EXPECT_EQ(CloseLpt(0), 0) << "the parallel registry is empty again";
}

TEST_F(OneShotWrites, LeaveTheIdsOfOpenPortsAsTheyWere) {
  ASSERT_EQ(OpenComA(a->port_name(), 9600), 1);
  ASSERT_EQ(OpenComA(b->port_name(), 9600), 2);
  std::vector<char> data = job(10);
  EXPECT_EQ(com_one_shot(*c, data), 0);
  EXPECT_EQ(c->receive_all(), ByteVector(data.begin(), data.end()));
  char text[] = "12";
  EXPECT_EQ(WriteCom(1, text, 1), 1);
  EXPECT_EQ(WriteCom(2, text + 1, 1), 1);
  EXPECT_EQ(WriteCom(3, text, 1), 0) << "the one-shot's port is gone";
  EXPECT_EQ(a->receive_all(), hex("31"));
  EXPECT_EQ(b->receive_all(), hex("32"));
}

TEST_F(OneShotWrites, CodesOfWhatCannotBeDone) {
  char missing[] = "no-such-port-here";
  char data[] = "x";
  struct Case {
    const char* call;
    int result;
    int expected;
  };
  const Case cases[] = {
      {"comportwrite, no such port", comportwrite(missing, 9600, 0, 0, 0, 0, 1, data), -1},
      {"comportwrite, no name", comportwrite(nullptr, 9600, 0, 0, 0, 0, 1, data), -1},
      {"Lptportwrite, no such port", Lptportwrite(missing, 1, data), -1},
      {"Lptportwrite, no name", Lptportwrite(nullptr, 1, data), -1},
      // No data for a positive length: the write-failure code, and the port is not even opened.
      {"comportwrite, no data", comportwrite(a->port_name(), 9600, 0, 0, 0, 0, 5, nullptr), -10},
      {"Lptportwrite, no data", Lptportwrite(lpt->port_name(), 5, nullptr), -2},
      // A length of 0 opens the port, writes nothing and closes it.
      {"comportwrite, nothing to write", comportwrite(a->port_name(), 9600, 0, 0, 0, 0, 0, nullptr), 0},
      {"Lptportwrite, nothing to write", Lptportwrite(lpt->port_name(), 0, data), 0},
      // A length above INT_MAX is no print job (a -1 for the unsigned length is 4 GiB): refused before the
      // open, so that nothing beyond the caller's two bytes is read.
      {"comportwrite, 0xFFFFFFFF", comportwrite(a->port_name(), 9600, 0, 0, 0, 0, 0xFFFFFFFFu, data), -10},
      {"comportwrite, 0x80000000", comportwrite(a->port_name(), 9600, 0, 0, 0, 0, 0x80000000u, data), -10},
      {"Lptportwrite, 0xFFFFFFFF", Lptportwrite(lpt->port_name(), 0xFFFFFFFFu, data), -2},
      {"Lptportwrite, 0x80000000", Lptportwrite(lpt->port_name(), 0x80000000u, data), -2},
  };
  for (const Case& test : cases) EXPECT_EQ(test.result, test.expected) << test.call;
  EXPECT_EQ(a->receive_all(40), ByteVector{});
  EXPECT_EQ(lpt->receive_all(40), ByteVector{});
  EXPECT_EQ(CloseCom(0), 0);
  EXPECT_EQ(CloseLpt(0), 0);
}

TEST_F(OneShotWrites, APortAlreadyOpenFailsAtTheOpen) {
  if (!second_open_is_refused()) GTEST_SKIP() << "this system does not refuse a second open of a device";
  ASSERT_EQ(OpenComA(a->port_name(), 9600), 1);
  ASSERT_EQ(uniOpenLpt(lpt->port_name()), 1);
  std::vector<char> data = job(3);
  EXPECT_EQ(com_one_shot(*a, data), -1);
  EXPECT_EQ(lpt_one_shot(*lpt, data), -1);
  EXPECT_EQ(a->receive_all(40), ByteVector{});
  EXPECT_EQ(CloseCom(1), 1) << "the caller's port is still its own";
  EXPECT_EQ(uniClose(1), 1);
}

}  // namespace
