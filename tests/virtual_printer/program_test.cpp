// The program itself, as a child process with a bounded lifetime: its command line, its clear error for
// a port in use, and Ctrl-C writing the page of a job still open.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "vp_support.h"

namespace ravo::vprinter::testing {
namespace {

struct Child {
  pid_t pid = -1;
  int out = -1;  // the child's standard output and error
  std::string seen;

  explicit Child(std::vector<std::string> args) {
    args.insert(args.begin(), RAVO_VIRTUAL_PRINTER);
    args.push_back("--run-for");
    args.push_back("20");  // never outlives the test for long
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(pipe_fds[1], 1);
      ::dup2(pipe_fds[1], 2);
      ::close(pipe_fds[0]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(pipe_fds[1]);
    out = pipe_fds[0];
  }
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
  }
  // Reads the child's output until it holds text, or the time is up.
  bool wait_for_text(const std::string& text, int timeout_ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{out, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buffer[512];
      const ssize_t n = ::read(out, buffer, sizeof buffer);
      if (n <= 0) break;
      seen.append(buffer, static_cast<std::size_t>(n));
    }
    return seen.find(text) != std::string::npos;
  }
  int wait_exit() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

int port_from(const std::string& text) {
  const auto at = text.find("127.0.0.1:");
  return at == std::string::npos ? -1 : std::stoi(text.substr(at + 10));
}

TEST(VirtualPrinterProgram, CtrlCWritesThePageOfTheOpenJob) {
  const auto dir = std::filesystem::temp_directory_path() / ("ravo-vp-program-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    Child printer({"--tcp", "0", "--bind", "127.0.0.1", "--out", dir.string()});
    ASSERT_TRUE(printer.wait_for_text("ready\n")) << printer.seen;
    const int port = port_from(printer.seen);
    ASSERT_GT(port, 0) << printer.seen;

    // a second printer on the same port says so and stops
    Child second({"--tcp", std::to_string(port), "--bind", "127.0.0.1", "--out", dir.string()});
    EXPECT_EQ(second.wait_exit(), 1);
    second.wait_for_text("in use");
    EXPECT_NE(second.seen.find("TCP port " + std::to_string(port) + " is in use"), std::string::npos) << second.seen;

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const Bytes job = ascii("still open\n");
    ASSERT_EQ(::write(fd, job.data(), job.size()), static_cast<ssize_t>(job.size()));
    ASSERT_TRUE(printer.wait_for_text("tcp: connection"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(printer.pid, SIGINT);
    ASSERT_TRUE(printer.wait_for_text("stopped: 1 page(s) written")) << printer.seen;
    EXPECT_EQ(printer.wait_exit(), 0);
    ::close(fd);
    const Bitmap page = read_png((dir / "page-0001.png").string());
    EXPECT_EQ(ink_lines(page).size(), 1u);
  }
  std::filesystem::remove_all(dir);
}

TEST(VirtualPrinterProgram, CommandLineErrors) {
  Child none({});
  EXPECT_EQ(none.wait_exit(), 2);
  none.wait_for_text("endpoint");
  EXPECT_NE(none.seen.find("No endpoint chosen"), std::string::npos) << none.seen;
  Child state({"--pty", "--state", "paper-gone"});
  EXPECT_EQ(state.wait_exit(), 2);
  Child width({"--pty", "--width", "500"});
  EXPECT_NE(width.wait_exit(), 0);
}

// The start-up options reach the printer: a double-byte model reads GB18030 without FS &, and a job stops
// drawing at its page bound, which the listing file says.
TEST(VirtualPrinterProgram, ModelAndBoundsFromTheCommandLine) {
  const auto dir = std::filesystem::temp_directory_path() / ("ravo-vp-options-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    const std::string listing = (dir / "listing.txt").string();
    Child printer({"--tcp", "0", "--bind", "127.0.0.1", "--out", dir.string(), "--model", "cjk", "--max-pages", "2",
                   "--listing-file", listing});
    ASSERT_TRUE(printer.wait_for_text("ready\n")) << printer.seen;
    const int port = port_from(printer.seen);
    ASSERT_GT(port, 0) << printer.seen;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    Bytes job;
    for (int i = 0; i < 3; ++i) job = job + hex("C4 E3 BA C3 0A 1D 56 00");  // two characters, a cut
    ASSERT_EQ(::write(fd, job.data(), job.size()), static_cast<ssize_t>(job.size()));
    ::close(fd);
    ASSERT_TRUE(printer.wait_for_text("tcp: closed")) << printer.seen;
    const auto lines = ink_lines(read_png((dir / "page-0001.png").string()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LE(lines[0].width(), 48);  // two 24-dot characters, not four of 12
    EXPECT_TRUE(std::filesystem::exists(dir / "page-0002.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "page-0003.png"));
    std::ifstream in(listing);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("not drawn: the job reached its bound of 2 pages"), std::string::npos) << text;
  }
  std::filesystem::remove_all(dir);
  Child model({"--pty", "--model", "daisywheel"});
  EXPECT_NE(model.wait_exit(), 0);
  Child pages({"--pty", "--max-pages", "0"});
  EXPECT_NE(pages.wait_exit(), 0);
}

}  // namespace
}  // namespace ravo::vprinter::testing
