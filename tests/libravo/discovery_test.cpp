// libravo's discovery and settings broadcast on a segment of their own: this program runs only inside the
// network namespaces that tests/network/run_in_namespaces.sh makes (the library at 192.0.2.1), with
// tests/network/segment_responder.py answering as the printers at 192.0.2.2 and 192.0.2.3.

#include <gtest/gtest.h>
#include <ravo/ravo.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "test_socket.h"

namespace {

using namespace ravo::testing;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t responder_host = 0xC0000202;  // 192.0.2.2
constexpr std::uint16_t responder_control = 9001;

// How much later than its wait a discovery may end.
constexpr auto slack = std::chrono::milliseconds(100);

// The responder's printers as ravo_discover describes them.
const ravo_network_printer printer_a = {"192.168.1.100", "00-11-22-AA-BB-CC", "255.255.255.0", "192.168.1.1", 9100, 0};
const ravo_network_printer printer_b = {"192.0.2.3", "0A-0B-0C-0D-0E-0F", "255.255.255.0", "192.0.2.254", 9101, 7};
const ravo_network_printer printer_lower = {"10.0.0.5", "DE-AD-BE-EF-00-01", "255.0.0.0", "10.0.0.1", 9100, 0};

std::string describe(const ravo_network_printer& p) {
  return std::string(p.mac) + "|" + p.ip + "|" + p.mask + "|" + p.gateway + "|" + std::to_string(p.port) + "|" +
         std::to_string(p.setting);
}

class LibravoDiscovery : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GE(control, 0); }
  ~LibravoDiscovery() override { sockets::close(control); }

  // One command to the responder and its answer ("" when none came).
  std::string ask(const std::string& command) {
    sockets::send_datagram(control, responder_host, responder_control, command.data(),
                           static_cast<int>(command.size()));
    char answer[2048];
    const int got = sockets::receive_within(control, answer, sizeof answer, 6000);
    return got > 0 ? std::string(answer, static_cast<std::size_t>(got)) : std::string();
  }

  struct Found {
    int result;
    std::vector<std::string> printers;  // the entries stored, described
    std::chrono::milliseconds took;
  };

  // A discovery against the scenario, with room for `capacity` printers; the responder has answered in
  // full when it returns.
  Found discover(const char* scenario, int wait_ms, int capacity = 8) {
    EXPECT_EQ(ask(std::string("scenario ") + scenario), "ok");
    std::vector<ravo_network_printer> room(static_cast<std::size_t>(capacity));
    const auto start = Clock::now();
    const int result = ravo_discover(wait_ms, room.data(), capacity);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_EQ(ask("wait"), "done");
    Found found{result, {}, took};
    for (int i = 0; i < result && i < capacity; ++i)
      found.printers.push_back(describe(room[static_cast<std::size_t>(i)]));
    return found;
  }

  sockets::InUse sockets_in_use;
  sockets::Socket control = sockets::bind_udp(0, 0);
};

// Without any socket of the caller's (on Windows: with the system's sockets not started by the program),
// the discovery starts what it needs itself. Nobody is told to answer: none found.
TEST(LibravoDiscoveryAlone, NeedsNoSocketsStartedByTheCaller) { EXPECT_EQ(ravo_discover(200, nullptr, 0), 0); }

// What each scenario's printers give, and that the search lasts its wait however the answers come.
TEST_F(LibravoDiscovery, CountsThePrintersThatAnsweredOneEntryEach) {
  const struct {
    const char* scenario;
    int wait_ms;
    std::vector<ravo_network_printer> expected;
    const char* why;
  } cases[] = {
      {"none", 300, {}, "nobody answers: 0 after the whole wait"},
      {"one", 300, {printer_a}, "one printer, every field"},
      {"two", 300, {printer_a, printer_b}, "in the order they answered, port and setting byte each their own"},
      {"twice", 300, {printer_a}, "a printer answering twice is one printer"},
      {"lengths", 300, {printer_lower}, "33 and 35 bytes are no reply; a lower-case one is"},
      {"oversized", 300, {printer_a}, "a datagram longer than the buffer is skipped"},
      {"after", 800, {printer_a, printer_b}, "an answer 450 ms after the first still counts within the wait"},
      {"after", 300, {printer_a}, "an answer after the wait does not"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scenario) + ": " + c.why);
    const Found found = discover(c.scenario, c.wait_ms);
    ASSERT_EQ(found.result, static_cast<int>(c.expected.size()));
    std::vector<std::string> expected;
    for (const auto& p : c.expected) expected.push_back(describe(p));
    EXPECT_EQ(found.printers, expected);
    EXPECT_GE(found.took, std::chrono::milliseconds(c.wait_ms - 1)) << "the search lasts its wait";
    EXPECT_LT(found.took, std::chrono::milliseconds(c.wait_ms) + slack);
  }
}

TEST_F(LibravoDiscovery, StoresNoMoreThanItsCapacityAndStillCountsThemAll) {
  EXPECT_EQ(ask("scenario two"), "ok");
  ravo_network_printer room[2];
  std::memset(room, 0x5A, sizeof room);
  EXPECT_EQ(ravo_discover(300, room, 1), 2);
  EXPECT_EQ(ask("wait"), "done");
  EXPECT_EQ(describe(room[0]), describe(printer_a));
  const unsigned char* untouched = reinterpret_cast<const unsigned char*>(&room[1]);
  for (std::size_t i = 0; i < sizeof room[1]; ++i) ASSERT_EQ(untouched[i], 0x5A) << "byte " << i;

  EXPECT_EQ(ask("scenario two"), "ok");
  EXPECT_EQ(ravo_discover(300, nullptr, 0), 2) << "only the count";
  EXPECT_EQ(ask("wait"), "done");
}

