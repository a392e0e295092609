// The USB functions where the system lists no USB printer (as under Wine): the real device-setup path is
// taken, finds nothing, and every function gives its code without crashing.

#include <gtest/gtest.h>
#include <windows.h>

#include "RavoPrinterDll.h"

namespace {

TEST(UsbWithoutDevices, OpensFindNothing) {
  EXPECT_EQ(OpenUsb(), -1);
  EXPECT_EQ(OpenUsbByVidPid(0x0416, 0x5011), -1);
  EXPECT_EQ(OpenUsbByHandle(), nullptr);
  EXPECT_EQ(uniOpenUsb(), -1);
  EXPECT_EQ(uniOpenUsbByVidPid(0x0416, 0x5011), -1);
  EXPECT_EQ(uniOpenUsbRead(), -1);
}

TEST(UsbWithoutDevices, IdsOutOfRangeAreRefused) {
  // 0x10000 is the first value that does not fit in 16 bits. The result is -4 and not the -1 of a
  // search that finds nothing, so a caller can tell a bad id from an absent device.
  EXPECT_EQ(OpenUsbByVidPid(0x10000, 1), -4);
  EXPECT_EQ(OpenUsbByVidPid(-1, 1), -4);
  EXPECT_EQ(OpenUsbByVidPid(1, 0x10000), -4);
  EXPECT_EQ(uniOpenUsbByVidPid(1, -1), -4);
}

// A failed open gives -4 here, where OpenUsb gives -1. A null job gets the same code.
TEST(UsbWithoutDevices, OneShotWriteCannotOpen) {
  char job[] = "1B 40";
  EXPECT_EQ(usbportwrite(5, job), -4);
  EXPECT_EQ(usbportwrite(0, nullptr), -4);
  EXPECT_EQ(usbportwrite(5, nullptr), -4);
}

// With no port open, id 0 has no most recent port to stand for and fails just as id 1 does.
// Writes, reads, closes and printer commands report this as 0, but the status query reports it as
// -1.
TEST(UsbWithoutDevices, NoPortNoTransfer) {
  char data[] = "AB";
  char reply[24];
  EXPECT_EQ(WriteUsb(1, data, 2), 0);
  EXPECT_EQ(WriteUsb(0, data, 2), 0);
  EXPECT_EQ(ReadUsb(0, reply, 24), 0);
  EXPECT_EQ(CloseUsb(0), 0);
  EXPECT_EQ(UsbinitializePrinter(1), 0);
  EXPECT_EQ(UsbselectCutPagerModerAndCutPager(0, 1), 0);
  EXPECT_EQ(UsbReadStatues(1, 1, 1000), -1);
  EXPECT_EQ(UsbReadStatues(0, 1, 0), -1);
}

TEST(UsbWithoutDevices, NoDeviceHandleNoTransfer) {
  char data[] = "AB";
  HANDLE const not_opened = INVALID_HANDLE_VALUE;
  // Both values that Windows calls use for "no handle" are tried, since CreateFile fails with
  // INVALID_HANDLE_VALUE and other calls with null.
  for (HANDLE device : {static_cast<HANDLE>(nullptr), not_opened}) {
    // The count starts at 99 so that the check for 0 proves the function stored it, even though it
    // failed.
    DWORD count = 99;
    EXPECT_EQ(WriteUsbByHandle(device, data, 2, &count), 0);
    EXPECT_EQ(count, 0u);
    count = 99;
    EXPECT_EQ(ReadUsbbyHandle(device, data, 2, &count), 0);
    EXPECT_EQ(count, 0u);
    // The count pointer may be null as well.
    EXPECT_EQ(WriteUsbByHandle(device, data, 2, nullptr), 0);
    EXPECT_EQ(ReadUsbbyHandle(device, nullptr, 2, nullptr), 0);
    EXPECT_EQ(CloseUsbByHandle(device), 0);
  }
}

}  // namespace
