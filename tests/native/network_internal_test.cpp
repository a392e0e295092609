// From inside: the address texts, the segment datagrams, and the NET entries of the unified table with the
// functions the unified write, read and close call for them.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "RavoPrinterDll.h"
#include "base/pieces.h"
#include "hex.h"
#include "network/address_text.h"
#include "network/net_entry.h"
#include "network/net_registry.h"
#include "network/segment_protocol.h"
#include "network_printer.h"
#include "ports/registries.h"

namespace {

using namespace ravo;
using namespace ravo::testing;

TEST(AddressText, FourNumbersWithTheirCarries) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> address;
    const char* why;
  };
  // Each number is added at its place in 32 bits, not masked to a byte. In row 2, 257 leaves 01
  // and carries 1, which turns 255 into 256 twice over and 126 into 127, giving 127.0.0.1. In row
  // 3 the -1 sets all 32 bits. In row 5, 4294967296 is 2^32 and wraps to 0, leaving 1.
  const Case cases[] = {
      /* 1*/ {"192.168.1.100", static_cast<std::int32_t>(0xC0A80164), "the first number in bits 31-24"},
      /* 2*/ {"126.255.255.257", 0x7F000001, "256 carries into the byte above"},
      /* 3*/ {"0.0.0.-1", -1, "a signed number, as %d reads it"},
      /* 4*/ {" 10. 0.0.1xyz", 0x0A000001, "blanks before a number, anything after the fourth"},
      /* 5*/ {"4294967296.0.0.1", 1, "32-bit arithmetic"},
      /* 6*/ {"10.0.0", std::nullopt, "three numbers"},
      /* 7*/ {"10.0.0.", std::nullopt, "nothing after the last dot"},
      /* 8*/ {"10,0,0,1", std::nullopt, "not dots"},
      /* 9*/ {"", std::nullopt, "empty"},
      /*10*/ {nullptr, std::nullopt, "null"},
  };
  for (const Case& test : cases) {
    // The trace names the row in a failure message, since every row fails at the same line.
    SCOPED_TRACE(test.why);
    EXPECT_EQ(network::address_from_text(test.text), test.address);
  }
}

// Groups are hexadecimal and separated by hyphens only. Five groups, colons, a letter beyond F and
// null each give no address at all, not a partly filled one.
TEST(AddressText, SixMacGroupsOfEitherCase) {
  using Mac = std::array<std::uint8_t, 6>;
  EXPECT_EQ(network::mac_from_text("00-11-22-AA-BB-CC"), (Mac{0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC}));
  EXPECT_EQ(network::mac_from_text("00-11-22-aa-bb-cc"), (Mac{0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC}));
  EXPECT_EQ(network::mac_from_text("0-1-2-a-b-c"), (Mac{0, 1, 2, 0x0A, 0x0B, 0x0C})) << "one digit is a group";
  EXPECT_EQ(network::mac_from_text("00-11-22-AA-BB"), std::nullopt);
  EXPECT_EQ(network::mac_from_text("00:11:22:AA:BB:CC"), std::nullopt);
  EXPECT_EQ(network::mac_from_text("00-11-22-AA-BB-GG"), std::nullopt);
  EXPECT_EQ(network::mac_from_text(nullptr), std::nullopt);
}

