// Discovery and the settings broadcast on a segment of their own: this program runs only inside the
// network namespace that tests/network/run_in_namespaces.sh makes (the library at 192.0.2.1), with
// tests/network/segment_responder.py answering as the printers at 192.0.2.2 and 192.0.2.3.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "RavoPrinterDll.h"
#include "test_socket.h"

namespace {

using namespace ravo::testing;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t responder_host = 0xC0000202;  // 192.0.2.2
constexpr std::uint16_t responder_control = 9001;

// The entries of the responder's two printers and its lower-case one.
const std::string printer_a = "00-11-22-AA-BB-CC|192.168.1.100|255.255.255.0|192.168.1.1|9100|0;";
const std::string printer_b = "0A-0B-0C-0D-0E-0F|192.0.2.3|255.255.255.0|192.0.2.254|9101|7;";
const std::string printer_lower = "DE-AD-BE-EF-00-01|10.0.0.5|255.0.0.0|10.0.0.1|9100|0;";

class NetworkSegment : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(control, 0);
    ASSERT_EQ(InitNetSev(), 1);
  }
  void TearDown() override { EXPECT_EQ(CloseNetServ(), 1); }
  ~NetworkSegment() override { sockets::close(control); }

  // One command to the responder and its answer ("" when none came).
  std::string ask(const std::string& command) {
    sockets::send_datagram(control, responder_host, responder_control, command.data(),
                           static_cast<int>(command.size()));
    char answer[2048];
    const int got = sockets::receive_within(control, answer, sizeof answer, 5000);
    return got > 0 ? std::string(answer, static_cast<std::size_t>(got)) : std::string();
  }

  // Runs a discovery against the scenario; the printers have answered in full when it returns.
  std::string discover(const char* scenario, std::chrono::milliseconds* took = nullptr) {
    EXPECT_EQ(ask(std::string("scenario ") + scenario), "ok");
    const auto start = Clock::now();
    const std::string found = uniNetworksegmentquery();
    if (took) *took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_EQ(ask("wait"), "done");
    return found;
  }

  sockets::InUse sockets_in_use;
  sockets::Socket control = sockets::bind_udp(0, 0);
};

TEST_F(NetworkSegment, NoPrinterGivesTheEmptyTextAfterTheSilence) {
  std::chrono::milliseconds took{};
  EXPECT_EQ(discover("none", &took), "");
  EXPECT_GE(took, std::chrono::milliseconds(190));
  EXPECT_LT(took, std::chrono::milliseconds(2000));
}

TEST_F(NetworkSegment, OnePrinter) { EXPECT_EQ(discover("one"), printer_a); }

TEST_F(NetworkSegment, TwoPrintersInTheOrderTheyAnswered) { EXPECT_EQ(discover("two"), printer_a + printer_b); }

TEST_F(NetworkSegment, RepliesOf33And35BytesAreSkippedALowerCaseOneIsTaken) {
  EXPECT_EQ(discover("lengths"), printer_lower);
}

TEST_F(NetworkSegment, ADatagramLongerThanTheBufferIsSkippedLikeAnyOther) {
  EXPECT_EQ(discover("oversized"), printer_a) << "300 bytes, then a printer";
}

TEST_F(NetworkSegment, APrinterAnsweringTwiceIsListedTwice) { EXPECT_EQ(discover("twice"), printer_a + printer_a); }

TEST_F(NetworkSegment, AReplyWithinTheSilenceCountsOneAfterItDoesNot) {
  EXPECT_EQ(discover("within"), printer_a + printer_b) << "120 ms later: still listened for";
  EXPECT_EQ(discover("after"), printer_a) << "450 ms later: the discovery had ended";
}

TEST_F(NetworkSegment, ForeignDatagramsKeepTheDiscoveryListening) {
  std::chrono::milliseconds took{};
  // Six foreign datagrams 120 ms apart, then a printer: every datagram starts the silence again.
  EXPECT_EQ(discover("stream", &took), printer_a);
  EXPECT_GE(took, std::chrono::milliseconds(700));
}

TEST_F(NetworkSegment, TheTextStaysReadableUntilTheNextDiscovery) {
  EXPECT_EQ(ask("scenario one"), "ok");
  const char* found = uniNetworksegmentquery();
  EXPECT_EQ(ask("wait"), "done");
  EXPECT_EQ(std::string(found), printer_a);
}

TEST_F(NetworkSegment, TheSettingsDatagram) {
  ask("saved");  // forget what came before
  EXPECT_EQ(uniNetworksegmentSet("00-11-22-aa-bb-cc", "192.168.1.50", "255.255.255.0", "192.168.1.1", 257), 1);
  EXPECT_EQ(ask("saved"),
            "51 4D 30 30 30 31 53 41 56 45 00 11 22 AA BB CC 00 00 C0 A8 01 32 FF FF FF 00 C0 A8 01 01 8C 23 01");
  EXPECT_EQ(uniNetworksegmentSet("00-11-22-AA-BB", "192.168.1.50", "255.255.255.0", "192.168.1.1", 1), 0);
  EXPECT_EQ(uniNetworksegmentSet("00-11-22-AA-BB-CC", "192.168.1", "255.255.255.0", "192.168.1.1", 1), 0);
  EXPECT_EQ(ask("saved"), "none") << "a text without its numbers sends nothing";
}

}  // namespace
