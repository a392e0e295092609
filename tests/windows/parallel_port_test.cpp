// Parallel ports of the DLL under Wine, against linked pseudo-terminals.

#include <gtest/gtest.h>
#include <windows.h>

#include "RavoPrinterDll.h"
#include "peer_port.h"
#include "ports.h"

namespace {

using namespace ravo::testing;

class ParallelPorts : public ::testing::Test {
 protected:
  void TearDown() override {
    // Open ports belong to the DLL, not to this fixture, so a test that stops at a failed ASSERT
    // would leave them open for the next one.
    for (int i = 0; i < 8; ++i) CloseLpt(0);
  }
  PeerPort peer1{lpt1.peer_name}, peer2{lpt2.peer_name};
};

TEST_F(ParallelPorts, OpenWriteReadAndRenumber) {
  ASSERT_TRUE(peer1.is_open() && peer2.is_open());
  ASSERT_EQ(OpenLptA(name(lpt1)), 1);
  ASSERT_EQ(OpenLptW(name(lpt2)), 2);
  if (!running_under_wine()) {
    EXPECT_EQ(OpenLptA(name(lpt1)), -1) << "already open";
  }

  char data[] = {0x1B, 0x40, 0x0A};
  EXPECT_EQ(WriteLpt(1, data, 3), 3);
  EXPECT_EQ(peer1.receive_all(), hex("1B 40 0A"));
  // Id 0 is expected to reach lpt2, the port opened last.
  EXPECT_EQ(WriteLpt(0, data, 2), 2);
  EXPECT_EQ(peer2.receive_all(), hex("1B 40"));

  peer2.send(hex("12"));
  // Gives the byte time to cross the link before ReadLpt asks for it.
  Sleep(50);
  char reply[1] = {};
  EXPECT_EQ(ReadLpt(2, reply, 1), 1);
  EXPECT_EQ(reply[0], 0x12);

  EXPECT_EQ(CloseLpt(1), 1);
  EXPECT_EQ(WriteLpt(1, data, 1), 1) << "the former id 2 is now 1";
  EXPECT_EQ(peer2.receive_all(), hex("1B"));
  // One port is still open here, so id 3 matches none and 0 is expected.
  EXPECT_EQ(CloseLpt(3), 0);
}

}  // namespace
