// Serial ports through the exported functions, against pseudo-terminals.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "RavoPrinterDll.h"
#include "pseudo_terminal.h"

namespace {

using ravo::testing::ByteVector;
using ravo::testing::hex;
using ravo::testing::PseudoTerminal;

// Opens, writes, reads and closes serial ports by id through the exported functions, and checks on
// the pseudo-terminals which bytes arrived. An id is a position in a registry that the whole
// process shares, so the expected ids hold only if a test starts with no port open. The
// SerialPorts fixture sees to that by closing what each test left behind, and it supplies three
// terminals. The small helpers turn terminals and literals into the char pointers and byte vectors
// that the calls and comparisons need.
char* path(const PseudoTerminal& pty) { return const_cast<char*>(pty.device().c_str()); }

// Takes the length from strlen, so data with a zero byte in it has to go through WriteCom
// directly.
int write_text(int port, const char* text) {
  return WriteCom(port, const_cast<char*>(text), static_cast<int>(std::strlen(text)));
}

// Leaves out the terminating zero, as write_text does, so the two can be compared.
ByteVector bytes_of(const char* text) { return ByteVector(text, text + std::strlen(text)); }

class SerialPorts : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ended the test early. Each CloseCom(0) takes the last port, and the
  // surplus calls just return 0. A test that left more than 16 ports open would pass the rest on
  // to the next one.
  void TearDown() override {
    for (int i = 0; i < 16; ++i) CloseCom(0);  // every test starts from an empty registry
  }
  // These are destroyed after TearDown, so the ports close while their terminals still exist.
  PseudoTerminal a, b, c;
};

TEST_F(SerialPorts, IdsArePositionsAndZeroIsTheMostRecent) {
  EXPECT_EQ(OpenComA(path(a), 9600), 1);
  EXPECT_EQ(OpenComA(path(b), 9600), 2);
  EXPECT_EQ(OpenComA(path(c), 9600), 3);

  struct Case {
    int id;
    PseudoTerminal* target;  // nullptr: the id names no port
    const char* why;
  };
  // In 32 bits -65535 is 0xFFFF0001 and -1 is 0xFFFFFFFF, which leaves 1 and 65535 in the low
  // half.
  const Case cases[] = {
      {1, &a, "entry 1"},
      {2, &b, "entry 2"},
      {0, &c, "0 is the most recently opened port"},
      {65537, &a, "only the low 16 bits count: 65537 is 1"},
      {65536, &c, "65536 is 0"},
      {-65535, &a, "-65535 has the low 16 bits of 1"},
      {4, nullptr, "beyond the count"},
      {-1, nullptr, "-1 is 65535"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.why);
    EXPECT_EQ(write_text(test.id, "Hi"), test.target ? 2 : 0);
    // Reads all three terminals for each id, so bytes that went to a wrong port are caught as well
    // as bytes that went missing.
    for (PseudoTerminal* pty : {&a, &b, &c})
      EXPECT_EQ(pty->receive_all(30), pty == test.target ? bytes_of("Hi") : ByteVector{});
  }
}

TEST_F(SerialPorts, ClosingMovesLaterPortsDownOneId) {
  ASSERT_EQ(OpenComA(path(a), 9600), 1);
  ASSERT_EQ(OpenComA(path(b), 9600), 2);
  ASSERT_EQ(OpenComA(path(c), 9600), 3);

  // Afterwards b has moved from 2 to 1 and c from 3 to 2, so 3 names nothing.
  EXPECT_EQ(CloseCom(1), 1);
  EXPECT_EQ(write_text(1, "b"), 1);
  EXPECT_EQ(write_text(2, "c"), 1);
  EXPECT_EQ(write_text(3, "x"), 0);
  EXPECT_EQ(b.receive_all(), bytes_of("b"));
  EXPECT_EQ(c.receive_all(), bytes_of("c"));

  EXPECT_EQ(CloseCom(0), 1) << "0 closes the most recent port";
  EXPECT_EQ(write_text(2, "x"), 0);
  EXPECT_EQ(write_text(1, "b"), 1);
  EXPECT_EQ(b.receive_all(), bytes_of("b"));
  // Only b is left, so 5 is beyond the count; the failed close must not take b, which the next
  // line closes.
  EXPECT_EQ(CloseCom(5), 0);
  EXPECT_EQ(CloseCom(1), 1);
  EXPECT_EQ(CloseCom(1), 0) << "the registry is empty";
}

TEST_F(SerialPorts, EmptyRegistryResolvesNothing) {
  char buffer[4];
  for (int id : {0, 1, -1, 65536}) {
    EXPECT_EQ(write_text(id, "x"), 0);
    EXPECT_EQ(ReadCom(id, buffer, 4), 0);
    EXPECT_EQ(CloseCom(id), 0);
  }
}

TEST_F(SerialPorts, AnOpenPortCannotBeOpenedAgainUntilClosed) {
  ASSERT_EQ(OpenComA(path(a), 9600), 1);
  EXPECT_EQ(OpenComA(path(a), 9600), -1);
  EXPECT_EQ(OpenComW(path(a), 9600, 0, 0, 0, 0), -1);
  EXPECT_EQ(CloseCom(1), 1);
  // Getting id 1 again also shows that the two refused opens added no entry.
  EXPECT_EQ(OpenComA(path(a), 9600), 1) << "closing gives the port back";
}

