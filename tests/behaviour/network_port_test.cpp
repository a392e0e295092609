// Network ports through the exported functions, against a printer listening on loopback.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "RavoPrinterDll.h"
#include "network_printer.h"

namespace {

using namespace ravo::testing;
using Clock = std::chrono::steady_clock;

// The length comes from strlen, so data with a zero byte in it has to go to WriteToNetPort
// directly, with its own length.
int send_text(int port, const char* text) { return WriteToNetPort(port, text, static_cast<int>(std::strlen(text))); }

ByteVector bytes_of(const char* text) { return ByteVector(text, text + std::strlen(text)); }

// Test data whose position can be told from its values. i * 7 alone would repeat every 256 bytes;
// i / 251 shifts each later stretch. Byte 0 is 0, while byte 256 is (1792 + 1) & 0xFF = 1, so a
// lost or moved block of 256 bytes shows.
ByteVector pattern(std::size_t size) {
  ByteVector bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

std::chrono::milliseconds since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// Sockets are started for each test and stopped after it, so that every test begins with none open.
class NetworkPorts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(printer.ready());
    ASSERT_EQ(InitNetSev(), 1);
  }
  void TearDown() override {
    // Closes from the most recent connection backwards until -2 reports an empty registry,
    // whatever number the test left open.
    while (CloseNetPor(0) != -2) {
    }
    // The 1 also checks the balance of starts: a test must leave the one from SetUp in place,
    // neither stopping it nor using it up.
    EXPECT_EQ(CloseNetServ(), 1);
  }
  // Connects through the library and returns the printer's end. The system completes the connect
  // from the listening queue, so accept can follow on the same thread. A function that returns a
  // value cannot use ASSERT, so the result may be null and the caller has to check it.
  std::unique_ptr<PrinterConnection> connect_one(int expected_id) {
    EXPECT_EQ(ConnectNetPort(NetworkPrinter::address, printer.port(), 2000), expected_id);
    auto connection = printer.accept();
    EXPECT_NE(connection, nullptr);
    return connection;
  }
  NetworkPrinter printer;
};

TEST_F(NetworkPorts, BothConnectFormsIdsAndZeroForTheMostRecent) {
  ASSERT_EQ(ConnectNetPort(NetworkPrinter::address, printer.port(), 3000), 1);
  auto first = printer.accept();
  ASSERT_EQ(ConnectNetPortByIp("127.0.0.1", printer.port(), 3000), 2);
  auto second = printer.accept();
  // 126.255.255.257 carries into 127.0.0.1; only the port's low 16 bits reach the wire.
  ASSERT_EQ(ConnectNetPortByIp("126.255.255.257", printer.port() + 0x10000, 3000), 3);
  auto third = printer.accept();
  // Checked before the table below takes the raw pointers, which are dereferenced for each case.
  ASSERT_TRUE(first && second && third);

  struct Case {
    int id;
    PrinterConnection* target;  // nullptr: the id names no connection
    const char* why;
  };
  const Case cases[] = {
      {1, first.get(), "entry 1"},
      {2, second.get(), "entry 2"},
      {3, third.get(), "entry 3"},
      {0, third.get(), "0 is the most recent connection"},
      {4, nullptr, "beyond the count"},
      {-1, nullptr, "a negative id"},
      {65537, nullptr, "the whole int counts: 65537 is not 1"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.why);
    EXPECT_EQ(send_text(test.id, "Hi"), test.target ? 2 : -2);
    // All three ends are read after each send, so bytes that went to the wrong connection show as
    // well as missing ones. An unknown id must leave all three empty.
    for (PrinterConnection* end : {first.get(), second.get(), third.get()})
      EXPECT_EQ(end->receive_all(40), end == test.target ? bytes_of("Hi") : ByteVector{});
  }
}

TEST_F(NetworkPorts, ClosingMovesLaterConnectionsDownOneId) {
  // The declarators are initialised from left to right, which is what makes the ids 1, 2 and 3
  // certain.
  auto a = connect_one(1), b = connect_one(2), c = connect_one(3);
  ASSERT_TRUE(a && b && c);

  // With entry 1 gone, b moves from 2 to 1 and c from 3 to 2, so 3 names nothing any more.
  EXPECT_EQ(CloseNetPor(1), 1);
  EXPECT_TRUE(a->closed_by_library());
  EXPECT_EQ(send_text(1, "b"), 1);
  EXPECT_EQ(send_text(2, "c"), 1);
  EXPECT_EQ(send_text(3, "x"), -2);
  EXPECT_EQ(b->receive_all(), bytes_of("b"));
  EXPECT_EQ(c->receive_all(), bytes_of("c"));

  EXPECT_EQ(CloseNetPor(0), 1) << "0 closes the most recent connection";
  EXPECT_TRUE(c->closed_by_library());
  EXPECT_EQ(CloseNetPor(5), -2);
  // Closing the last entry moves nobody: b keeps id 1.
  EXPECT_EQ(send_text(1, "b"), 1);
  EXPECT_EQ(b->receive_all(), bytes_of("b"));
  EXPECT_EQ(CloseNetPor(1), 1);

  char buffer[4];
  // On an empty registry even 0 has no most recent connection to stand for, so it gives -2 like
  // the other ids.
  for (int id : {0, 1, -1}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(send_text(id, "x"), -2) << "the registry is empty";
    EXPECT_EQ(ReadFromNetPort(id, buffer, 4), -2);
    EXPECT_EQ(CloseNetPor(id), -2);
  }
}