// The loop of the one-shot writes, with a port that takes a whole piece or only part of one.
TEST(OneShotPieces, PiecesOfAtMost65535AndShortWritesContinued) {
  // 200000 is 3 x 65535 + 3395, so the loop needs three full pieces and a remainder.
  const std::vector<char> job(200000, 'x');
  std::vector<int> pieces;
  EXPECT_TRUE(base::write_in_pieces(job.data(), 200000, [&](const char*, int length) {
    pieces.push_back(length);
    return length;
  }));
  EXPECT_EQ(pieces, (std::vector<int>{65535, 65535, 65535, 3395}));

  pieces.clear();
  // `offset` counts what the port accepted, not what it was offered, and so tells where the next
  // piece has to start.
  std::size_t offset = 0;
  EXPECT_TRUE(base::write_in_pieces(job.data(), 70000, [&](const char* piece, int length) {
    EXPECT_EQ(piece, job.data() + offset) << "each piece starts where the last write stopped";
    pieces.push_back(length);
    // The port takes at most 40000 bytes. Of 70000 it is offered 65535 and takes 40000; the
    // remaining 30000 are offered next and fit. A loop that advanced by the offered length would
    // lose 25535 bytes.
    const int took = length > 40000 ? 40000 : length;
    offset += static_cast<std::size_t>(took);
    return took;
  }));
  EXPECT_EQ(pieces, (std::vector<int>{65535, 30000}));

  int calls = 0;
  // The first call accepts its whole piece and the second gives -1, which must make the result
  // false although more than half of the job is still unsent.
  EXPECT_FALSE(base::write_in_pieces(job.data(), 200000, [&](const char*, int) { return ++calls == 2 ? -1 : 65535; }));
  EXPECT_EQ(calls, 2) << "a failed write ends the loop";
}

// Joins a leading text, without its terminating zero, and bytes written in hex. "QM0001FOUND" is
// 11 bytes and `reply_fields` 23, so a full reply has 34.
ByteVector reply(const char* leading, const std::string& rest_hex) {
  ByteVector bytes(leading, leading + std::strlen(leading));
  const ByteVector rest = hex(rest_hex);
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  return bytes;
}

// MAC 00-11-22-AA-BB-CC, 2 unused, 192.168.1.100, 255.255.255.0, 192.168.1.1, port 8C 23, setting 00.
const char* const reply_fields = "00 11 22 AA BB CC 00 00 C0 A8 01 64 FF FF FF 00 C0 A8 01 01 8C 23 00";

// A reply counts only at exactly 34 bytes and with the right leading text. Addresses stand high
// byte first but the port low byte first: 8C 23 is 0x238C, which is 9100.
TEST(SegmentProtocol, RepliesBecomeEntries) {
  struct Case {
    ByteVector datagram;
    const char* entry;  // "" when the datagram is skipped
    const char* why;
  };
  // One byte too many and one too few around the valid 34, with all other bytes correct, so that
  // only the length can cause the refusal.
  ByteVector long_reply = reply("QM0001FOUND", std::string(reply_fields) + " 00");
  ByteVector short_reply = reply("QM0001FOUND", reply_fields);
  short_reply.pop_back();
  const Case cases[] = {
      /* 1*/ {reply("QM0001FOUND", reply_fields), "00-11-22-AA-BB-CC|192.168.1.100|255.255.255.0|192.168.1.1|9100|0;",
              "the reply of a printer"},
      /* 2*/
      {reply("qm0001found", reply_fields), "00-11-22-AA-BB-CC|192.168.1.100|255.255.255.0|192.168.1.1|9100|0;",
       "the leading text in any letter case"},
      /* 3*/
      {reply("QM0001FOUND", "0A 0B 0C 0D 0E FF 12 34 FF FF FF FF 00 00 00 00 01 02 03 04 FF FF FE"),
       "0A-0B-0C-0D-0E-FF|255.255.255.255|0.0.0.0|1.2.3.4|65535|254;", "every byte unsigned"},
      /* 4*/ {short_reply, "", "33 bytes"},
      /* 5*/ {long_reply, "", "35 bytes"},
      /* 6*/ {reply("QM0001FOUNX", reply_fields), "", "another leading text"},
      /* 7*/ {reply("QM0001FIND", ""), "", "the request itself"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.why);
    // The list starts with an entry, which shows that a reply is appended behind what is there and
    // that a skipped datagram leaves the list as it was.
    std::string list = "before;";
    EXPECT_EQ(network::append_reply_entry(list, test.datagram.data(), test.datagram.size()), *test.entry != '\0');
    EXPECT_EQ(list, std::string("before;") + test.entry);
  }
}

