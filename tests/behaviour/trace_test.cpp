// RAVO_TRACE through the exports: a failing call writes its line, with the system's error, into the file
// the variable names; a call that succeeds writes none; unset, nothing is written. Each setting runs in
// a child process (the trace is decided once per process).

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "RavoPrinterDll.h"
#include "test_socket.h"
#include "trace_child.h"

namespace {

namespace fs = std::filesystem;
namespace sockets = ravo::testing::sockets;
using ravo::testing::captured;
using ravo::testing::ChildVariable;
using ravo::testing::lines_of;
using ravo::testing::quoted_in_trace;
using ravo::testing::read_file;
using ravo::testing::TemporaryPath;
using ravo::testing::TraceVariable;

// A missing file in a directory that exists: error 2 on both systems (ENOENT, ERROR_FILE_NOT_FOUND).
constexpr int file_not_found = 2;
// A loopback port with no listener refuses the connection.
#if defined(_WIN32)
constexpr int connection_refused = 10061;  // WSAECONNREFUSED
#else
constexpr int connection_refused = ECONNREFUSED;
#endif

std::string missing_device() { return (fs::temp_directory_path() / "ravo-trace-no-such-device").string(); }

// A port on loopback that nothing listens on: one a listener had, closed again.
std::uint16_t refusing_port() {
  const sockets::InUse started;
  std::uint16_t port = 0;
  const sockets::Socket listener = sockets::listen_tcp(sockets::loopback, 1, port);
  sockets::close(listener);
  return port;
}

// The lines of the trace that name the export.
std::vector<std::string> lines_naming(const std::vector<std::string>& lines, const std::string& name) {
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.rfind("ravo: " + name + "(", 0) == 0) found.push_back(line);
  return found;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class Tracing : public ::testing::Test {
 protected:
  void SetUp() override { ravo::testing::use_fresh_children(); }
};

TEST_F(Tracing, FailingExportsWriteTheirLineWithTheSystemsError) {
  const std::string device = missing_device();
  // The child runs these lines again: it takes the parent's port, not one of its own.
  const char* parents_port = std::getenv("RAVO_TRACE_TEST_PORT");
  const std::string port = parents_port != nullptr ? parents_port : std::to_string(refusing_port());
  const ChildVariable port_for_child("RAVO_TRACE_TEST_PORT", port.c_str());
  const TemporaryPath file("ravo-trace-exports.log");
  const TraceVariable variable(file.text().c_str());
  std::string errors;
  EXPECT_EXIT(
      {
        std::vector<char> name(device.begin(), device.end());
        name.push_back('\0');
        if (OpenComA(name.data(), 9600) != -1) std::exit(1);
        if (InitNetSev() != 1) std::exit(2);
        if (ConnectNetPortByIp("127.0.0.1", std::atoi(std::getenv("RAVO_TRACE_TEST_PORT")), 2000) != -5) std::exit(3);
        if (CloseNetServ() != 1) std::exit(4);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), captured(&errors));
  EXPECT_EQ(errors, "") << "the lines go to the file only";
  const std::vector<std::string> lines = lines_of(read_file(file.path()));

  const std::vector<std::string> open = lines_naming(lines, "OpenComA");
  ASSERT_EQ(open.size(), 1u) << read_file(file.path());
  EXPECT_TRUE(contains(open[0], "=" + quoted_in_trace(device) + ", ")) << open[0];
  EXPECT_TRUE(contains(open[0], "=9600)")) << open[0];
  EXPECT_TRUE(contains(open[0], ") = -1 (os error " + std::to_string(file_not_found) + ": ")) << open[0];
  EXPECT_TRUE(ends_with(open[0], ")")) << open[0];

  const std::vector<std::string> connect = lines_naming(lines, "ConnectNetPortByIp");
  ASSERT_EQ(connect.size(), 1u) << read_file(file.path());
  EXPECT_TRUE(contains(connect[0], "=\"127.0.0.1\", ")) << connect[0];
  EXPECT_TRUE(contains(connect[0], "=" + port + ", ")) << connect[0];
  EXPECT_TRUE(contains(connect[0], "=2000)")) << connect[0];
  EXPECT_TRUE(contains(connect[0], ") = -5 (os error " + std::to_string(connection_refused) + ": ")) << connect[0];

  EXPECT_TRUE(lines_naming(lines, "InitNetSev").empty()) << "a call that succeeds writes nothing";
  EXPECT_TRUE(lines_naming(lines, "CloseNetServ").empty()) << "a call that succeeds writes nothing";
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("ravo: ", 0), 0u) << line;
}

TEST_F(Tracing, UnsetWritesNothing) {
  const std::string device = missing_device();
  const TraceVariable variable(nullptr);
  std::string errors;
  EXPECT_EXIT(
      {
        std::vector<char> name(device.begin(), device.end());
        name.push_back('\0');
        std::exit(OpenComA(name.data(), 9600) == -1 && CloseCom(7) == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), captured(&errors));
  EXPECT_EQ(errors, "");
}

}  // namespace