TEST_F(SerialPorts, OpenComWPassesTheNameUnchanged) {
  // A Linux device path gets no Windows device-namespace prefix, however long it is.
  ASSERT_GT(a.device().size(), 4u);
  ASSERT_EQ(OpenComW(path(a), 115200, 1, 2, 3, 4), 1);
  EXPECT_EQ(write_text(1, "W"), 1);
  EXPECT_EQ(a.receive_all(), bytes_of("W"));
}

TEST_F(SerialPorts, ReadReturnsWhatThePrinterSent) {
  ASSERT_EQ(OpenComA(path(a), 9600), 1);
  a.send(hex("12 00 FF 0A"));
  char buffer[8] = {};
  // The read waits for the bytes itself, so no sleep is needed after the send. The zero byte in
  // second place must not end it.
  EXPECT_EQ(ReadCom(1, buffer, 4), 4);
  EXPECT_EQ(ByteVector(buffer, buffer + 4), hex("12 00 FF 0A"));
}

TEST_F(SerialPorts, ReadWithNothingIncomingGivesUpAfterItsTimeout) {
  ASSERT_EQ(OpenComA(path(a), 9600), 1);
  char buffer[100];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadCom(1, buffer, 100), 0);
  // The time-out comes to 20 + 2 * 100 = 220 ms; the lower bound sits 5 ms below that.
  const auto waited = std::chrono::steady_clock::now() - start;
  // 20 ms + 2 ms for each of the 100 bytes asked for.
  EXPECT_GE(waited, std::chrono::milliseconds(215));
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
}

TEST_F(SerialPorts, AReplyNotReadBeforeTheNextWriteIsLost) {
  ASSERT_EQ(OpenComA(path(a), 9600), 1);
  a.send(hex("14 15"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the reply reach the port
  // The discard happens inside this write. A reply that arrived after it would still be there for
  // the ReadCom below, which is why the test sleeps first.
  EXPECT_EQ(write_text(1, "Q"), 1);
  char buffer[2];
  EXPECT_EQ(ReadCom(1, buffer, 2), 0);
  EXPECT_EQ(a.receive_all(), bytes_of("Q"));
}

TEST_F(SerialPorts, BytesAlreadySentSurviveTheDiscardOfTheNextWrite) {
  // The printer reads only at the end: nothing the library sent may be lost to the discard that
  // precedes every write.
  ASSERT_EQ(OpenComA(path(a), 9600), 1);
  EXPECT_EQ(CominitializePrinter(1), 2);
  EXPECT_EQ(write_text(1, "AB"), 2);
  EXPECT_EQ(ComprintAndFeedLine(1), 1);
  // 41 42 is "AB". If the discard also dropped output, the bytes of the earlier calls would be
  // missing from the front.
  EXPECT_EQ(a.receive_all(), hex("1B 40 41 42 0A"));
}

TEST_F(SerialPorts, BadArgumentsGetAResultAndSendNothing) {
  EXPECT_EQ(OpenComA(nullptr, 9600), -1);
  EXPECT_EQ(OpenComA(const_cast<char*>(""), 9600), -1);
  EXPECT_EQ(OpenComW(nullptr, 9600, 0, 0, 0, 0), -1);
  EXPECT_EQ(OpenComA(const_cast<char*>("/dev/no-such-printer"), 9600), -1);

  // Id 1 shows that the four failed opens took no place in the registry.
  ASSERT_EQ(OpenComA(path(a), 9600), 1);
  char buffer[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(WriteCom(1, nullptr, 5), 0);
  EXPECT_EQ(WriteCom(1, buffer, -1), 0);
  EXPECT_EQ(ReadCom(1, nullptr, 5), 0);
  EXPECT_EQ(ReadCom(1, buffer, -1), 0);
  // A valid write of no bytes returns 0, the same as a rejected one, so the result alone does not
  // tell them apart.
  EXPECT_EQ(WriteCom(1, buffer, 0), 0);
  EXPECT_EQ(a.receive_all(), ByteVector{});
}

TEST_F(SerialPorts, AnyBaudRateOpensThePort) {
  // 0 and rates without a termios constant must not stop the port from working.
  for (int rate : {0, 12345, -1, static_cast<int>(4000000000u), 9600}) {
    SCOPED_TRACE(rate);
    // 4000000000 does not fit an int and arrives as -294967296, a second negative rate beside -1.
    // The close at the end of each round is what makes the id 1 every time.
    ASSERT_EQ(OpenComA(path(a), rate), 1);
    EXPECT_EQ(write_text(1, "ok"), 2);
    EXPECT_EQ(a.receive_all(), bytes_of("ok"));
    EXPECT_EQ(CloseCom(1), 1);
  }
}

TEST_F(SerialPorts, LineSettingsAreRaw8N1WithoutFlowControl) {
  PseudoTerminal cooked(false);  // starts with the system's defaults: canonical, echo, LF to CR LF, 38400
  ASSERT_EQ(OpenComA(path(cooked), 19200), 1);
  // Line settings belong to the terminal, not to a descriptor, so a second open can read what the
  // library set. O_NOCTTY keeps the terminal from becoming the test's controlling one. This open
  // has to succeed while the library still holds the port.
  const int fd = ::open(cooked.device().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  termios settings{};
  ASSERT_EQ(::tcgetattr(fd, &settings), 0);
  ::close(fd);
  EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_NE(settings.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(settings.c_oflag & OPOST, 0u) << "bytes go out unchanged: no LF to CR LF";
  EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
  // The terminal started at 38400, so this speed can only come from the open.
  EXPECT_EQ(::cfgetospeed(&settings), static_cast<speed_t>(B19200));
}

}  // namespace
