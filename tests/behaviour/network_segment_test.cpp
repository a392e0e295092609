// Discovery and the settings broadcast on a segment of their own: this program runs only inside the
// network namespace that tests/network/run_in_namespaces.sh makes (the library at 192.0.2.1), with
// tests/network/segment_responder.py answering as the printers at 192.0.2.2 and 192.0.2.3.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "RavoPrinterDll.h"
#include "network_segment.h"
#include "test_socket.h"

namespace {

using namespace ravo::testing;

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

// A busy segment still ends the search: 3 s after the request, or with 256 entries, each entry at most 77
// characters. The responder keeps sending for 4.5 s in each case.
TEST_F(NetworkSegment, ABusySegmentEndsTheSearchAtItsLimits) {
  const struct {
    const char* scenario;
    const char* what;
    std::size_t fewest, most;  // entries
    std::chrono::milliseconds at_least;
  } cases[] = {
      {"flood", "valid replies as fast as they go: the list fills", 256, 256, std::chrono::milliseconds(0)},
      {"steady", "a valid reply every 50 ms: the time runs out", 40, 255, std::chrono::milliseconds(2900)},
      {"trickle", "a 1-byte datagram every 140 ms: the time runs out", 0, 0, std::chrono::milliseconds(2900)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::chrono::milliseconds took{};
    const std::string found = discover(c.scenario, &took);
    EXPECT_GE(took, c.at_least);
    EXPECT_LT(took, std::chrono::milliseconds(3500)) << "no longer than the search's limit";
    const auto entries = static_cast<std::size_t>(std::count(found.begin(), found.end(), ';'));
    EXPECT_GE(entries, c.fewest);
    EXPECT_LE(entries, c.most);
    EXPECT_LE(found.size(), 256u * 77);
  }
}

// Replies come to port 9000; with another program holding it, nothing is sent and the text is empty.
TEST_F(NetworkSegment, APortHeldByAnotherProgramGivesTheEmptyTextAndSendsNothing) {
  const sockets::Socket holder = sockets::bind_udp(0, 9000);
  ASSERT_GE(holder, 0);
  EXPECT_EQ(ask("scenario one"), "ok");
  EXPECT_EQ(std::string(uniNetworksegmentquery()), "");
  EXPECT_EQ(ask("wait"), "nofind") << "no request left the host";
  sockets::close(holder);
  EXPECT_EQ(discover("one"), printer_a) << "with the port free again";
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