TEST_F(NetworkPorts, AStatusByteIsReadBackAndAClosedConnectionReadsZero) {
  auto printer_end = connect_one(1);
  ASSERT_TRUE(printer_end);
  // DLE EOT 1: transmit real-time status; the printer answers with one status byte.
  EXPECT_EQ(WriteToNetPort(1, "\x10\x04\x01", 3), 3);
  EXPECT_EQ(to_hex(printer_end->receive(3)), "10 04 01");
  printer_end->send(hex("12"));
  char status[8] = {};
  // Eight bytes are asked for and one is there: the read returns what has come instead of waiting
  // for a full buffer.
  EXPECT_EQ(ReadFromNetPort(1, status, 8), 1);
  EXPECT_EQ(status[0], 0x12);

  printer_end.reset();  // the printer closes: the entry stays, and a read sees the end of the stream
  EXPECT_EQ(ReadFromNetPort(1, status, 8), 0);
}

// Pins the order of the checks: first the id (-2), then the buffer and length (-1). A null buffer
// is an error only with a positive length.
TEST_F(NetworkPorts, BadBuffersSendNothing) {
  auto printer_end = connect_one(1);
  ASSERT_TRUE(printer_end);
  char buffer[4];
  EXPECT_EQ(WriteToNetPort(1, nullptr, 5), -1);
  EXPECT_EQ(WriteToNetPort(1, "abc", -1), -1);
  EXPECT_EQ(ReadFromNetPort(1, nullptr, 4), -1);
  EXPECT_EQ(ReadFromNetPort(1, buffer, -1), -1);
  EXPECT_EQ(WriteToNetPort(1, nullptr, 0), 0) << "nothing to send is a send of nothing";
  EXPECT_EQ(WriteToNetPort(7, nullptr, 5), -2) << "the id is checked first";
  EXPECT_EQ(printer_end->receive_all(50), ByteVector{});
  EXPECT_EQ(send_text(1, "ok"), 2) << "the connection is still good";
  EXPECT_EQ(printer_end->receive_all(), bytes_of("ok"));
}

