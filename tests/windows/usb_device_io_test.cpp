// The Win32 USB device layer on a device Wine has: a COM port joined to a peer stands in for the printer,
// opened through the same calls as a USB device path. Shows the two accesses and the bounded overlapped
// read, whose cancelled read has ended before the call returns.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "peer_port.h"
#include "platform/interrupt.h"
#include "platform/usb_interfaces.h"
#include "ports.h"

namespace {

using namespace ravo::testing;
using ravo::platform::UsbAccess;
using ravo::platform::UsbInterface;
using Clock = std::chrono::steady_clock;

const UsbInterface stand_in{ravo::platform::interface_active, true, "\\\\.\\COM1", "\\\\.\\COM1"};

// Reads that wait for data as long as it takes, so that only the layer's own bound ends them.
void reads_wait_for_data(ravo::platform::Handle device) {
  COMMTIMEOUTS none{};
  SetCommTimeouts(device, &none);
}

TEST(Win32UsbDeviceIo, ABoundedReadGivesUpAfterHalfASecondAndALaterReadWorks) {
  PeerPort peer(com1.peer_name);
  ASSERT_TRUE(peer.is_open());
  ravo::platform::Handle device = ravo::platform::open_usb_device(stand_in, UsbAccess::read_bounded);
  ASSERT_NE(device, nullptr);
  reads_wait_for_data(device);

  char buffer[16] = {};
  const auto start = Clock::now();
  const ravo::platform::Transfer silent = ravo::platform::read_usb(device, buffer, 16, UsbAccess::read_bounded);
  const auto waited = Clock::now() - start;
  EXPECT_EQ(silent.count, 0u);
  EXPECT_GE(waited, std::chrono::milliseconds(450));
  EXPECT_LT(waited, std::chrono::milliseconds(2000));

  peer.send(hex("41 42"));
  Sleep(100);
  const ravo::platform::Transfer answered = ravo::platform::read_usb(device, buffer, 2, UsbAccess::read_bounded);
  EXPECT_TRUE(answered.ok);
  EXPECT_EQ(answered.count, 2u);
  EXPECT_EQ(buffer[0], 'A');
  EXPECT_EQ(buffer[1], 'B');

  DWORD written = 0;
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const bool accepted =
      WriteFile(device, "X", 1, nullptr, &overlapped) != FALSE ||
      (GetLastError() == ERROR_IO_PENDING && GetOverlappedResult(device, &overlapped, &written, TRUE));
  CloseHandle(overlapped.hEvent);
  EXPECT_FALSE(accepted) << "opened for reading only";
  EXPECT_EQ(to_hex(peer.receive_all()), "");
  EXPECT_TRUE(ravo::platform::close(device));
}

TEST(Win32UsbDeviceIo, AReadWriteDeviceIsSynchronous) {
  PeerPort peer(com1.peer_name);
  ASSERT_TRUE(peer.is_open());
  ravo::platform::Handle device = ravo::platform::open_usb_device(stand_in, UsbAccess::read_write);
  ASSERT_NE(device, nullptr);
  const ravo::platform::Transfer sent = ravo::platform::write(device, "\x1B\x40", 2);  // ESC @
  EXPECT_TRUE(sent.ok);
  EXPECT_EQ(sent.count, 2u);
  EXPECT_EQ(to_hex(peer.receive_all()), "1B 40");
  peer.send(hex("16"));
  Sleep(100);
  char reply[4] = {};
  const ravo::platform::Transfer read = ravo::platform::read_usb(device, reply, 1, UsbAccess::read_write);
  EXPECT_EQ(read.count, 1u);
  EXPECT_EQ(reply[0], 0x16);
  EXPECT_TRUE(ravo::platform::close(device));
}

// libravo's access: transfers overlapped and each bounded by its own time-out, since a USB printer's
// driver takes no communications time-outs. The stand-in has none either, so only the layer's wait ends
// them; an interrupt from another thread ends them at once.
TEST(Win32UsbDeviceIo, TransfersWithinATimeOutEndAtItOrAtAnInterrupt) {
  using namespace std::chrono_literals;
  PeerPort peer(com1.peer_name);
  ASSERT_TRUE(peer.is_open());
  ravo::platform::Handle device = ravo::platform::open_usb_device(stand_in, UsbAccess::read_write_within);
  ASSERT_NE(device, nullptr);
  reads_wait_for_data(device);

  const ravo::platform::Transfer sent = ravo::platform::write_usb_within(device, "\x1B\x40", 2, 1000);  // ESC @
  EXPECT_TRUE(sent.ok);
  EXPECT_EQ(sent.count, 2u);
  EXPECT_EQ(to_hex(peer.receive_all()), "1B 40");

  char buffer[16] = {};
  auto start = Clock::now();
  const ravo::platform::Transfer silent = ravo::platform::read_usb_within(device, buffer, 16, 300);
  auto waited = Clock::now() - start;
  EXPECT_TRUE(silent.ok);
  EXPECT_EQ(silent.count, 0u);
  EXPECT_GE(waited, 290ms);
  EXPECT_LT(waited, 400ms) << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms";

  peer.send(hex("16"));
  const ravo::platform::Transfer answered = ravo::platform::read_usb_within(device, buffer, 1, 1000);
  EXPECT_EQ(answered.count, 1u);
  EXPECT_EQ(buffer[0], 0x16);

  // A printer that stops taking bytes: the write gives up at its time-out with what went.
  const std::string job(8u << 20, ' ');
  start = Clock::now();
  const ravo::platform::Transfer stalled =
      ravo::platform::write_usb_within(device, job.data(), static_cast<std::uint32_t>(job.size()), 300);
  waited = Clock::now() - start;
  EXPECT_TRUE(stalled.ok);
  EXPECT_LT(stalled.count, job.size());
  EXPECT_GE(waited, 290ms);
  EXPECT_LT(waited, 400ms) << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms";

  // A read waiting for good, ended from another thread.
  ravo::platform::Transfer interrupted{false, 99};
  start = Clock::now();
  std::thread waiting([&] { interrupted = ravo::platform::read_usb_within(device, buffer, 16, 10000); });
  Sleep(200);
  const auto interrupted_at = Clock::now();
  ravo::platform::interrupt(device);
  waiting.join();
  EXPECT_LT(Clock::now() - interrupted_at, 100ms);
  EXPECT_EQ(interrupted.count, 0u);
  EXPECT_TRUE(ravo::platform::close(device));
}

TEST(Win32UsbDeviceIo, APathThatNamesNothingCannotBeOpened) {
  const UsbInterface absent{ravo::platform::interface_active, true,
                            "\\\\?\\usb#vid_0416&pid_5011#x#{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
                            "\\\\?\\usb#vid_0416&pid_5011#x#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"};
  EXPECT_EQ(ravo::platform::open_usb_device(absent, UsbAccess::read_write), nullptr);
  EXPECT_EQ(ravo::platform::open_usb_device(absent, UsbAccess::read_bounded), nullptr);
  EXPECT_EQ(ravo::platform::open_usb_device(UsbInterface{1, true, "", ""}, UsbAccess::read_write), nullptr);
}

TEST(Win32UsbDeviceIo, TheSystemListsASetForEachClass) {
  for (auto which : {ravo::platform::UsbInterfaceClass::usb_device, ravo::platform::UsbInterfaceClass::usb_printer}) {
    const auto listed = ravo::platform::list_usb_interfaces(which, 20);
    ASSERT_TRUE(listed.has_value());
    EXPECT_LE(listed->size(), 20u);
  }
}

}  // namespace
