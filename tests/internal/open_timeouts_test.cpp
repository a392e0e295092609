// The time-outs each open sets, read back from the device: a 20 s write time-out cannot be waited out in
// a test. Built into the Linux internal tests and, with the library's code linked in, into a Windows
// program run under Wine.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "RavoPrinterDll.h"
#include "platform/device_settings.h"
#include "ports/registries.h"
#include "printer_line.h"

namespace {

using namespace std::chrono_literals;
using ravo::platform::Timeouts;
using ravo::testing::PrinterLine;

bool operator==(const Timeouts& a, const Timeouts& b) {
  return a.read_interval == b.read_interval && a.read_multiplier == b.read_multiplier &&
         a.read_constant == b.read_constant && a.write_multiplier == b.write_multiplier &&
         a.write_constant == b.write_constant;
}

// The time-outs of entry 0 of a list, looked at as a transfer would, with the device retained meanwhile.
template <class List, class DeviceOf>
std::optional<Timeouts> timeouts_of_latest(const List& list, DeviceOf device_of) {
  return list.with_entry(0, std::optional<Timeouts>{}, [&](const auto& entry) {
    return std::optional<Timeouts>(ravo::platform::current_timeouts(device_of(entry)));
  });
}

std::optional<Timeouts> serial_timeouts() {
  return timeouts_of_latest(ravo::ports::serial_ports, [](const auto& e) { return e.device; });
}
std::optional<Timeouts> parallel_timeouts() {
  return timeouts_of_latest(ravo::ports::parallel_ports, [](const auto& e) { return e.device; });
}
std::optional<Timeouts> unified_timeouts() {
  return timeouts_of_latest(ravo::ports::unified_handles, [](const ravo::ports::UnifiedRecord& e) {
    return e.kind == ravo::ports::COM ? e.com.device : e.lpt.device;
  });
}

TEST(OpenTimeouts, EachOpenSetsItsOwn) {
  struct Case {
    const char* open;
    int (*call)(char* name);
    std::optional<Timeouts> (*read_back)();
    int (*close)(int id);
    Timeouts expected;  // interval, read multiplier, read constant, write multiplier, write constant
    bool serial_line;
  };
  const Case cases[] = {
      {"OpenComA", [](char* n) { return OpenComA(n, 9600); }, serial_timeouts, CloseCom, {0, 2, 20, 0, 0}, true},
      {"OpenComW",
       [](char* n) { return OpenComW(n, 9600, 0, 0, 0, 0); },
       serial_timeouts,
       CloseCom,
       {0, 2, 20, 0, 0},
       true},
      {"uniOpenCom", [](char* n) { return uniOpenCom(n, 9600); }, unified_timeouts, uniClose, {0, 2, 20, 0, 0}, true},
      {"OpenLptA", OpenLptA, parallel_timeouts, CloseLpt, {0, 20, 20, 1, 2000}, false},
      {"OpenLptW", OpenLptW, parallel_timeouts, CloseLpt, {0, 20, 20, 1, 20000}, false},  // ten times longer
      {"uniOpenLpt", uniOpenLpt, unified_timeouts, uniClose, {0, 20, 20, 1, 2000}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open);
    std::unique_ptr<PrinterLine> line = c.serial_line ? ravo::testing::serial_line(0) : ravo::testing::parallel_line(0);
    ASSERT_TRUE(line->ready());
    ASSERT_EQ(c.call(line->port_name()), 1);
    const std::optional<Timeouts> applied = c.read_back();
    ASSERT_TRUE(applied.has_value());
    EXPECT_TRUE(*applied == c.expected);
    EXPECT_EQ(c.close(1), 1);
  }
}

TEST(OpenTimeouts, TheParallelOneShotWriteHasTheLongWriteTimeout) {
  // The printer reads nothing at first, so the one-shot write waits with its port registered.
  std::unique_ptr<PrinterLine> line = ravo::testing::parallel_line(0);
  ASSERT_TRUE(line->ready());
  std::vector<char> job(1 << 20, 'j');
  auto call = std::async(std::launch::async, [&] {
    return Lptportwrite(line->port_name(), static_cast<unsigned int>(job.size()), job.data());
  });
  for (int tries = 0; tries < 400 && ravo::ports::parallel_ports.count() == 0; ++tries)
    std::this_thread::sleep_for(5ms);
  const std::optional<Timeouts> applied = parallel_timeouts();
  EXPECT_TRUE(applied.has_value()) << "the port is registered during the call";
  EXPECT_TRUE(applied.value_or(Timeouts{}) == (Timeouts{0, 20, 20, 1, 20000}));
  EXPECT_EQ(line->receive_all(500).size(), job.size());  // now the printer takes the job
  EXPECT_EQ(call.get(), 0);
  EXPECT_EQ(ravo::ports::parallel_ports.count(), 0) << "and is gone after it";
}

}  // namespace