// Turns the datagram into hex text, or into "refused" when none was built, so that both outcomes
// can be compared as strings.
std::string settings_hex(const char* mac, const char* ip, const char* mask, const char* gateway, int setting) {
  const auto datagram = network::settings_datagram(mac, ip, mask, gateway, setting);
  return datagram ? to_hex(ByteVector(datagram->begin(), datagram->end())) : "refused";
}

// The datagram is the 10-byte leading text followed by the same 23 bytes of fields that a reply
// carries. The port is no argument: 8C 23, or 9100, is expected in each one.
TEST(SegmentProtocol, TheSettingsDatagram) {
  const std::string save = "51 4D 30 30 30 31 53 41 56 45 ";  // QM0001SAVE
  EXPECT_EQ(settings_hex("00-11-22-AA-BB-CC", "192.168.1.50", "255.255.255.0", "192.168.1.1", 1),
            save + "00 11 22 AA BB CC 00 00 C0 A8 01 32 FF FF FF 00 C0 A8 01 01 8C 23 01");
  EXPECT_EQ(settings_hex("00-11-22-aa-bb-cc", "192.168.1.50", "255.255.255.0", "192.168.1.1", 1),
            save + "00 11 22 AA BB CC 00 00 C0 A8 01 32 FF FF FF 00 C0 A8 01 01 8C 23 01")
      << "a lower-case MAC";
  EXPECT_EQ(settings_hex("00-11-22-AA-BB-CC", "256.1.2.3", "255.255.255.0", "192.168.1.1", 257),
            save + "00 11 22 AA BB CC 00 00 00 01 02 03 FF FF FF 00 C0 A8 01 01 8C 23 01")
      << "low bytes only: 256 is 00, 257 is 01";
  // From here each line spoils one text only: a MAC of five groups, an address of three numbers, a
  // null mask, an empty gateway. One bad text is enough to refuse the whole datagram.
  EXPECT_EQ(settings_hex("00-11-22-AA-BB", "1.2.3.4", "255.0.0.0", "1.1.1.1", 0), "refused");
  EXPECT_EQ(settings_hex("00-11-22-AA-BB-CC", "1.2.3", "255.0.0.0", "1.1.1.1", 0), "refused");
  EXPECT_EQ(settings_hex("00-11-22-AA-BB-CC", "1.2.3.4", nullptr, "1.1.1.1", 0), "refused");
  EXPECT_EQ(settings_hex("00-11-22-AA-BB-CC", "1.2.3.4", "255.0.0.0", "", 0), "refused");
}

// The result tells whether the texts could be read, not whether a printer was reached: 0 for
// unreadable texts, 1 once a datagram could be built. The test relies on the network not being
// started, which holds as long as other tests balance `InitNetSev` with `CloseNetServ`.
TEST(SegmentSet, ATextWithoutItsNumbersSendsNothingAndGivesZero) {
  EXPECT_EQ(uniNetworksegmentSet("00-11-22-AA-BB", "1.2.3.4", "255.0.0.0", "1.1.1.1", 0), 0);
  EXPECT_EQ(uniNetworksegmentSet(nullptr, "1.2.3.4", "255.0.0.0", "1.1.1.1", 0), 0);
  // Without a start nothing can be sent, and the result is still 1.
  EXPECT_EQ(uniNetworksegmentSet("00-11-22-AA-BB-CC", "1.2.3.4", "255.0.0.0", "1.1.1.1", 0), 1);
  // Even without a socket the query gives an empty string and not null.
  EXPECT_STREQ(uniNetworksegmentquery(), "") << "no socket, no answer";
}

