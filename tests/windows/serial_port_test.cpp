// Serial ports of the DLL under Wine, through its import library, against linked pseudo-terminals.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "RavoPrinterDll.h"
#include "peer_port.h"
#include "ports.h"

namespace {

using namespace ravo::testing;

// WriteCom returns the number of bytes it sent, or 0 when the id names no open port, so the tests
// compare this result with the text's length. The length comes from strlen, so a text with a zero
// byte in it would be cut there.
int write_text(int port, const char* text) {
  return WriteCom(port, const_cast<char*>(text), static_cast<int>(std::strlen(text)));
}

ByteVector bytes_of(const char* text) { return ByteVector(text, text + std::strlen(text)); }

// The test's ends of the three links are opened before any port of the library, and a test does
// not run if one of them is missing. Each test counts on starting with no library port open,
// because ids are positions in the list of open ports.
class SerialPorts : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(peer1.is_open() && peer2.is_open() && peer3.is_open()); }
  void TearDown() override {
    // Id 0 is the port opened last, so repeated closes empty the list from its end. Eight calls
    // are more than enough, as no test here opens over three ports. A port left open would shift
    // the ids that the next test expects.
    for (int i = 0; i < 8; ++i) CloseCom(0);
  }
  PeerPort peer1{com1.peer_name}, peer2{com2.peer_name}, peer3{com3.peer_name};
};

TEST_F(SerialPorts, IdsArePositionsAndZeroIsTheMostRecent) {
  EXPECT_EQ(OpenComA(name(com1), 9600), 1);
  EXPECT_EQ(OpenComA(name(com2), 9600), 2);
  EXPECT_EQ(OpenComA(name(com3), 9600), 3);
  // A null target means that the write must return 0 and reach nobody. 65537 is 0x10001, whose low
  // 16 bits are 1, and it is expected to reach the first port just as id 1 does.
  struct Case {
    int id;
    PeerPort* target;
  } cases[] = {{1, &peer1}, {2, &peer2}, {0, &peer3}, {65537, &peer1}, {4, nullptr}, {-1, nullptr}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.id);
    EXPECT_EQ(write_text(test.id, "Hi"), test.target ? 2 : 0);
    // All three peers are read, not only the target, so a byte that went to the wrong port shows
    // up. Reading them also empties them for the next case.
    for (PeerPort* peer : {&peer1, &peer2, &peer3})
      EXPECT_EQ(peer->receive_all(50), peer == test.target ? bytes_of("Hi") : ByteVector{});
  }
}

TEST_F(SerialPorts, ClosingMovesLaterPortsDownOneId) {
  ASSERT_EQ(OpenComA(name(com1), 9600), 1);
  ASSERT_EQ(OpenComA(name(com2), 9600), 2);
  ASSERT_EQ(OpenComA(name(com3), 9600), 3);
  // With COM1 gone, COM2 answers to id 1 and COM3 to id 2, and id 3 names nothing.
  EXPECT_EQ(CloseCom(1), 1);
  EXPECT_EQ(write_text(1, "b"), 1);
  EXPECT_EQ(write_text(2, "c"), 1);
  EXPECT_EQ(write_text(3, "x"), 0);
  EXPECT_EQ(peer2.receive_all(), bytes_of("b"));
  EXPECT_EQ(peer3.receive_all(), bytes_of("c"));
  // Two ports are left, so 0 closes COM3, the one at id 2, and COM2 keeps id 1.
  EXPECT_EQ(CloseCom(0), 1);
  EXPECT_EQ(write_text(2, "x"), 0);
  EXPECT_EQ(CloseCom(5), 0);
}

TEST_F(SerialPorts, AnOpenPortCannotBeOpenedAgain) {
  if (running_under_wine()) GTEST_SKIP() << "Wine does not refuse a second open of a serial device";
  ASSERT_EQ(OpenComA(name(com1), 9600), 1);
  EXPECT_EQ(OpenComA(name(com1), 9600), -1);
  EXPECT_EQ(OpenComW(name(com1), 9600, 0, 0, 0, 0), -1);
  // The close must free the device for the next open. That open gets id 1 again, which also shows
  // that the two refused opens took no id.
  EXPECT_EQ(CloseCom(1), 1);
  EXPECT_EQ(OpenComA(name(com1), 9600), 1);
}

