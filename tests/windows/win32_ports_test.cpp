// What the Win32 layer adds: the device-namespace prefix of the W open.

#include <gtest/gtest.h>

#include "RavoPrinterDll.h"
#include "peer_port.h"
#include "ports.h"

namespace {

using namespace ravo::testing;

TEST(Win32Ports, OpenComWAddsTheDevicePrefixToLongNames) {
  PeerPort peer10(com10.peer_name);
  ASSERT_TRUE(peer10.is_open());
  EXPECT_EQ(OpenComA(name(com10), 9600), -1) << "the A open passes COM10 as it is, which names nothing";
  ASSERT_EQ(OpenComW(name(com10), 9600, 0, 0, 0, 0), 1) << "COM10 is opened as \\\\.\\COM10";
  char text[] = "10";
  EXPECT_EQ(WriteCom(1, text, 2), 2);
  EXPECT_EQ(peer10.receive_all(), hex("31 30"));
  EXPECT_EQ(OpenComW(name(com2), 9600, 0, 0, 0, 0), 2) << "COM1 to COM9 stay as they are";
  // Already prefixed, a name gets the prefix a second time. Windows finds nothing under it; Wine folds
  // the doubled prefix.
  if (!running_under_wine()) {
    EXPECT_EQ(OpenComW(const_cast<char*>("\\\\.\\COM3"), 9600, 0, 0, 0, 0), -1);
  }
  EXPECT_EQ(CloseCom(0), 1);
  EXPECT_EQ(CloseCom(0), 1);
}

}  // namespace