// The NET entries of the unified table, through the functions the unified dispatch calls.
class UnifiedNetEntries : public ::testing::Test {
 protected:
  // The network has to be started before a test connects. A failed assertion here skips the test
  // body, but `TearDown` still runs.
  void SetUp() override {
    ASSERT_TRUE(printer.ready());
    ASSERT_EQ(InitNetSev(), 1);
  }
  // The table outlives a test, so entries left behind would shift the handles of the next one.
  // Handle 0 takes the newest entry, and the loop ends when nothing is left; the sockets are
  // closed before the network is shut down.
  void TearDown() override {
    while (auto entry = ports::unified_handles.remove(0)) network::close_net_entry(entry->net);
    EXPECT_EQ(CloseNetServ(), 1);
  }
  // Goes through `with_entry`, so that the entry is looked up by handle and used inside the
  // callback, where a close from another thread has to wait for it.
  static int write(int handle, const char* text) {
    return ports::unified_handles.with_entry(handle, 0, [&](const ports::UnifiedRecord& entry) {
      return network::write_net_entry(entry.net, text, static_cast<int>(std::strlen(text)));
    });
  }
  // Takes the entry out of the table first and closes its socket afterwards, so that no later call
  // can find a socket that is already closed. A handle without an entry gives 0.
  static int close(int handle) {
    const auto entry = ports::unified_handles.remove(handle);
    return entry ? network::close_net_entry(entry->net) : 0;
  }
  NetworkPrinter printer;
};

TEST_F(UnifiedNetEntries, ConnectsAppendNetEntriesThatShareTheHandles) {
  // The connection is made to the low 16 bits of the port: adding 0x10000 leaves them unchanged,
  // and the printer still gets the connection.
  ASSERT_EQ(uniConnectNetPort(NetworkPrinter::address, printer.port() + 0x10000, 1500), 1);
  auto first = printer.accept();
  ASSERT_EQ(uniConnectNetPortByIp("126.255.255.257", printer.port(), 1500), 2);
  auto second = printer.accept();
  ASSERT_TRUE(first && second);

  const auto entry = ports::unified_handles.find(1);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->kind, ports::NET);
  EXPECT_EQ(entry->net.address, 0x7F000001);
  EXPECT_EQ(entry->net.port, printer.port() + 0x10000) << "kept as the caller gave it";
  EXPECT_EQ(ports::unified_handles.find(2)->net.address, 0x7F000001);

  EXPECT_EQ(write(1, "one"), 3);
  // Handle 0 stands for the newest entry, so "two" must arrive on the second connection and not on
  // the first.
  EXPECT_EQ(write(0, "two"), 3);
  EXPECT_EQ(first->receive_all(), hex("6F 6E 65"));
  EXPECT_EQ(second->receive_all(), hex("74 77 6F"));

  second->send(hex("12"));
  char status[4] = {};
  // The buffer has room for 4 bytes but only 1 was sent: the read returns what has come and does
  // not wait for the buffer to fill.
  EXPECT_EQ(ports::unified_handles.with_entry(
                2, 0, [&](const ports::UnifiedRecord& e) { return network::read_net_entry(e.net, status, 4); }),
            1);
  EXPECT_EQ(status[0], 0x12);

  // Closing handle 1 moves the later entry down by one. The "x" (78) written to handle 1 must
  // therefore arrive on the second connection.
  EXPECT_EQ(close(1), 1);
  EXPECT_TRUE(first->closed_by_library());
  EXPECT_EQ(write(1, "x"), 1) << "the former handle 2 is handle 1";
  EXPECT_EQ(second->receive_all(), hex("78"));

  // The printer drops the connection: the entry stays, its transfers fail, and its close still gives 1.
  second.reset();
  // Gives the end of the connection time to reach the library's socket before the read.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  char buffer[4];
  EXPECT_EQ(network::read_net_entry(ports::unified_handles.find(1)->net, buffer, 4), 0);
  EXPECT_EQ(close(1), 1);
  EXPECT_EQ(ports::unified_handles.count(), 0);
}

