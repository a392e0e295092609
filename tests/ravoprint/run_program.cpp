/*
 * Runs a program in a child process and gathers its exit code and output. Standard streams go
 * through temporary files, so a child that writes much never blocks on a full pipe; a
 * pseudo-terminal is instead drained while the child runs. The parent loops until the child ends
 * or the deadline passes, then collects the results and removes the files.
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace ravo::ravoprint_testing {

namespace {

std::string temporary_file(const std::string& content) {
  char name[] = "/tmp/ravoprint-run-XXXXXX";
  // mkstemp writes the chosen name over the X's, so the template has to be a writable array.
  const int fd = ::mkstemp(name);
  if (fd >= 0) {
    if (!content.empty() && ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
      std::perror("write");
    ::close(fd);
  }
  return name;
}

std::string take_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  ::unlink(path.c_str());
  return text.str();
}

}  // namespace

Ran run_program(const std::vector<std::string>& args, const RunOptions& options) {
  const std::string in_path = temporary_file(options.input), out_path = temporary_file(""),
                    err_path = temporary_file("");
  int master = -1;
  std::string slave_name;
  if (options.error_on_terminal) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return {};
    slave_name = ::ptsname(master);
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    const int in = ::open(in_path.c_str(), O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_TRUNC);
    const int err = options.error_on_terminal ? ::open(slave_name.c_str(), O_RDWR | O_NOCTTY)
                                              : ::open(err_path.c_str(), O_WRONLY | O_TRUNC);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // putenv keeps the pointer it is given; the strings in options stay alive until execvp
    // replaces the process.
    for (const auto& e : options.environment) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execvp needs the closing null and returns only on failure, which the caller then sees as
    // exit code 127.
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  Ran ran;
  std::string terminal;
  int status = 0;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  while (pid > 0 && !ended) {
    if (master >= 0) {
      pollfd p{master, POLLIN, 0};
      // The 20 ms wait also paces the loop, as usleep does without a terminal.
      if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
        char buffer[4096];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) terminal.append(buffer, static_cast<std::size_t>(n));
      }
    } else {
      ::usleep(5000);
    }
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    // The negative pid kills the whole group that setpgid made, including the program's own
    // children in it.
    if (!ended && std::chrono::steady_clock::now() > deadline) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ended = true;
      status = -1;
    }
  }
  if (master >= 0) {
    for (;;) {  // what the program wrote before it ended
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN)) break;
      char buffer[4096];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      terminal.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(master);
  }
  // A timeout left status at -1 and a fatal signal fails WIFEXITED, so both give -1.
  ran.exit_code = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ::unlink(in_path.c_str());
  ran.out = take_file(out_path);
  ran.err = options.error_on_terminal ? terminal : take_file(err_path);
  // No take_file call has removed this unused file in terminal mode.
  if (options.error_on_terminal) ::unlink(err_path.c_str());
  return ran;
}

}  // namespace ravo::ravoprint_testing
