// The trace module driven directly. RAVO_TRACE is read once per process, so each case runs in a child
// (a death test in its re-executing style) started with the variable set; the parent reads what the
// child wrote to standard error or to the trace file. Built into the Linux internal tests and the
// Windows internal test program.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/trace.h"
#include "platform/os_error.h"
#include "platform/platform.h"
#include "trace_child.h"

namespace {

namespace fs = std::filesystem;
using ravo::frame::trace_begin;
using ravo::frame::trace_failure;
using ravo::frame::trace_note;
using ravo::frame::trace_on;
using ravo::testing::captured;
using ravo::testing::lines_of;
using ravo::testing::read_file;
using ravo::testing::TemporaryPath;
using ravo::testing::TraceVariable;

// A device that is not there: a name in the temporary directory that nothing has made.
std::string missing_device() { return (fs::temp_directory_path() / "ravo-trace-no-such-device").string(); }

std::string os_error_text(int code) {
  char text[256];
  ravo::platform::os_error_text(code, text, sizeof text);
  return text;
}

// The open of a missing device, as an open export makes it; its OS error as the platform recorded it.
int fail_an_open() {
  ravo::platform::forget_os_error();
  const std::string name = missing_device();
  if (ravo::platform::open_device_exclusive(name.c_str(), ravo::platform::DeviceName::as_given) != nullptr) return -1;
  return ravo::platform::last_os_error();
}

class Trace : public ::testing::Test {
 protected:
  void SetUp() override { ravo::testing::use_fresh_children(); }
};

TEST_F(Trace, IsOffAndSilentWhenUnsetEmptyOrZero) {
  struct Case {
    const char* value;  // nullptr: not set at all
    const char* why;
  };
  const Case cases[] = {
      {nullptr, "unset"},
      {"", "set but empty"},
      {"0", "0 turns it off; it is no file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const TraceVariable variable(c.value);
    std::string errors;
    EXPECT_EXIT(
        {
          const bool on = trace_on();
          trace_begin();
          trace_failure("OpenComA", {{"portName", "COM9", 0}, {"baudRate", nullptr, 9600}}, -1);
          trace_note("discovery cannot bind UDP port 9000");
          std::exit(on ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), captured(&errors));
    EXPECT_EQ(errors, "");
  }
}

TEST_F(Trace, OneWritesEachFailureAsOneLineToStandardError) {
  const int code = fail_an_open();
  ASSERT_GT(code, 0);
  // A missing file in a directory that exists is error 2 on both systems (ENOENT, ERROR_FILE_NOT_FOUND).
  EXPECT_EQ(code, 2);
  const std::string text = os_error_text(code);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find("unknown error"), std::string::npos) << text;
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
#if !defined(_WIN32)
  EXPECT_EQ(text, "No such file or directory");
#endif

  const TraceVariable variable("1");
  std::string errors;
  EXPECT_EXIT(
      {
        if (!trace_on()) std::exit(1);
        trace_begin();
        if (fail_an_open() != code) std::exit(2);
        const std::string name = missing_device();
        trace_failure("OpenComA", {{"portName", name.c_str(), 0}, {"baudRate", nullptr, 9600}}, -1);
        // A new call forgets the last one's error; texts stay on their line, quoted.
        trace_begin();
        trace_failure("uniOpenLpt", {{"portName", "LPT\"1\"\n", 0}}, 0);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), captured(&errors));
  const std::vector<std::string> expected = {
      "ravo: OpenComA(portName=" + ravo::testing::quoted_in_trace(missing_device()) +
          ", baudRate=9600) = -1 (os error " + std::to_string(code) + ": " + text + ")",
      "ravo: uniOpenLpt(portName=\"LPT\\\"1\\\"\\x0A\") = 0 (no os error)",
  };
  EXPECT_EQ(lines_of(errors), expected) << errors;
}

TEST_F(Trace, AnyOtherValueIsAFileThatReceivesTheLinesAppended) {
  const TemporaryPath file("ravo-trace-file.log");
  {
    std::ofstream earlier(file.path(), std::ios::binary);
    earlier << "earlier line\n";
  }
  const TraceVariable variable(file.text().c_str());
  std::string errors;
  EXPECT_EXIT(
      {
        if (!trace_on()) std::exit(1);
        trace_begin();
        ravo::platform::remember_os_error(0);
        trace_failure("ConnectNetPortByIp", {{"ip", "127.0.0.1", 0}, {"port", nullptr, 9100}}, -1);
        trace_note("discovery cannot bind UDP port 9000");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), captured(&errors));
  EXPECT_EQ(errors, "");
  const std::vector<std::string> expected = {
      "earlier line",
      "ravo: ConnectNetPortByIp(ip=\"127.0.0.1\", port=9100) = -1 (no os error)",
      "ravo: note: discovery cannot bind UDP port 9000",
  };
  EXPECT_EQ(lines_of(read_file(file.path())), expected);
}

TEST_F(Trace, AFileThatCannotBeOpenedFallsBackToStandardErrorSayingSoOnce) {
  const std::string path = (fs::temp_directory_path() / "ravo-trace-no-such-folder" / "trace.log").string();
  const TraceVariable variable(path.c_str());
  std::string errors;
  EXPECT_EXIT(
      {
        trace_begin();
        // The failed open of the file changes the system's error; what the caller's program sees of it
        // is left as it was.
        ravo::testing::set_system_error();
        trace_failure("CloseCom", {{"id", nullptr, 3}}, 0);
        if (!ravo::testing::system_error_is_as_set()) std::exit(1);
        trace_failure("CloseLpt", {{"id", nullptr, 4}}, 0);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), captured(&errors));
  const std::vector<std::string> lines = lines_of(errors);
  ASSERT_EQ(lines.size(), 3u) << errors;
  EXPECT_EQ(lines[0].rfind("ravo: cannot open the RAVO_TRACE file \"", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("trace.log\" (os error "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("; tracing to standard error"), std::string::npos) << lines[0];
  // The open's own error is not taken for the failed call's.
  EXPECT_EQ(lines[1], "ravo: CloseCom(id=3) = 0 (no os error)");
  EXPECT_EQ(lines[2], "ravo: CloseLpt(id=4) = 0 (no os error)");
}

TEST_F(Trace, LinesOfManyThreadsStayWhole) {
  constexpr int threads = 8;
  constexpr int lines_each = 300;
  const TemporaryPath file("ravo-trace-threads.log");
  const TraceVariable variable(file.text().c_str());
  // A long text per thread makes a mixed line easy to see.
  auto text_of = [](int thread) { return std::string(150, static_cast<char>('a' + thread)); };
  EXPECT_EXIT(
      {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
          workers.emplace_back([t, &text_of] {
            const std::string text = text_of(t);
            for (int i = 0; i < lines_each; ++i) {
              trace_begin();
              ravo::platform::remember_os_error(2);
              trace_failure("uniOpenCom", {{"portName", text.c_str(), 0}, {"call", nullptr, i}}, -1);
            }
          });
        }
        for (std::thread& worker : workers) worker.join();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  const std::vector<std::string> lines = lines_of(read_file(file.path()));
  ASSERT_EQ(lines.size(), std::size_t{threads * lines_each});
  std::vector<std::vector<bool>> seen(threads, std::vector<bool>(lines_each, false));
  const std::string tail = " = -1 (os error 2: " + os_error_text(2) + ")";
  for (const std::string& line : lines) {
    const std::size_t open = line.find("portName=\"");
    ASSERT_NE(open, std::string::npos) << line;
    const int t = line[open + 10] - 'a';
    ASSERT_TRUE(t >= 0 && t < threads) << line;
    const std::string head = "ravo: uniOpenCom(portName=\"" + text_of(t) + "\", call=";
    ASSERT_EQ(line.rfind(head, 0), 0u) << line;
    ASSERT_GT(line.size(), head.size() + tail.size()) << line;
    ASSERT_EQ(line.substr(line.size() - tail.size()), tail) << line;
    const std::string middle = line.substr(head.size(), line.size() - head.size() - tail.size());
    const int call = std::atoi(middle.c_str());
    ASSERT_EQ(middle, std::to_string(call) + ")") << line;
    ASSERT_TRUE(call >= 0 && call < lines_each) << line;
    EXPECT_FALSE(seen[t][call]) << line;
    seen[t][call] = true;
  }
}

TEST(OsError, IsKeptPerThread) {
  ravo::platform::remember_os_error(5);
  int other = -1;
  std::thread([&other] {
    other = ravo::platform::last_os_error();
    ravo::platform::remember_os_error(7);
  }).join();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(ravo::platform::last_os_error(), 5);
  ravo::platform::forget_os_error();
  EXPECT_EQ(ravo::platform::last_os_error(), 0);
}

}  // namespace
