// Serial ports through the exported functions.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "RavoPrinterDll.h"
#include "printer_line.h"

namespace {

using namespace ravo::testing;

// Drives up to three serial lines through the exported Com functions and checks return values
// against the bytes seen at the printer's end. An id is a position in one shared list of open
// ports, which closing shifts, so the tests depend on the order of opens and closes and on
// TearDown emptying the list. Replies travel the other way: the printer end sends, the test waits
// for arrival, then ReadCom fetches them, unless a write in between discards them.
int write_text(int port, const char* text) {
  return WriteCom(port, const_cast<char*>(text), static_cast<int>(std::strlen(text)));
}

ByteVector bytes_of(const char* text) { return ByteVector(text, text + std::strlen(text)); }

// Without this pause a read or write could overtake bytes still on their way, and the tests on
// kept and lost replies would depend on timing.
void let_it_arrive() { std::this_thread::sleep_for(std::chrono::milliseconds(80)); }

class SerialPorts : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(a->ready() && b->ready() && c->ready()); }
  void TearDown() override {
    for (int i = 0; i < 16; ++i) CloseCom(0);  // every test starts from an empty registry
  }
  std::unique_ptr<PrinterLine> a = serial_line(0), b = serial_line(1), c = serial_line(2);
};

TEST_F(SerialPorts, IdsArePositionsAndZeroIsTheMostRecent) {
  EXPECT_EQ(OpenComA(a->port_name(), 9600), 1);
  EXPECT_EQ(OpenComA(b->port_name(), 9600), 2);
  EXPECT_EQ(OpenComA(c->port_name(), 9600), 3);

  struct Case {
    int id;
    // Compared by address in the loop below, where it marks the one line that should receive the
    // text.
    PrinterLine* target;  // nullptr: the id names no port
    const char* why;
  };
  // Negative ids are cut in the same way: -65535 + 65536 = 1 names the first port, while -1
  // becomes 65535, far beyond the three open ones.
  const Case cases[] = {
      {1, a.get(), "entry 1"},
      {2, b.get(), "entry 2"},
      {0, c.get(), "0 is the most recently opened port"},
      {65537, a.get(), "only the low 16 bits count: 65537 is 1"},
      {65536, c.get(), "65536 is 0"},
      {-65535, a.get(), "-65535 has the low 16 bits of 1"},
      {4, nullptr, "beyond the count"},
      {-1, nullptr, "-1 is 65535"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.why);
    EXPECT_EQ(write_text(test.id, "Hi"), test.target ? 2 : 0);
    // All three lines are read in each round, so text sent to the wrong port shows up, and none is
    // left for the next case.
    for (PrinterLine* line : {a.get(), b.get(), c.get()})
      EXPECT_EQ(line->receive_all(40), line == test.target ? bytes_of("Hi") : ByteVector{});
  }
}

TEST_F(SerialPorts, ClosingMovesLaterPortsDownOneId) {
  ASSERT_EQ(OpenComA(a->port_name(), 9600), 1);
  ASSERT_EQ(OpenComA(b->port_name(), 9600), 2);
  ASSERT_EQ(OpenComA(c->port_name(), 9600), 3);

  // The second and third port now answer to 1 and 2, and 3 names nothing. The later CloseCom(0)
  // then removes the port at 2, which leaves the second line alone at 1.
  EXPECT_EQ(CloseCom(1), 1);
  EXPECT_EQ(write_text(1, "b"), 1);
  EXPECT_EQ(write_text(2, "c"), 1);
  EXPECT_EQ(write_text(3, "x"), 0);
  EXPECT_EQ(b->receive_all(), bytes_of("b"));
  EXPECT_EQ(c->receive_all(), bytes_of("c"));

  EXPECT_EQ(CloseCom(0), 1) << "0 closes the most recent port";
  EXPECT_EQ(write_text(2, "x"), 0);
  EXPECT_EQ(write_text(1, "b"), 1);
  EXPECT_EQ(b->receive_all(), bytes_of("b"));
  EXPECT_EQ(CloseCom(5), 0);
  EXPECT_EQ(CloseCom(1), 1);
  EXPECT_EQ(CloseCom(1), 0) << "the registry is empty";
}

TEST_F(SerialPorts, EmptyRegistryResolvesNothing) {
  char buffer[4];
  // 0 and 65536 ask for the most recent port, which an empty list does not have.
  for (int id : {0, 1, -1, 65536}) {
    EXPECT_EQ(write_text(id, "x"), 0);
    EXPECT_EQ(ReadCom(id, buffer, 4), 0);
    EXPECT_EQ(CloseCom(id), 0);
  }
}