// However much arrives, the search ends at its wait: replies with a new MAC each as fast as they go (for
// 4.5 s), a reply every 50 ms, a 1-byte datagram every 140 ms.
TEST_F(LibravoDiscovery, AFloodCannotHoldTheSearchPastItsWait) {
  const struct {
    const char* scenario;
    int fewest, most;  // printers counted
  } cases[] = {
      {"flood", 100, 65536},
      {"steady", 7, 12},
      {"trickle", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    constexpr int wait_ms = 500;
    const Found found = discover(c.scenario, wait_ms);
    EXPECT_GE(found.result, c.fewest);
    EXPECT_LE(found.result, c.most);
    EXPECT_GE(found.took, std::chrono::milliseconds(wait_ms - 1));
    EXPECT_LT(found.took, std::chrono::milliseconds(wait_ms) + slack) << found.took.count() << " ms";
  }
}

// Another program on the discovery port: an error, not "no printers", and no request leaves the host.
TEST_F(LibravoDiscovery, APortHeldByAnotherProgramIsAnIoErrorAndSendsNothing) {
  const sockets::Socket holder = sockets::bind_udp(0, 9000);
  ASSERT_GE(holder, 0);
  EXPECT_EQ(ask("scenario one"), "ok");
  ravo_network_printer room[4];
  EXPECT_EQ(ravo_discover(300, room, 4), RAVO_ERR_IO);
  EXPECT_EQ(ask("wait"), "nofind") << "no request left the host";
  sockets::close(holder);
  EXPECT_EQ(discover("one", 300).result, 1) << "with the port free again";
}

TEST_F(LibravoDiscovery, RefusesBadArgumentsBeforeSendingAnything) {
  EXPECT_EQ(ask("scenario one"), "ok");
  ravo_network_printer room[1];
  EXPECT_EQ(ravo_discover(-1, room, 1), RAVO_ERR_ARGUMENT);
  EXPECT_EQ(ravo_discover(100, room, -1), RAVO_ERR_ARGUMENT);
  EXPECT_EQ(ravo_discover(100, nullptr, 1), RAVO_ERR_ARGUMENT);
  EXPECT_EQ(ask("wait"), "nofind") << "no request left the host";
}

TEST_F(LibravoDiscovery, TheSettingsDatagram) {
  ask("saved");  // forget what came before
  const struct {
    const char *mac, *ip, *mask, *gateway;
    int setting;
    const char* datagram;
  } sent[] = {
      {"00-11-22-aa-bb-cc", "192.168.1.50", "255.255.255.0", "192.168.1.1", 1,
       "51 4D 30 30 30 31 53 41 56 45 00 11 22 AA BB CC 00 00 C0 A8 01 32 FF FF FF 00 C0 A8 01 01 8C 23 01"},
      {"0A:0B:0C:0D:0E:0F", "0.0.0.0", "255.255.0.0", "10.0.0.1", 255,
       "51 4D 30 30 30 31 53 41 56 45 0A 0B 0C 0D 0E 0F 00 00 00 00 00 00 FF FF 00 00 0A 00 00 01 8C 23 FF"},
  };
  for (const auto& s : sent) {
    SCOPED_TRACE(s.mac);
    EXPECT_EQ(ravo_set_network(s.mac, s.ip, s.mask, s.gateway, s.setting), RAVO_OK);
    EXPECT_EQ(ask("saved"), s.datagram);
  }
}

TEST_F(LibravoDiscovery, SettingsThatAreNotAddressesAreRefusedAndNothingIsSent) {
  ask("saved");
  const char* const mac = "00-11-22-AA-BB-CC";
  const char* const ip = "192.168.1.50";
  const char* const mask = "255.255.255.0";
  const char* const gateway = "192.168.1.1";
  const struct {
    const char *mac, *ip, *mask, *gateway;
    int setting;
    const char* why;
  } refused[] = {
      {"00-11-22-AA-BB", ip, mask, gateway, 1, "five groups"},
      {"00-11-22-AA-BB-CC-DD", ip, mask, gateway, 1, "seven groups"},
      {"0-11-22-AA-BB-CC", ip, mask, gateway, 1, "one digit"},
      {"00-11-22:AA:BB:CC", ip, mask, gateway, 1, "mixed separators"},
      {"00-11-22-AA-BB-CG", ip, mask, gateway, 1, "not hexadecimal"},
      {nullptr, ip, mask, gateway, 1, "no MAC"},
      {mac, "192.168.1", mask, gateway, 1, "three numbers"},
      {mac, "192.168.1.256", mask, gateway, 1, "a number above 255"},
      {mac, "192.168.1.50 ", mask, gateway, 1, "something after it"},
      {mac, "-1.168.1.50", mask, gateway, 1, "a sign"},
      {mac, "1922.168.1.5", mask, gateway, 1, "four digits"},
      {mac, ip, "255.255.255", gateway, 1, "a short mask"},
      {mac, ip, mask, "", 1, "an empty gateway"},
      {mac, ip, mask, nullptr, 1, "no gateway"},
      {mac, ip, mask, gateway, 256, "a setting above 255"},
      {mac, ip, mask, gateway, -1, "a negative setting"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(ravo_set_network(r.mac, r.ip, r.mask, r.gateway, r.setting), RAVO_ERR_ARGUMENT);
  }
  EXPECT_EQ(ask("saved"), "none") << "nothing was sent";
}

}  // namespace
