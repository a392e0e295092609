// The unified handle table over serial and parallel ports, through the exported functions.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "RavoPrinterDll.h"
#include "printer_line.h"

namespace {

using namespace ravo::testing;

// Sends the text without its ending zero byte and hands back uniWrite's result: the byte count
// when the handle resolves, 0 when it does not. The text must not be null, since strlen reads it.
int write_text(int handle, const char* text) {
  return uniWrite(handle, const_cast<char*>(text), static_cast<int>(std::strlen(text)));
}

// The length comes from strlen, so expected data that holds a zero byte has to be built with hex()
// instead.
ByteVector bytes_of(const char* text) { return ByteVector(text, text + std::strlen(text)); }

// Bytes sent from the printer's side need a moment to reach the port. Without the pause a write
// could run before the reply is there to be discarded, and a read could come back short.
void let_it_arrive() { std::this_thread::sleep_for(std::chrono::milliseconds(80)); }

// The table behind the exported functions outlives a test, while GoogleTest builds a new fixture,
// and so new lines, for each one. TearDown runs before the members are destroyed, so the table
// lets go of the ports while their lines still exist.
class UnifiedTable : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, but TearDown is still called.
  void SetUp() override { ASSERT_TRUE(serial->ready() && parallel->ready()); }
  void TearDown() override {
    // Handle 0 closes the most recent entry and gives 0 on an empty table, so surplus rounds do
    // nothing. Eight is well above the two entries that a passing test here leaves at most.
    for (int i = 0; i < 8; ++i) uniClose(0);  // every test starts from an empty table
  }
  std::unique_ptr<PrinterLine> serial = serial_line(0), parallel = parallel_line(0);
};

// A handle is an entry's position in the table, counted from 1 and shared by both kinds of port:
// the parallel port opened first is 1, the serial port opened next is 2.
TEST_F(UnifiedTable, OneSequenceOfHandlesAcrossKinds) {
  EXPECT_EQ(uniOpenLpt(parallel->port_name()), 1);
  EXPECT_EQ(uniOpenCom(serial->port_name(), 9600), 2);

  serial->send(hex("12 34"));  // a reply nobody reads: the next write discards it
  let_it_arrive();
  EXPECT_EQ(write_text(2, "AB"), 2);
  EXPECT_EQ(serial->receive_all(), bytes_of("AB"));
  EXPECT_EQ(parallel->receive_all(40), ByteVector{});
  char reply[2];
  EXPECT_EQ(uniRead(2, reply, 2), 0) << "the unread reply went before the write";

  EXPECT_EQ(write_text(0, "Z"), 1) << "0 names the most recent entry, whatever its kind";
  EXPECT_EQ(serial->receive_all(), bytes_of("Z"));
  EXPECT_EQ(write_text(1, "P"), 1);
  EXPECT_EQ(parallel->receive_all(), bytes_of("P"));
  EXPECT_EQ(write_text(3, "x"), 0) << "beyond the count";
  EXPECT_EQ(write_text(-1, "x"), 0) << "a negative handle names nothing";
  // 65537 is 0x10001. Cut to 16 bits it would be 1 and the byte would reach the parallel port,
  // which the two empty receives below rule out.
  EXPECT_EQ(write_text(65537, "x"), 0) << "the whole int counts, not its low 16 bits";
  EXPECT_EQ(serial->receive_all(40), ByteVector{});
  EXPECT_EQ(parallel->receive_all(40), ByteVector{});

  // Closing an entry moves the later ones down: the serial port goes from handle 2 to 1, so a
  // caller still holding 2 now names nothing.
  EXPECT_EQ(uniClose(1), 1);
  EXPECT_EQ(write_text(1, "C"), 1) << "the serial entry is handle 1 now";
  EXPECT_EQ(serial->receive_all(), bytes_of("C"));
  EXPECT_EQ(write_text(2, "x"), 0);
  EXPECT_EQ(uniClose(2), 0);
  EXPECT_EQ(uniClose(0), 1);
  EXPECT_EQ(uniClose(0), 0) << "the table is empty";
}

// The ports are opened in the opposite order to the test above, so neither kind depends on being
// first. The reply includes 00 and FF to show that reads count bytes and do not stop at a zero.
TEST_F(UnifiedTable, ReadsWhatThePrinterSentOnEitherKind) {
  ASSERT_EQ(uniOpenCom(serial->port_name(), 9600), 1);
  ASSERT_EQ(uniOpenLpt(parallel->port_name()), 2);
  serial->send(hex("12 00 FF"));
  parallel->send(hex("16"));
  let_it_arrive();
  char buffer[3] = {};
  EXPECT_EQ(uniRead(1, buffer, 3), 3);
  EXPECT_EQ(ByteVector(buffer, buffer + 3), hex("12 00 FF"));
  EXPECT_EQ(uniRead(2, buffer, 1), 1);
  EXPECT_EQ(buffer[0], 0x16);
  EXPECT_EQ(uniRead(3, buffer, 1), 0);
}

// The buffer is a valid text and the lengths fit it, so the zeros can only come from the handle: 0
// has no most recent entry to name, 1 is beyond the count and -1 is negative.
TEST_F(UnifiedTable, AnEmptyTableResolvesNothing) {
  char buffer[5] = "abcd";
  for (int handle : {0, 1, -1}) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(uniprintAndFeedLine(handle), 0);
    EXPECT_EQ(uniWrite(handle, buffer, 4), 0);
    EXPECT_EQ(uniRead(handle, buffer, 4), 0);
    EXPECT_EQ(uniPrintString(handle, buffer), 0);
    EXPECT_EQ(uniClose(handle), 0);
  }
}

