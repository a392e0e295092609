// A close from another thread while a write is under way on the same port.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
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
  int (*close)(int id);
};

const Family families[] = {
    {"Com", [](PrinterLine& line) { return OpenComA(line.port_name(), 115200); }, WriteCom, CloseCom},
    {"uni", [](PrinterLine& line) { return uniOpenCom(line.port_name(), 115200); }, uniWrite, uniClose},
};

TEST(CloseDuringTransfer, ALongWriteEndsWhenItsPortIsClosedAndNeverReachesTheNextPort) {
  std::unique_ptr<PrinterLine> old_printer = serial_line(0), new_printer = serial_line(1);
  ASSERT_TRUE(old_printer->ready() && new_printer->ready());
  for (const Family& family : families) {
    SCOPED_TRACE(family.name);
    ASSERT_EQ(family.open(*old_printer), 1);
    // The printer reads nothing, so the write fills the line and waits for it. The writing thread owns
    // what it uses: where the system cannot cancel a blocked write (Wine), it outlives the test.
    auto job = std::make_shared<std::vector<char>>(4 << 20, 'J');
    auto result = std::make_shared<std::promise<int>>();
    std::future<int> written = result->get_future();
    std::thread([job, result, write = family.write] {
      result->set_value(write(1, job->data(), static_cast<int>(job->size())));
    }).detach();
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(written.wait_for(0s), std::future_status::timeout) << "the write should be waiting for the printer";

    auto close = std::async(std::launch::async, family.close, 1);
    ASSERT_EQ(close.wait_for(10s), std::future_status::ready) << "the close does not wait for ever";
    EXPECT_EQ(close.get(), 1);
    if (blocked_transfers_can_be_cancelled()) {
      ASSERT_EQ(written.wait_for(5s), std::future_status::ready) << "the close ends the transfer";
      EXPECT_LT(written.get(), static_cast<int>(job->size()));
    }
    ASSERT_EQ(family.open(*new_printer), 1);
    EXPECT_EQ(new_printer->receive_all(300), ByteVector{}) << "nothing of the old job reaches the next port";
    EXPECT_EQ(family.close(1), 1);
    if (!blocked_transfers_can_be_cancelled()) break;  // the old port stays busy with the first job
    old_printer->receive_all(300);
  }
}

}  // namespace