TEST_F(SerialPorts, AnOpenPortCannotBeOpenedAgainUntilClosed) {
  if (!second_open_is_refused()) GTEST_SKIP() << "this system does not refuse a second open of a device";
  ASSERT_EQ(OpenComA(a->port_name(), 9600), 1);
  EXPECT_EQ(OpenComA(a->port_name(), 9600), -1);
  EXPECT_EQ(OpenComW(a->port_name(), 9600, 0, 0, 0, 0), -1);
  EXPECT_EQ(OpenLptA(a->port_name()), -1) << "whatever the kind of open";
  EXPECT_EQ(CloseCom(1), 1);
  EXPECT_EQ(OpenComA(a->port_name(), 9600), 1) << "closing gives the port back";
}

TEST_F(SerialPorts, ReadReturnsWhatThePrinterSent) {
  ASSERT_EQ(OpenComA(a->port_name(), 9600), 1);
  a->send(hex("12 00 FF 0A"));
  let_it_arrive();
  char buffer[4] = {};
  EXPECT_EQ(ReadCom(1, buffer, 4), 4);
  EXPECT_EQ(ByteVector(buffer, buffer + 4), hex("12 00 FF 0A"));
}

TEST_F(SerialPorts, ReadWithNothingIncomingGivesUpAfterItsTimeout) {
  ASSERT_EQ(OpenComA(a->port_name(), 9600), 1);
  char buffer[100];
  const auto start = std::chrono::steady_clock::now();
  // 20 + 100 * 2 = 220 ms is the expected wait; the lower bound leaves 10 ms for an early timer.
  EXPECT_EQ(ReadCom(1, buffer, 100), 0);
  const auto waited = std::chrono::steady_clock::now() - start;
  // 20 ms + 2 ms for each of the 100 bytes asked for.
  EXPECT_GE(waited, std::chrono::milliseconds(210));
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
}

TEST_F(SerialPorts, AReplyNotReadBeforeTheNextWriteIsLost) {
  ASSERT_EQ(OpenComA(a->port_name(), 9600), 1);
  a->send(hex("14 15"));
  // The reply must be in before the write: if it came after the discard, the read below would find
  // it.
  let_it_arrive();
  EXPECT_EQ(write_text(1, "Q"), 1);
  char buffer[2];
  EXPECT_EQ(ReadCom(1, buffer, 2), 0);
  EXPECT_EQ(a->receive_all(), bytes_of("Q"));
}

TEST_F(SerialPorts, BytesAlreadySentSurviveTheDiscardOfTheNextWrite) {
  // The printer reads only at the end: nothing the library sent may be lost to the discard that
  // precedes every write.
  ASSERT_EQ(OpenComA(a->port_name(), 9600), 1);
  // Three writes of 2, 2 and 1 bytes, so the last two discards happen while earlier output is
  // still unread.
  EXPECT_EQ(CominitializePrinter(1), 2);
  EXPECT_EQ(write_text(1, "AB"), 2);
  EXPECT_EQ(ComprintAndFeedLine(1), 1);
  EXPECT_EQ(a->receive_all(), hex("1B 40 41 42 0A"));
}

TEST_F(SerialPorts, BadArgumentsGetAResultAndSendNothing) {
  EXPECT_EQ(OpenComA(nullptr, 9600), -1);
  EXPECT_EQ(OpenComA(const_cast<char*>(""), 9600), -1);
  EXPECT_EQ(OpenComW(nullptr, 9600, 0, 0, 0, 0), -1);
  EXPECT_EQ(OpenComW(const_cast<char*>(""), 9600, 0, 0, 0, 0), -1);

  ASSERT_EQ(OpenComA(a->port_name(), 9600), 1);
  // A valid buffer and an open port, so the 0 for a count of -1 is due to the count alone.
  char buffer[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(WriteCom(1, nullptr, 5), 0);
  EXPECT_EQ(WriteCom(1, buffer, -1), 0);
  EXPECT_EQ(ReadCom(1, nullptr, 5), 0);
  EXPECT_EQ(ReadCom(1, buffer, -1), 0);
  EXPECT_EQ(WriteCom(1, buffer, 0), 0);
  EXPECT_EQ(a->receive_all(), ByteVector{});
}

TEST_F(SerialPorts, AnyBaudRateOpensThePort) {
  // 0 and rates the system has no setting for must not stop the port from working.
  for (int rate : {0, 12345, -1, static_cast<int>(4000000000u), 9600}) {
    SCOPED_TRACE(rate);
    ASSERT_EQ(OpenComA(a->port_name(), rate), 1);
    EXPECT_EQ(write_text(1, "ok"), 2);
    EXPECT_EQ(a->receive_all(), bytes_of("ok"));
    // Closing in each round makes the next open possible on systems that refuse a second one, and
    // brings the id back to 1.
    EXPECT_EQ(CloseCom(1), 1);
  }
}

}  // namespace
