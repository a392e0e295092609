#pragma once
// The discovery tests' side of the segment: the responder's control channel (tests/network/
// segment_responder.py, as the printers at 192.0.2.2 and 192.0.2.3) and the entries its printers give.
// Only inside the network namespaces of tests/network/run_in_namespaces.sh (the library at 192.0.2.1).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "RavoPrinterDll.h"
#include "test_socket.h"

namespace ravo::testing {

using Clock = std::chrono::steady_clock;

inline constexpr std::uint32_t responder_host = 0xC0000202;  // 192.0.2.2
inline constexpr std::uint16_t responder_control = 9001;

// The entries of the responder's two printers and its lower-case one.
inline const std::string printer_a = "00-11-22-AA-BB-CC|192.168.1.100|255.255.255.0|192.168.1.1|9100|0;";
inline const std::string printer_b = "0A-0B-0C-0D-0E-0F|192.0.2.3|255.255.255.0|192.0.2.254|9101|7;";
inline const std::string printer_lower = "DE-AD-BE-EF-00-01|10.0.0.5|255.0.0.0|10.0.0.1|9100|0;";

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

}  // namespace ravo::testing
