// A close from another thread while a read or write is under way on the same port.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "RavoPrinterDll.h"
#include "printer_line.h"

namespace {

using namespace ravo::testing;
using namespace std::chrono_literals;

struct Family {
  const char* name;
  int (*open)(PrinterLine&);
  int (*write)(int id, char* data, int length);
  int (*read)(int id, char* buffer, int length);
  int (*close)(int id);
};

const Family families[] = {
    {"Com", [](PrinterLine& line) { return OpenComA(line.port_name(), 115200); }, WriteCom, ReadCom, CloseCom},
    {"uni", [](PrinterLine& line) { return uniOpenCom(line.port_name(), 115200); }, uniWrite, uniRead, uniClose},
};

TEST(CloseDuringTransfer, ALongWriteEndsBeforeItsPortIsClosedAndNeverReachesTheNextPort) {
  std::unique_ptr<PrinterLine> old_printer = serial_line(0), new_printer = serial_line(1);
  ASSERT_TRUE(old_printer->ready() && new_printer->ready());
  for (const Family& family : families) {
    SCOPED_TRACE(family.name);
    ASSERT_EQ(family.open(*old_printer), 1);
    // The printer reads nothing, so the write fills the line and waits for it.
    std::vector<char> job(4 << 20, 'J');
    const int length = static_cast<int>(job.size());
    auto written = std::async(std::launch::async, [&] { return family.write(1, job.data(), length); });
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(written.wait_for(0s), std::future_status::timeout) << "the write should be waiting for the printer";

    auto closed = std::async(std::launch::async, family.close, 1);
    if (blocked_transfers_can_be_cancelled()) {
      ASSERT_EQ(written.wait_for(5s), std::future_status::ready) << "the close ends the transfer";
      EXPECT_LT(written.get(), length);
    } else {
      // Nothing but the printer can end this write, and the close waits for it rather than let it go on
      // with whatever port gets the handle next.
      std::this_thread::sleep_for(300ms);
      EXPECT_EQ(closed.wait_for(0s), std::future_status::timeout) << "the close waits for the transfer";
      EXPECT_EQ(old_printer->receive_all(500).size(), job.size()) << "the printer takes the job at last";
      EXPECT_EQ(written.get(), length);
    }
    ASSERT_EQ(closed.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(closed.get(), 1);
    ASSERT_EQ(family.open(*new_printer), 1);
    EXPECT_EQ(new_printer->receive_all(300), ByteVector{}) << "nothing of the old job reaches the next port";
    EXPECT_EQ(family.close(1), 1);
    old_printer->receive_all(100);
  }
}

TEST(CloseDuringTransfer, AReadOnAClosedPortNeverReturnsTheNextPrintersReply) {
  std::unique_ptr<PrinterLine> old_printer = serial_line(0), new_printer = serial_line(1);
  ASSERT_TRUE(old_printer->ready() && new_printer->ready());
  for (const Family& family : families) {
    SCOPED_TRACE(family.name);
    ASSERT_EQ(family.open(*old_printer), 1);
    // A read of 2000 bytes waits up to 4 s for them; the old printer sends nothing.
    std::vector<char> buffer(2000, 0);
    auto reader = std::async(std::launch::async, [&] { return family.read(1, buffer.data(), 2000); });
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(reader.wait_for(0s), std::future_status::timeout) << "the read should be waiting for the printer";

    EXPECT_EQ(family.close(1), 1);
    ASSERT_EQ(family.open(*new_printer), 1);
    new_printer->send(hex("4E 45 57"));  // the new printer's reply
    EXPECT_EQ(reader.get(), 0) << "the read ends with nothing: the reply is not for it";
    char reply[3] = {};
    EXPECT_EQ(family.read(1, reply, 3), 3) << "the reply waits for the port it was meant for";
    EXPECT_EQ(ByteVector(reply, reply + 3), hex("4E 45 57"));
    EXPECT_EQ(family.close(1), 1);
  }
}

}  // namespace
