// A close from another thread while a transfer is under way on the same port.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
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
  int (*close)(int id);
};

const Family families[] = {
    {"Com", [](PrinterLine& line) { return OpenComA(line.port_name(), 115200); }, WriteCom, CloseCom},
    {"uni", [](PrinterLine& line) { return uniOpenCom(line.port_name(), 115200); }, uniWrite, uniClose},
};

TEST(CloseDuringTransfer, ALongWriteEndsWhenItsPortIsClosed) {
  // The transfer would stay blocked until the printer reads, and the test program could not end.
  if (!blocked_transfers_can_be_cancelled()) GTEST_SKIP() << "this system cannot cancel a blocked serial transfer";
  std::unique_ptr<PrinterLine> old_printer = serial_line(0), new_printer = serial_line(1);
  ASSERT_TRUE(old_printer->ready() && new_printer->ready());
  for (const Family& family : families) {
    SCOPED_TRACE(family.name);
    ASSERT_EQ(family.open(*old_printer), 1);
    // The printer reads nothing, so the write fills the line and waits for it.
    std::vector<char> job(4 << 20, 'J');
    auto writer =
        std::async(std::launch::async, [&] { return family.write(1, job.data(), static_cast<int>(job.size())); });
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(writer.wait_for(0s), std::future_status::timeout) << "the write should be waiting for the printer";
    EXPECT_EQ(family.close(1), 1);
    ASSERT_EQ(writer.wait_for(10s), std::future_status::ready) << "the close ends the transfer";
    EXPECT_LT(writer.get(), static_cast<int>(job.size()));
    ASSERT_EQ(family.open(*new_printer), 1);
    EXPECT_EQ(new_printer->receive_all(300), ByteVector{}) << "nothing of the old job reaches the next port";
    EXPECT_EQ(family.close(1), 1);
    old_printer->receive_all(300);
  }
}

}  // namespace
