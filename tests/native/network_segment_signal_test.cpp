// Discovery while the program takes a signal every 20 ms: an interrupted wait resumes for the time that
// remains, so that a printer answering at 100 ms is still heard and silence still means 200 ms. Runs in
// the Linux segment program, inside the network namespaces.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <string>

#include "RavoPrinterDll.h"
#include "network_segment.h"

namespace {

using namespace ravo::testing;

std::atomic<int> alarms{0};
void count_alarm(int) { alarms.fetch_add(1, std::memory_order_relaxed); }

// SIGALRM every 20 ms for as long as it lives.
class AlarmEvery20ms {
 public:
  explicit AlarmEvery20ms(int flags) {
    struct sigaction action {};
    action.sa_handler = count_alarm;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &previous_);
    const itimerval every{{0, 20000}, {0, 20000}};
    setitimer(ITIMER_REAL, &every, nullptr);
  }
  ~AlarmEvery20ms() {
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous_, nullptr);
  }

 private:
  struct sigaction previous_ {};
};

TEST_F(NetworkSegment, ASignalResumesTheWaitForTheTimeThatRemains) {
  const struct {
    const char* what;
    int flags;
  } handlers[] = {{"without SA_RESTART", 0}, {"with SA_RESTART", SA_RESTART}};
  for (const auto& handler : handlers) {
    SCOPED_TRACE(handler.what);
    std::string found;
    std::chrono::milliseconds quiet{};
    alarms = 0;
    // The responder is asked outside the timer's life: the test's own waits do not resume.
    ASSERT_EQ(ask("scenario late"), "ok");
    {
      AlarmEvery20ms timer(handler.flags);
      found = uniNetworksegmentquery();
    }
    EXPECT_EQ(ask("wait"), "done");
    ASSERT_EQ(ask("scenario none"), "ok");
    {
      AlarmEvery20ms timer(handler.flags);
      const auto start = Clock::now();
      uniNetworksegmentquery();
      quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }
    EXPECT_EQ(ask("wait"), "done");
    EXPECT_GT(alarms.load(), 0) << "the signals came during the searches";
    EXPECT_EQ(found, printer_a) << "the printer answered at 100 ms";
    EXPECT_GE(quiet, std::chrono::milliseconds(190)) << "no printer: the whole silence, not one signal's time";
    EXPECT_LT(quiet, std::chrono::milliseconds(1000));
  }
}

}  // namespace