TEST_F(NetworkPorts, AddressTextsWithoutFourNumbersAreRefused) {
  // Too few numbers, no text, a host name, a last part that is no number, and a null pointer. Both
  // connect forms report -5, the one-shot write its own -2.
  for (const char* text : {"127.0.0", "", "localhost", "127.0.0.x", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(text ? text : "null");
    EXPECT_EQ(ConnectNetPortByIp(text, printer.port(), 500), -5);
    EXPECT_EQ(uniConnectNetPortByIp(text, printer.port(), 500), -5);
    EXPECT_EQ(NetportwriteByIp(text, printer.port(), 500, 2, "ab"), -2);
  }
  // The listener is still up, so an attempted connect would have been waiting here to be accepted.
  EXPECT_EQ(printer.accept(100), nullptr) << "no connection was attempted";
  EXPECT_EQ(send_text(0, "x"), -2) << "nothing was registered";
}

TEST_F(NetworkPorts, ANegativeTimeOutMakesTheWaitFail) {
  // The -4 stands apart from the -3 that uniConnectNetPort gives for a refusal or an expired wait.
  EXPECT_EQ(ConnectNetPort(NetworkPrinter::address, printer.port(), -1), -4);
  EXPECT_EQ(uniConnectNetPort(NetworkPrinter::address, printer.port(), -1000), -4);
  EXPECT_EQ(send_text(0, "x"), -2) << "nothing was registered";
}

TEST_F(NetworkPorts, ARefusedConnectIsNeverRegistered) {
  // Read before the stop, so that the attempts below aim at the port that was just given up.
  const int port = printer.port();
  printer.stop();  // nothing listens at the port now
  EXPECT_EQ(ConnectNetPort(NetworkPrinter::address, port, 1000), -5);
  // The bounded connect sees the refusal as soon as the system reports it, and checks it: a refused
  // connection is never handed out as a handle, however the wait ended.
  for (int attempt = 0; attempt < 20; ++attempt) {
    SCOPED_TRACE(attempt);
    const auto start = Clock::now();
    EXPECT_EQ(uniConnectNetPort(NetworkPrinter::address, port, 1500), -3);
    // Twice the time-out of 1500 ms: room for a slow machine, yet a wait without a bound would
    // still fail.
    EXPECT_LT(since(start), std::chrono::milliseconds(3000));
  }
  EXPECT_EQ(send_text(0, "x"), -2);
}

TEST_F(NetworkPorts, AListenerThatNeverAcceptsEndsTheBoundedConnectAtItsTimeout) {
  NetworkPrinter busy(0);  // a queue of one, filled by the first attempt: later ones get no answer
  ASSERT_TRUE(busy.ready());
  std::vector<sockets::Socket> fillers;
  // Two connects are started and left unaccepted, so that the queue is full before the measured
  // attempt. The pause after them gives the system time to settle them.
  for (int i = 0; i < 2; ++i)
    fillers.push_back(sockets::start_connect(sockets::loopback, static_cast<std::uint16_t>(busy.port())));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  const auto start = Clock::now();
  EXPECT_EQ(uniConnectNetPort(NetworkPrinter::address, busy.port(), 300), -3);
  const auto waited = since(start);
  // The lower bound lies 50 ms under the time-out of 300, since timers may be coarse. It proves
  // that the call really waited and did not end in an early refusal.
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_LT(waited, std::chrono::milliseconds(3000));
  EXPECT_EQ(uniConnectNetPort(NetworkPrinter::address, busy.port(), 0), -3) << "a time-out of 0 polls once";
  // These are bare handles with no owner, so they have to be closed by hand.
  for (sockets::Socket filler : fillers) sockets::close(filler);
}

TEST_F(NetworkPorts, OneShotWritesOfNothingAndOf200000Bytes) {
  int result = -99;
  // The call runs on its own thread so that this one can play the printer. The thread writes
  // result, which is read only after join; reading it earlier would be a data race.
  std::thread empty([&] { result = Netportwrite(NetworkPrinter::address, printer.port(), 2000, 0, nullptr); });
  auto connection = printer.accept();
  ASSERT_TRUE(connection);
  EXPECT_TRUE(connection->closed_by_library(2000)) << "connected, sent nothing, closed";
  empty.join();
  EXPECT_EQ(result, 0);

  const ByteVector job = pattern(200000);
  std::thread writer([&] {
    result = NetportwriteByIp("127.0.0.1", printer.port(), 2000, static_cast<unsigned>(job.size()),
                              reinterpret_cast<const char*>(job.data()));
  });
  connection = printer.accept();
  ASSERT_TRUE(connection);
  // One byte more than the job is asked for, so a surplus byte would show in the size check.
  const ByteVector received = connection->receive(job.size() + 1);
  writer.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(received.size(), job.size());
  EXPECT_TRUE(received == job) << "every byte arrives, in order";

  // The caller's own start is left in place.
  EXPECT_EQ(ConnectNetPort(NetworkPrinter::address, printer.port(), 2000), 1);
}

TEST_F(NetworkPorts, OneShotFailures) {
  EXPECT_EQ(Netportwrite(NetworkPrinter::address, printer.port(), 500, 10, nullptr), -3) << "no data to send";
  EXPECT_EQ(printer.accept(200), nullptr) << "nothing was opened for it";
  const int port = printer.port();
  printer.stop();
  // The same refusal gives -5 from ConnectNetPort; the one-shot write reports any failed connect
  // in this file as -2.
  EXPECT_EQ(Netportwrite(NetworkPrinter::address, port, 500, 3, "abc"), -2) << "the connect code is not passed on";
}

// A length above INT_MAX is no print job (a -1 passed for the unsigned length becomes 4 GiB): it is refused
// before any connection, so that nothing beyond the caller's bytes is read or sent.
TEST_F(NetworkPorts, OneShotLengthsAboveIntMaxAreRefusedUnsent) {
  // A heap block of exactly three bytes, so that a sanitizer build notices a read past its end.
  const std::vector<char> three{'a', 'b', 'c'};
  struct Case {
    const char* call;
    unsigned int length;
    bool by_text;
  };
  const Case cases[] = {
      {"Netportwrite, 0xFFFFFFFF", 0xFFFFFFFFu, false},
      {"Netportwrite, 0x80000000", 0x80000000u, false},
      {"NetportwriteByIp, 0xFFFFFFFF", 0xFFFFFFFFu, true},
      {"NetportwriteByIp, 0x80000000", 0x80000000u, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.call);
    int result = -99;
    std::thread writer([&] {
      result = test.by_text ? NetportwriteByIp("127.0.0.1", printer.port(), 1000, test.length, three.data())
                            : Netportwrite(NetworkPrinter::address, printer.port(), 1000, test.length, three.data());
    });
    // In the good case nothing connects and this wait of 300 ms runs out with a null pointer.
    auto connection = printer.accept(300);
    std::size_t leaked = 0;
    if (connection) {  // the fault: take what it sends, then drop it so that the call ends
      leaked = connection->receive(1 << 20, 300).size();
      // The arrow calls the connection's own reset and leaves the pointer set, so the EXPECT_FALSE
      // below still sees that a connection was made.
      connection->reset();
    }
    writer.join();
    EXPECT_EQ(result, -3);
    EXPECT_FALSE(connection) << "connected and sent " << leaked << " bytes";
  }
}

TEST_F(NetworkPorts, APrinterThatDropsTheConnectionMidJobGivesFailuresNotASignal) {
  // 8 MiB, far more than the 100000 bytes the printer takes before it drops the connection, so the
  // write is still under way when that happens.
  const ByteVector job = pattern(8 << 20);
  int result = -99;
  std::thread writer([&] {
    result = Netportwrite(NetworkPrinter::address, printer.port(), 2000, static_cast<unsigned>(job.size()),
                          reinterpret_cast<const char*>(job.data()));
  });
  auto connection = printer.accept();
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->receive(100000).size(), 100000u);
  connection->reset();
  writer.join();
  EXPECT_EQ(result, -3);

  // Id 1 is free because the one-shot write leaves no entry in the registry.
  auto registered = connect_one(1);
  ASSERT_TRUE(registered);
  registered->reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  int sent = 0;
  // A send can still succeed before the system has noticed the drop, so the loop repeats until one
  // fails, at most 50 times.
  for (int attempt = 0; attempt < 50 && sent >= 0; ++attempt) sent = WriteToNetPort(1, "\x1B\x40", 2);
  EXPECT_EQ(sent, -1) << "a send on a dropped connection fails";
  EXPECT_EQ(NetinitializePrinter(1), -1) << "and so does a command";
  char buffer[4];
  // Either an error or the end of the stream is accepted here; what must not come is data.
  EXPECT_LE(ReadFromNetPort(1, buffer, 4), 0);
  EXPECT_EQ(CloseNetPor(1), 1) << "the entry stays until it is closed";
}