TEST_F(SerialPorts, OpenComWAddsTheDevicePrefixToLongNames) {
  PeerPort peer10(com10.peer_name);
  ASSERT_TRUE(peer10.is_open());
  ASSERT_EQ(OpenComW(name(com10), 9600, 0, 0, 0, 0), 1) << "COM10 is opened as \\\\.\\COM10";
  EXPECT_EQ(write_text(1, "10"), 2);
  EXPECT_EQ(peer10.receive_all(), bytes_of("10"));
  EXPECT_EQ(OpenComW(const_cast<char*>("COM2"), 9600, 0, 0, 0, 0), 2) << "COM1 to COM9 stay as they are";
  EXPECT_EQ(OpenComA(name(com10), 9600), -1) << "the A open passes COM10 as it is, which names nothing";
  // Already prefixed, the name gets the prefix a second time; Windows finds nothing under it, Wine
  // folds the doubled prefix.
  if (!running_under_wine()) {
    EXPECT_EQ(OpenComW(const_cast<char*>("\\\\.\\COM3"), 9600, 0, 0, 0, 0), -1);
  }
}

TEST_F(SerialPorts, ReadReturnsWhatThePrinterSent) {
  ASSERT_EQ(OpenComA(name(com1), 9600), 1);
  peer1.send(hex("12 00 FF 0A"));
  // The bytes need time to cross the link before the read. They include 00 and FF, so the check
  // compares whole byte vectors and not text that would end at the zero.
  Sleep(50);
  char buffer[4] = {};
  EXPECT_EQ(ReadCom(1, buffer, 4), 4);
  EXPECT_EQ(ByteVector(buffer, buffer + 4), hex("12 00 FF 0A"));
}

TEST_F(SerialPorts, ReadWithNothingIncomingGivesUpAfterItsTimeout) {
  ASSERT_EQ(OpenComA(name(com1), 9600), 1);
  char buffer[100];
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(ReadCom(1, buffer, 100), 0);
  const ULONGLONG waited = GetTickCount64() - start;
  // The full wait is 20 + 2 * 100 = 220 ms. One tick step less can measure as about 204 ms, so the
  // bound is 200.
  EXPECT_GE(waited, 200u);  // 20 ms + 2 ms for each of the 100 bytes; the tick moves in steps of ~16 ms
  EXPECT_LT(waited, 1000u);
}

TEST_F(SerialPorts, AReplyNotReadBeforeTheNextWriteIsLost) {
  ASSERT_EQ(OpenComA(name(com1), 9600), 1);
  peer1.send(hex("14 15"));
  // The reply must already be waiting in the port when the write starts. If it came after the
  // write, the read below could return it.
  Sleep(100);
  EXPECT_EQ(write_text(1, "Q"), 1);
  char buffer[2];
  EXPECT_EQ(ReadCom(1, buffer, 2), 0);
  EXPECT_EQ(peer1.receive_all(), bytes_of("Q"));
}

TEST_F(SerialPorts, BadArgumentsGetAResultAndSendNothing) {
  EXPECT_EQ(OpenComA(nullptr, 9600), -1);
  EXPECT_EQ(OpenComA(const_cast<char*>(""), 9600), -1);
  EXPECT_EQ(OpenComW(nullptr, 9600, 0, 0, 0, 0), -1);
  EXPECT_EQ(OpenComA(const_cast<char*>("COM99"), 9600), -1);
  // The four failed opens above took no id, so this one is the first.
  ASSERT_EQ(OpenComA(name(com1), 0), 1) << "a baud rate of 0 does not stop the open";
  char buffer[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(WriteCom(1, nullptr, 5), 0);
  EXPECT_EQ(WriteCom(1, buffer, -1), 0);
  EXPECT_EQ(ReadCom(1, nullptr, 5), 0);
  EXPECT_EQ(ReadCom(1, buffer, -1), 0);
  EXPECT_EQ(peer1.receive_all(), ByteVector{});
  ASSERT_EQ(OpenComA(name(com2), -1), 2) << "nor does a huge one";
}

}  // namespace
