// wine_pty_harness: run a Wine program with pairs of DOS port names (COM5,
// LPT1, ...) wired to each other like a null-modem cable, so a test can write
// on one port and read what arrived on the other.
//
//   wine_pty_harness --prefix DIR [--timeout SEC] [--wine WINE]
//                    --link com5=com6 [--link lpt1=com7 ...] [--device com4=/dev/pts/N ...] -- CMD ARGS...
//
// Each name of a link gets its own pseudo-terminal; the harness copies bytes
// between the two masters in both directions until CMD exits, then exits
// with CMD's status (124 on timeout).
//
// How a name reaches a pty: DIR/dosdevices/<name> -> DIR/pty-links/<name>
// -> /dev/pts/N. Wine's mount manager rewrites dosdevices/comN and lptN each
// time a wineserver starts (host ports /dev/ttyS*, /dev/lp* take the first
// numbers not claimed in HKLM\Software\Wine\Ports), so the harness also
// claims each name there, pointing at the stable DIR/pty-links/<name>; then
// both the link it writes and the one the mount manager writes lead to the
// current pty. DIR/pty-links/<name> is removed on exit, so a later Wine run
// without the harness finds no port instead of someone else's terminal.
//
// Build: g++ -std=c++17 -O2 -Wall -o wine_pty_harness wine_pty_harness.cpp

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long a master whose slave is closed stays out of poll(): a closed
// slave makes poll report POLLHUP at once, every time, so polling it
// without a pause would spin.
constexpr milliseconds kHupPause{10};
// Bytes held per direction before the harness stops reading the source;
// past that the writer sees back-pressure instead of losing data.
constexpr size_t kMaxPending = 1 << 16;

struct End {
  std::string name;  // lower-case DOS name, e.g. "com5"
  int master = -1;
  std::string slave;    // /dev/pts/N
  std::string pending;  // bytes read from the peer, not yet written here
  Clock::time_point hup_until{};
  End* peer = nullptr;
};

int g_sig_pipe[2] = {-1, -1};
volatile sig_atomic_t g_stop_signal = 0;

void on_signal(int sig) {
  if (sig != SIGCHLD) g_stop_signal = sig;
  int saved = errno;
  ssize_t ignored = write(g_sig_pipe[1], "x", 1);
  (void)ignored;
  errno = saved;
}

[[noreturn]] void die(const std::string& msg) {
  std::fprintf(stderr, "wine_pty_harness: %s\n", msg.c_str());
  std::exit(2);
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: wine_pty_harness --prefix DIR [--timeout SEC] [--wine WINE]\n"
               "                        --link A=B [--link C=D ...] [--device E=PATH ...] -- CMD [ARGS...]\n"
               "  A, B, E: DOS port names comN or lptN; --device points E at a terminal of its own, unrelayed\n");
  std::exit(2);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool valid_port_name(const std::string& n) {
  if (n.size() < 4 || (n.compare(0, 3, "com") != 0 && n.compare(0, 3, "lpt") != 0)) return false;
  if (n[3] == '0') return false;
  for (size_t i = 3; i < n.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(n[i]))) return false;
  return std::atoi(n.c_str() + 3) <= 255;
}

void open_pty(End& e) {
  e.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (e.master < 0 || grantpt(e.master) != 0 || unlockpt(e.master) != 0)
    die("cannot create a pseudo-terminal: " + std::string(std::strerror(errno)));
  const char* name = ptsname(e.master);
  if (!name) die("ptsname failed");
  e.slave = name;
  // The slave shares the master's termios; raw means no echo, no CR/LF
  // mapping, no XON/XOFF, 8-bit clean.
  termios t{};
  if (tcgetattr(e.master, &t) != 0) die("tcgetattr failed");
  cfmakeraw(&t);
  if (tcsetattr(e.master, TCSANOW, &t) != 0) die("tcsetattr failed");
  fcntl(e.master, F_SETFL, fcntl(e.master, F_GETFL) | O_NONBLOCK);
}

// Makes the slave the controlling terminal of a tiny session of its own.
// Otherwise the wineserver, a session leader that opens ports without
// O_NOCTTY, takes the first port it opens as its terminal and gets SIGHUP
// when the harness closes the master (a debug build then dumps all its
// objects to stderr). The keeper dies of that SIGHUP instead.
void start_keeper(const std::string& slave, long timeout_s) {
  int ready[2];
  if (pipe(ready) != 0) die("pipe failed");
  pid_t pid = fork();
  if (pid < 0) die("fork failed");
  if (pid == 0) {
    dup2(ready[1], 0);
    closefrom(1);  // holding a master would stop the hangup that ends us
    signal(SIGHUP, SIG_DFL);
    alarm(static_cast<unsigned>(timeout_s) + 60);  // in case no hangup comes
    setsid();
    int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) _exit(1);
    close(fd);
    if (write(0, "k", 1) != 1) _exit(1);
    close(0);
    for (;;) pause();
  }
  close(ready[1]);
  char c;
  ssize_t n;
  while ((n = read(ready[0], &c, 1)) < 0 && errno == EINTR) {
  }
  close(ready[0]);
  if (n != 1) die("cannot make " + slave + " a controlling terminal");
}