TEST_F(NetworkPorts, ACloseFromAnotherThreadEndsAReadThatWaits) {
  auto printer_end = connect_one(1);
  ASSERT_TRUE(printer_end);
  int result = -99;
  std::thread reader([&] {
    char buffer[16];
    result = ReadFromNetPort(1, buffer, sizeof buffer);  // the printer sends nothing
  });
  // Gives the reader time to be inside its wait, so that the close meets a read in progress and
  // not one that has yet to start.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(CloseNetPor(1), 1);
  if (!printer_end->closed_by_library(3000)) printer_end.reset();  // so that a failure cannot hang the test
  reader.join();
  EXPECT_LE(result, 0) << "the read ended without data";
  // The entry is looked up before the buffer matters, so a null buffer of length 0 is enough to
  // show that id 1 is unknown.
  EXPECT_EQ(ReadFromNetPort(1, nullptr, 0), -2) << "and the entry is gone";
}

// Without a start no socket can be made. Nothing else in the test program holds sockets started here.
TEST(NetworkStart, ConnectsNeedAStartAndEachStartOneStop) {
  EXPECT_EQ(CloseNetServ(), 0) << "nothing to stop";
  EXPECT_EQ(ConnectNetPort(static_cast<int>(sockets::loopback), 9, 100), -1);
  EXPECT_EQ(ConnectNetPortByIp("127.0.0.1", 9, 100), -1);
  EXPECT_EQ(uniConnectNetPort(static_cast<int>(sockets::loopback), 9, 100), -1);
  // Two starts, one from each family, need two stops. The stops may be mixed between the families,
  // and a third one finds nothing and gives 0.
  EXPECT_EQ(InitNetSev(), 1);
  EXPECT_EQ(uniInitNetSev(), 1);
  EXPECT_EQ(CloseNetServ(), 1);
  EXPECT_EQ(uniCloseNetServ(), 1) << "the two families share one count";
  EXPECT_EQ(uniCloseNetServ(), 0);
  {
    // The block ends the listener's life before the checks after it.
    NetworkPrinter printer;  // the one-shot write starts and stops its own use
    std::thread writer([&] { EXPECT_EQ(Netportwrite(NetworkPrinter::address, printer.port(), 2000, 2, "ok"), 0); });
    auto connection = printer.accept();
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->receive_all(), bytes_of("ok"));
    writer.join();
  }
  // The same -1 as before any start shows that the one-shot write gave back the start it made for
  // itself.
  EXPECT_EQ(ConnectNetPort(static_cast<int>(sockets::loopback), 9, 100), -1);
  EXPECT_EQ(CloseNetServ(), 0);
}

}  // namespace
