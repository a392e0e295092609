#pragma once
// The program as a child process for the tests: its output collected, its lifetime bounded (--run-for,
// and killed when the test is done with it).

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace ravo::vprinter::testing {

struct Child {
  pid_t pid = -1;
  int out = -1;  // the child's standard output and error
  std::string seen;

  // run_for: the program's own bound (--run-for), unless args give one.
  explicit Child(std::vector<std::string> args, const std::string& run_for = "20") {
    args.insert(args.begin(), RAVO_VIRTUAL_PRINTER);
    bool bounded = false;
    for (const auto& a : args) bounded = bounded || a == "--run-for";
    if (!bounded) {
      args.push_back("--run-for");
      args.push_back(run_for);  // never outlives the test for long
    }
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
  // The exit code once the program ended within timeout_ms (reading its output meanwhile), -2 if it did not.
  int exit_within(int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        wait_for_text("\x01", 50);  // what it wrote last
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      wait_for_text("\x01", 20);
    }
    return -2;
  }
  int wait_exit() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

}  // namespace ravo::vprinter::testing