void replace_symlink(const std::string& target, const std::string& path) {
  std::string tmp = path + ".new";
  unlink(tmp.c_str());
  if (symlink(target.c_str(), tmp.c_str()) != 0 || rename(tmp.c_str(), path.c_str()) != 0)
    die("cannot link " + path + " -> " + target + ": " + std::strerror(errno));
}

// Runs args to completion, stdin from /dev/null and stdout into out_path
// (a file, not a pipe: a wineserver it starts keeps that descriptor).
// Returns the wait status, or -1 if it was still running at the deadline.
int run_and_wait(const std::vector<std::string>& args, const std::string& out_path, Clock::time_point deadline) {
  pid_t pid = fork();
  if (pid < 0) die("fork failed");
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    usleep(20000);
  }
  return status;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads whatever the master has into the peer's pending buffer.
// Returns false if the slave side is closed (EIO).
bool pump_in(End& e) {
  char buf[4096];
  while (e.peer->pending.size() < kMaxPending) {
    ssize_t n = read(e.master, buf, sizeof buf);
    if (n > 0) {
      e.peer->pending.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return !(n == 0 || errno == EIO);
  }
  return true;
}

void pump_out(End& e) {
  while (!e.pending.empty()) {
    ssize_t n = write(e.master, e.pending.data(), e.pending.size());
    if (n > 0) {
      e.pending.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return;  // EAGAIN: kernel buffer full; EIO: try again later
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string prefix, wine = "wine";
  long timeout_s = 600;
  std::vector<std::pair<std::string, std::string>> links, devices;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) usage();
    if (a == "--prefix")
      prefix = argv[++i];
    else if (a == "--wine")
      wine = argv[++i];
    else if (a == "--timeout")
      timeout_s = std::atol(argv[++i]);
    else if (a == "--link") {
      std::string v = lower(argv[++i]);
      size_t eq = v.find('=');
      if (eq == std::string::npos) usage();
      links.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (a == "--device") {
      std::string v = argv[++i];
      size_t eq = v.find('=');
      if (eq == std::string::npos) usage();
      devices.emplace_back(lower(v.substr(0, eq)), v.substr(eq + 1));
    } else
      usage();
  }
  if (prefix.empty() || i >= argc || timeout_s <= 0 || (links.empty() && devices.empty())) usage();
  std::vector<std::string> command(argv + i, argv + argc);

  char real[PATH_MAX];
  if (!realpath(prefix.c_str(), real)) die("no prefix at " + prefix);
  prefix = real;
  if (access((prefix + "/system.reg").c_str(), F_OK) != 0)
    die(prefix + " is not a Wine prefix (run make_wine_prefix.sh first)");

  // Two harnesses on one prefix would fight over the same links.
  std::string linkdir = prefix + "/pty-links";
  mkdir(linkdir.c_str(), 0755);
  int lock = open((linkdir + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) die("another wine_pty_harness is using " + prefix);

  std::vector<End> ends(links.size() * 2);
  for (size_t k = 0; k < links.size(); ++k) {
    End &a = ends[2 * k], &b = ends[2 * k + 1];
    a.name = links[k].first;
    b.name = links[k].second;
    a.peer = &b;
    b.peer = &a;
  }
  for (size_t k = 0; k < ends.size(); ++k) {
    if (!valid_port_name(ends[k].name)) die("not a port name: " + ends[k].name);
    for (size_t j = 0; j < k; ++j)
      if (ends[j].name == ends[k].name) die("port named twice: " + ends[k].name);
    open_pty(ends[k]);
    start_keeper(ends[k].slave, timeout_s);
    replace_symlink(ends[k].slave, linkdir + "/" + ends[k].name);
  }
  // A device is some other program's terminal (a printer simulator, say): linked in as it is.
  std::vector<std::string> names;
  for (const End& e : ends) names.push_back(e.name);
  for (const auto& [name, path] : devices) {
    if (!valid_port_name(name)) die("not a port name: " + name);
    for (const auto& n : names)
      if (n == name) die("port named twice: " + name);
    names.push_back(name);
    replace_symlink(path, linkdir + "/" + name);
  }

  setenv("WINEPREFIX", prefix.c_str(), 1);
  setenv("WINEDEBUG", "-all", 0);
  auto deadline = Clock::now() + std::chrono::seconds(timeout_s);

  // Ask the running registry, not system.reg, which the server writes
  // only now and then. This also starts the wineserver and its mount
  // manager now, so their rewrite of dosdevices happens before the links
  // below are set and not while the test opens a port.
  std::string query_out = linkdir + "/.reg-query";
  const std::string key = "HKLM\\Software\\Wine\\Ports";
  int st = run_and_wait({wine, "reg", "query", key}, query_out, deadline);
  if (st == -1) die("wine reg query did not finish");
  std::string current = read_file(query_out);
  for (const std::string& name : names) {
    std::string value = name, data = linkdir + "/" + name;
    for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (current.find("    " + value + "    REG_SZ    " + data + "\r") != std::string::npos) continue;
    st = run_and_wait({wine, "reg", "add", key, "/v", value, "/t", "REG_SZ", "/d", data, "/f"}, "/dev/null", deadline);
    if (st == -1 || !WIFEXITED(st) || WEXITSTATUS(st) != 0) die("could not set " + key + "\\" + value);
  }
  // After the Wine starts above, so these are the links the test sees even
  // if the mount manager rewrote them.
  for (const std::string& name : names) replace_symlink(linkdir + "/" + name, prefix + "/dosdevices/" + name);

  if (pipe2(g_sig_pipe, O_CLOEXEC | O_NONBLOCK) != 0) die("pipe failed");
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigaction(SIGCHLD, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);

  pid_t child = fork();
  if (child < 0) die("fork failed");
  if (child == 0) {
    // Own process group, so a timeout can kill everything CMD started;
    // if a terminal is attached, hand it the foreground so Wine's
    // console setup is not stopped by SIGTTOU.
    setpgid(0, 0);
    if (isatty(STDIN_FILENO)) {
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(STDIN_FILENO, getpgrp());
      signal(SIGTTOU, SIG_DFL);
    }
    std::vector<char*> cargv;
    for (const auto& a : command) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    execvp(cargv[0], cargv.data());
    std::fprintf(stderr, "wine_pty_harness: cannot run %s: %s\n", cargv[0], std::strerror(errno));
    _exit(127);
  }
  setpgid(child, child);

  int status = 0;
  bool timed_out = false;
  Clock::time_point kill_at{};
  for (;;) {
    if (waitpid(child, &status, WNOHANG) == child) break;

    Clock::time_point now = Clock::now();
    if (kill_at == Clock::time_point{} && (now >= deadline || g_stop_signal)) {
      timed_out = !g_stop_signal;
      if (timed_out) std::fprintf(stderr, "wine_pty_harness: timeout after %ld s, killing\n", timeout_s);
      kill(-child, SIGTERM);
      kill_at = now + std::chrono::seconds(3);
    }
    if (kill_at != Clock::time_point{} && now >= kill_at) kill(-child, SIGKILL);

    std::vector<pollfd> fds{{g_sig_pipe[0], POLLIN, 0}};
    std::vector<End*> polled;
    Clock::time_point wake = kill_at != Clock::time_point{} ? kill_at : deadline;
    for (End& e : ends) {
      if (now < e.hup_until) {
        wake = std::min(wake, e.hup_until);
        continue;
      }
      short ev = 0;
      if (e.peer->pending.size() < kMaxPending) ev |= POLLIN;
      if (!e.pending.empty()) ev |= POLLOUT;
      fds.push_back({e.master, ev, 0});
      polled.push_back(&e);
    }
    long long wait_ms = std::chrono::duration_cast<milliseconds>(wake - now).count() + 1;
    wait_ms = std::clamp<long long>(wait_ms, 0, 1000);
    if (poll(fds.data(), fds.size(), static_cast<int>(wait_ms)) < 0 && errno != EINTR) die("poll failed");

    char sig[64];
    while (read(g_sig_pipe[0], sig, sizeof sig) > 0) {
    }
    for (size_t k = 1; k < fds.size(); ++k) {
      End& e = *polled[k - 1];
      short rev = fds[k].revents;
      bool open = true;
      // A slave that wrote and then closed leaves its bytes readable
      // along with POLLHUP: read them before pausing.
      if (rev & (POLLIN | POLLHUP | POLLERR)) open = pump_in(e) && !(rev & POLLHUP);
      if (open && (rev & POLLOUT)) pump_out(e);
      if (!open) e.hup_until = Clock::now() + kHupPause;
    }
  }

  for (const std::string& name : names) unlink((linkdir + "/" + name).c_str());
  if (isatty(STDIN_FILENO)) {
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, getpgrp());
  }
  if (timed_out) return 124;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}