TEST_F(UnifiedNetEntries, BadBuffersGiveMinusOneAndSendNothing) {
  ASSERT_EQ(uniConnectNetPort(NetworkPrinter::address, printer.port(), 1500), 1);
  auto connection = printer.accept();
  ASSERT_TRUE(connection);
  // A copy of the record, so that the calls below go straight to the entry functions with a valid
  // socket and only the buffer or the length is wrong.
  const network::NetRecord net = ports::unified_handles.find(1)->net;
  char buffer[4];
  EXPECT_EQ(network::write_net_entry(net, nullptr, 3), -1);
  EXPECT_EQ(network::write_net_entry(net, "abc", -3), -1);
  EXPECT_EQ(network::read_net_entry(net, nullptr, 3), -1);
  EXPECT_EQ(network::read_net_entry(net, buffer, -3), -1);
  // An open connection that received nothing shows that the refused writes sent no part of their
  // data.
  EXPECT_EQ(connection->receive_all(50), ByteVector{});
}

TEST_F(UnifiedNetEntries, FailedConnectsRegisterNothing) {
  // The port number is kept because it is still needed after the printer has been stopped.
  const int port = printer.port();
  // The printer is still listening here, so -5 comes from the text with three numbers. After
  // `stop` the text is good and nobody listens, which gives -3. Neither may leave an entry in the
  // table.
  EXPECT_EQ(uniConnectNetPortByIp("127.0.0", port, 500), -5);
  printer.stop();
  EXPECT_EQ(uniConnectNetPort(NetworkPrinter::address, port, 1000), -3);
  EXPECT_EQ(ports::unified_handles.count(), 0);
}

// Without the close-on-exec flag, a program started by the caller would keep a copy of the socket,
// and the connection would stay open after the library closed its own.
TEST_F(UnifiedNetEntries, SocketsAreNotInheritedByProgramsTheCallerStarts) {
  // The two connect functions fill separate tables, each with its own numbering, so both give 1.
  // Both ways of making a socket are checked.
  ASSERT_EQ(ConnectNetPort(NetworkPrinter::address, printer.port(), 1500), 1);
  ASSERT_EQ(uniConnectNetPort(NetworkPrinter::address, printer.port(), 1500), 1);
  const int registered = static_cast<int>(network::network_ports.find(1)->socket);
  const int unified = static_cast<int>(ports::unified_handles.find(1)->net.socket);
  EXPECT_NE(::fcntl(registered, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_NE(::fcntl(unified, F_GETFD) & FD_CLOEXEC, 0);
  // `TearDown` empties the unified table only, so this port has to be closed here.
  EXPECT_EQ(CloseNetPor(1), 1);
}

// A close from another thread ends a receive that waits for the printer, and closes the socket only once
// that call has let go of it.
TEST_F(UnifiedNetEntries, ACloseFromAnotherThreadEndsAWaitingReceive) {
  ASSERT_EQ(uniConnectNetPort(NetworkPrinter::address, printer.port(), 1500), 1);
  auto connection = printer.accept();
  ASSERT_TRUE(connection);
  // Set from inside the callback, so the main thread knows that the reader has found its entry. A
  // close that came earlier would remove the entry and leave nothing to wait on.
  std::promise<void> entered;
  auto reading = std::async(std::launch::async, [&] {
    char buffer[16];
    return ports::unified_handles.with_entry(1, -9, [&](const ports::UnifiedRecord& entry) {
      entered.set_value();
      return network::read_net_entry(entry.net, buffer, sizeof buffer);  // the printer sends nothing
    });
  });
  entered.get_future().wait();
  // The promise is set just before the receive starts, not when it blocks, and the pause covers
  // that gap.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the receive block
  EXPECT_EQ(close(1), 1);
  if (reading.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
    // The future of `std::async` waits for its thread when it is destroyed, and `FAIL` returns
    // from the test; without this reset the return would hang on the blocked receive.
    connection.reset();  // ends the receive, so that the test fails instead of hanging
    FAIL() << "the close left the receive waiting";
  }
  // The exact value is left open, 0 or negative, because only the absence of data matters here.
  EXPECT_LE(reading.get(), 0) << "the receive ended without data";
  EXPECT_TRUE(connection->closed_by_library());
}

}  // namespace