TEST_F(UnifiedTable, PrintStringSendsTheTextUpToItsFirstZeroByte) {
  ASSERT_EQ(uniOpenCom(serial->port_name(), 9600), 1);
  struct Case {
    const char* text;
    int result;
    const char* bytes;
  };
  char with_zero[] = {'A', '\0', 'B', '\0'};
  const Case cases[] = {
      {"ABC", 3, "41 42 43"},
      {"", 0, ""},                    // a write of zero bytes
      {nullptr, 0, ""},               // no text: nothing is written
      {with_zero, 1, "41"},           // the zero byte ends the text and is not sent
      {"\x1B\x40\n", 3, "1B 40 0A"},  // byte for byte, no conversion and nothing added
  };
  // The cases share one open port. Receiving after each print drains its bytes, so they cannot be
  // counted towards the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(uniPrintString(1, const_cast<char*>(c.text)), c.result);
    EXPECT_EQ(to_hex(serial->receive_all(40)), c.bytes);
  }
}

// Refused calls return 0, the same as for an unknown handle. The unified table is compared with
// the Com and Lpt families on ports of their own.
TEST_F(UnifiedTable, BadBuffersGetTheFailureCodeAndSendNothing) {
  ASSERT_EQ(uniOpenCom(serial->port_name(), 9600), 1);
  ASSERT_EQ(uniOpenLpt(parallel->port_name()), 2);
  // Ports of the Com and Lpt families, whose writers refuse the same.
  std::unique_ptr<PrinterLine> com = serial_line(1), lpt = parallel_line(1);
  ASSERT_TRUE(com->ready() && lpt->ready());
  ASSERT_EQ(OpenComA(com->port_name(), 9600), 1);
  ASSERT_EQ(OpenLptA(lpt->port_name()), 1);
  // An accepted write discards unread input, so this byte shows whether a refused write gets that
  // far. It has to arrive before the calls below.
  serial->send(hex("55"));  // a reply the refused writes must not discard
  let_it_arrive();
  char buffer[4] = {'a', 'b', 'c', 'd'};
  struct Case {
    const char* call;
    int result;
  };
  // The calls run in order while the array is being filled, so they are already over when the loop
  // compares the results and the lines are checked for stray bytes.
  const Case cases[] = {
      {"uniWrite(1, null, 5)", uniWrite(1, nullptr, 5)},    {"uniWrite(1, buffer, -1)", uniWrite(1, buffer, -1)},
      {"uniWrite(2, null, 5)", uniWrite(2, nullptr, 5)},    {"uniWrite(2, buffer, -5)", uniWrite(2, buffer, -5)},
      {"uniRead(2, null, 5)", uniRead(2, nullptr, 5)},      {"uniRead(2, buffer, -1)", uniRead(2, buffer, -1)},
      {"uniRead(1, null, 5)", uniRead(1, nullptr, 5)},      {"uniRead(1, buffer, -1)", uniRead(1, buffer, -1)},
      {"WriteCom(1, null, 5)", WriteCom(1, nullptr, 5)},    {"WriteCom(1, buffer, -1)", WriteCom(1, buffer, -1)},
      {"ReadCom(1, null, 5)", ReadCom(1, nullptr, 5)},      {"WriteLpt(1, null, 5)", WriteLpt(1, nullptr, 5)},
      {"WriteLpt(1, buffer, -1)", WriteLpt(1, buffer, -1)}, {"ReadLpt(1, null, 5)", ReadLpt(1, nullptr, 5)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, 0) << c.call;
  for (PrinterLine* line : {serial.get(), parallel.get(), com.get(), lpt.get()})
    EXPECT_EQ(line->receive_all(40), ByteVector{});
  EXPECT_EQ(uniRead(1, buffer, 1), 1) << "the printer's reply is still there";
  EXPECT_EQ(buffer[0], 0x55);
  // These families number their ports apart from the unified table: both opens gave 1 while the
  // table held two entries. TearDown's uniClose calls do not reach them, so they are closed here,
  // before their lines are destroyed at the end of the body.
  CloseCom(0);
  CloseLpt(0);
}

TEST_F(UnifiedTable, OpensRefuseWhatTheyCannotOpen) {
  EXPECT_EQ(uniOpenCom(nullptr, 9600), -1);
  EXPECT_EQ(uniOpenCom(const_cast<char*>(""), 9600), -1);
  EXPECT_EQ(uniOpenLpt(nullptr), -1);
  EXPECT_EQ(uniOpenLpt(const_cast<char*>("no-such-port-here")), -1);
  // A failed open that still left an entry behind would make this close return 1.
  EXPECT_EQ(uniClose(0), 0) << "nothing was registered";
  // The skip leaves the body here, after the checks that hold on any system. The rest relies on a
  // device that cannot be opened twice.
  if (!second_open_is_refused()) GTEST_SKIP() << "this system does not refuse a second open of a device";
  ASSERT_EQ(uniOpenCom(serial->port_name(), 9600), 1);
  EXPECT_EQ(uniOpenCom(serial->port_name(), 9600), -1);
  EXPECT_EQ(uniOpenLpt(serial->port_name()), -1);
  EXPECT_EQ(OpenComA(serial->port_name(), 9600), -1) << "the table's port is held against the Com family too";
  EXPECT_EQ(uniClose(1), 1);
  // The same call was refused three lines up, so it was the held port that stopped it and not the
  // serial name. Handle 1 also shows that the refused opens used up no number.
  EXPECT_EQ(uniOpenLpt(serial->port_name()), 1) << "closing gives the port back";
}

}  // namespace
