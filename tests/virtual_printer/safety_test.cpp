// The program against clients that misbehave or crowd it, as a child process over loopback: where it
// listens by default, a silent connection, a client that never reads its answers, a heavy job beside a
// status request, many clients at once, and --run-for holding whatever the clients do.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "child_process.h"
#include "vp_support.h"

namespace ravo::vprinter::testing {
namespace {

using Clock = std::chrono::steady_clock;

class TempDir {
 public:
  explicit TempDir(const std::string& name) {
    path_ = std::filesystem::temp_directory_path() / ("ravo-vp-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

int port_after(const std::string& text, const std::string& marker) {
  const auto at = text.find(marker);
  if (at == std::string::npos) return -1;
  const auto colon = text.find(':', at + marker.size());
  return colon == std::string::npos ? -1 : std::stoi(text.substr(colon + 1));
}

// rcvbuf > 0 keeps the client's receive buffer that small, so answers it leaves unread pile up soon.
int connect_to(int port, int rcvbuf = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (rcvbuf > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool send_all(int fd, const Bytes& b) {
  return ::send(fd, b.data(), b.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(b.size());
}

// Reads until count bytes came, the peer closed, or the time is up.
Bytes receive(int fd, std::size_t count, int timeout_ms, bool* closed = nullptr) {
  Bytes out;
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (out.size() < count && Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    std::uint8_t buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      if (closed) *closed = true;
      break;
    }
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

// Waits for the peer to close: true when it did within timeout_ms.
bool closed_within(int fd, int timeout_ms) {
  bool closed = false;
  receive(fd, 1 << 20, timeout_ms, &closed);
  return closed;
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void expect_no_race_reports(const Child& c) { EXPECT_EQ(c.seen.find("ThreadSanitizer"), std::string::npos) << c.seen; }

// The local addresses the program listens on for port, from the kernel's own table (no traffic needed).
std::vector<std::string> listening_addresses(int port) {
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);
  std::vector<std::string> found;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    const auto colon = local.find(':');
    if (state == "0A" && colon != std::string::npos && std::stoi(local.substr(colon + 1), nullptr, 16) == port)
      found.push_back(local.substr(0, colon));
  }
  return found;
}

TEST(VirtualPrinterSafety, ListensOnLoopbackUnlessToldOtherwise) {
  TempDir dir("bind");
  Child printer({"--tcp", "0", "--http", "0", "--out", dir.str()});
  ASSERT_TRUE(printer.wait_for_text("ready\n")) << printer.seen;
  const int tcp = port_after(printer.seen, "tcp: listening on 127.0.0.1");
  const int http = port_after(printer.seen, "http: live view on http://127.0.0.1");
  ASSERT_GT(tcp, 0) << printer.seen;
  ASSERT_GT(http, 0) << printer.seen;
  // 127.0.0.1 as the kernel writes it (little-endian hex)
  EXPECT_EQ(listening_addresses(tcp), std::vector<std::string>{"0100007F"});
  EXPECT_EQ(listening_addresses(http), std::vector<std::string>{"0100007F"});

  Child everywhere({"--tcp", "0", "--bind", "0.0.0.0", "--out", dir.str()});
  ASSERT_TRUE(everywhere.wait_for_text("ready\n")) << everywhere.seen;
  const int any = port_after(everywhere.seen, "tcp: listening on 0.0.0.0");
  ASSERT_GT(any, 0) << everywhere.seen;
  EXPECT_EQ(listening_addresses(any), std::vector<std::string>{"00000000"});
}

TEST(VirtualPrinterSafety, ASilentConnectionHoldsNobodyUpAndIsClosedAfterTheIdleTimeOut) {
  TempDir dir("idle");
  Child printer({"--tcp", "0", "--idle-timeout", "2", "--out", dir.str()});
  ASSERT_TRUE(printer.wait_for_text("ready\n")) << printer.seen;
  const int port = port_after(printer.seen, "tcp: listening on 127.0.0.1");
  ASSERT_GT(port, 0);

  const auto connected = Clock::now();
  const int silent = connect_to(port);
  ASSERT_GE(silent, 0);
  ASSERT_TRUE(printer.wait_for_text("tcp: connection"));
  // Another client is answered at once while the silent one holds its connection.
  const int asking = connect_to(port);
  ASSERT_GE(asking, 0);
  ASSERT_TRUE(send_all(asking, hex("10 04 01")));  // DLE EOT 1
  EXPECT_EQ(receive(asking, 1, 1000), hex("12"));
  EXPECT_LT(seconds_since(connected), 1.5);
  // ... and the idle one does not close on its own, it sees the printer close after about two seconds:
  // not before, not much later. The asking one is still open, so it is not closed for being idle either.
  EXPECT_TRUE(closed_within(silent, 4000));
  const double idle = seconds_since(connected);
  EXPECT_GE(idle, 1.9);
  EXPECT_LT(idle, 3.5);
  EXPECT_TRUE(printer.wait_for_text("nothing sent for 2 s: closed")) << printer.seen;
  ::close(silent);
  ::close(asking);
  expect_no_race_reports(printer);
}

TEST(VirtualPrinterSafety, AClientThatNeverReadsItsAnswersIsDroppedAndHoldsNothingUp) {
  TempDir dir("unread");
  Child printer({"--tcp", "0", "--out", dir.str()}, "8");
  ASSERT_TRUE(printer.wait_for_text("ready\n")) << printer.seen;
  const auto started = Clock::now();
  const int port = port_after(printer.seen, "tcp: listening on 127.0.0.1");
  ASSERT_GT(port, 0);

  // Status requests without end, the answers never read: they pile up in both sides' buffers until the
  // printer cannot send any more.
  const int greedy = connect_to(port, 4096);
  ASSERT_GE(greedy, 0);
  std::atomic<bool> refused{false};
  std::thread flood([&] {
    Bytes requests;
    for (int i = 0; i < 4096; ++i) requests = requests + hex("10 04 01");
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
      pollfd p{greedy, POLLOUT, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      if (::send(greedy, requests.data(), requests.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) {
        refused = true;  // the printer dropped the connection
        return;
      }
    }
  });
  // While it is stuck, another client is served.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const int other = connect_to(port);
  ASSERT_GE(other, 0);
  ASSERT_TRUE(send_all(other, hex("10 04 04")));  // DLE EOT 4
  EXPECT_EQ(receive(other, 1, 1000), hex("12"));
  ::close(other);

  // Dropped once an answer could not go out for the send time-out (5 s).
  EXPECT_TRUE(printer.wait_for_text("tcp: dropped: answers not taken within 5000 ms", 9000)) << printer.seen;
  flood.join();
  EXPECT_TRUE(refused);
  EXPECT_LT(seconds_since(started), 10.0);
  ::close(greedy);
  // And the program still stops when it was told to.
  EXPECT_EQ(printer.exit_within(6000), 0) << printer.seen;
  EXPECT_NE(printer.seen.find("stopped:"), std::string::npos);
  expect_no_race_reports(printer);
}

TEST(VirtualPrinterSafety, StatusIsAnsweredWhileAnotherClientsJobIsDrawn) {
  TempDir dir("drawing");
  Child printer({"--tcp", "0", "--out", dir.str()}, "90");
  ASSERT_TRUE(printer.wait_for_text("ready\n")) << printer.seen;
  const int port = port_after(printer.seen, "tcp: listening on 127.0.0.1");
  ASSERT_GT(port, 0);

  // A job that takes seconds to draw: a character, then ESC d 255 (feed 255 lines), again and again; then
  // DLE EOT 1, answered only once all before it was drawn.
  Bytes heavy;
  for (int i = 0; i < 150; ++i) heavy = heavy + ascii("X") + hex("1B 64 FF");
  heavy = heavy + hex("10 04 01");
  const int drawing = connect_to(port);
  ASSERT_GE(drawing, 0);
  ASSERT_TRUE(send_all(drawing, heavy));
  // Pages are coming: the job is being drawn.
  ASSERT_TRUE(printer.wait_for_text("page-0003.png", 10000)) << printer.seen;

  for (int asked = 0; asked < 3; ++asked) {
    const int asking = connect_to(port);
    ASSERT_GE(asking, 0);
    const auto sent = Clock::now();
    ASSERT_TRUE(send_all(asking, hex("10 04 02")));  // DLE EOT 2
    EXPECT_EQ(receive(asking, 1, 1000), hex("12"));
    EXPECT_LT(seconds_since(sent), 0.5);
    ::close(asking);
  }
  // The heavy job was still being drawn when those were answered: its own answer comes only now.
  EXPECT_TRUE(receive(drawing, 1, 0).empty());
  EXPECT_EQ(receive(drawing, 1, 80000), hex("12"));
  ::close(drawing);
  expect_no_race_reports(printer);
}

TEST(VirtualPrinterSafety, ClientsOneAfterAnotherAndManyAtOnceAreAllServed) {
  TempDir dir("crowd");
  Child printer({"--tcp", "0", "--out", dir.str()}, "40");
  ASSERT_TRUE(printer.wait_for_text("ready\n")) << printer.seen;
  const int port = port_after(printer.seen, "tcp: listening on 127.0.0.1");
  ASSERT_GT(port, 0);

  auto job = [&](int n, bool& answered) {
    const int fd = connect_to(port);
    if (fd < 0) return;
    answered = send_all(fd, ascii("client " + std::to_string(n) + "\n") + hex("1D 56 00 10 04 01")) &&
               receive(fd, 1, 15000) == hex("12");
    ::close(fd);
  };
  // One after another, each meets the printer as the one before left it (as a printer that was not reset):
  // double height chosen by the first is still on for the second, and gone for the third after ESC @.
  auto ask = [&](const Bytes& bytes) {
    const int fd = connect_to(port);
    const bool ok = fd >= 0 && send_all(fd, bytes + hex("10 04 01")) && receive(fd, 1, 15000) == hex("12");
    ::close(fd);
    return ok;
  };
  EXPECT_TRUE(ask(hex("1B 21 10")));                                    // ESC ! 16: double height
  EXPECT_TRUE(ask(ascii("tall\n") + hex("1D 56 00")));                  // GS V 0: cut
  EXPECT_TRUE(ask(hex("1B 40") + ascii("plain\n") + hex("1D 56 00")));  // ESC @ first
  ASSERT_TRUE(printer.wait_for_text("page-0002.png")) << printer.seen;
  const auto tall = ink_lines(read_png(dir.str() + "/page-0001.png"));
  const auto plain = ink_lines(read_png(dir.str() + "/page-0002.png"));
  ASSERT_EQ(tall.size(), 1u);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_GT(tall[0].height(), plain[0].height() * 3 / 2) << tall[0].height() << " " << plain[0].height();

  // More at once than are served at once (eight): the others wait their turn, none is dropped.
  constexpr int crowd = 20;
  bool answered[crowd] = {};
  // Eight that hold their connection first, so the rest must queue behind them.
  std::vector<int> holders;
  for (int i = 0; i < 8; ++i) holders.push_back(connect_to(port));
  ASSERT_TRUE(printer.wait_for_text("the next one waits", 3000)) << printer.seen;
  std::vector<std::thread> clients;
  for (int n = 0; n < crowd; ++n) clients.emplace_back([&, n] { job(100 + n, answered[n]); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int fd : holders) ::close(fd);
  for (auto& t : clients) t.join();
  for (int n = 0; n < crowd; ++n) EXPECT_TRUE(answered[n]) << n;

  std::size_t pages = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.str())) pages += e.path().extension() == ".png";
  EXPECT_EQ(pages, 2u + crowd);
  printer.wait_for_text("\x01", 300);
  EXPECT_EQ(count_of(printer.seen, "tcp: closed after"), 3u + 8u + crowd) << printer.seen;
  expect_no_race_reports(printer);
}

TEST(VirtualPrinterSafety, RunForStopsOnTimeWhateverTheClientsDo) {
  TempDir dir("runfor");
  Child printer({"--tcp", "0", "--out", dir.str(), "--run-for", "3"});
  ASSERT_TRUE(printer.wait_for_text("ready\n")) << printer.seen;
  // From "ready": the run counts from there, and a start slowed by a sanitizer on a busy machine (the
  // fonts are loaded first) is not the stop's time.
  const auto started = Clock::now();
  const int port = port_after(printer.seen, "tcp: listening on 127.0.0.1");
  ASSERT_GT(port, 0);
  // One says nothing, one sends half a job and waits, one floods status requests and never reads, one sends
  // a job that takes longer to draw than the program has left.
  const int silent = connect_to(port);
  const int half = connect_to(port);
  ASSERT_TRUE(send_all(half, ascii("half a job") + hex("1B 21")));
  const int greedy = connect_to(port, 4096);
  Bytes requests;
  for (int i = 0; i < 20000; ++i) requests = requests + hex("10 04 01");
  ::send(greedy, requests.data(), requests.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  Bytes heavy;
  for (int i = 0; i < 2000; ++i) heavy = heavy + ascii("X") + hex("1B 64 FF");
  const int drawing = connect_to(port);
  ::send(drawing, heavy.data(), heavy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);

  const int code = printer.exit_within(12000);
  EXPECT_EQ(code, 0) << printer.seen;
  // Three seconds, and no more than the three of grace a job being drawn gets (with a margin for a start
  // slowed down by a sanitizer or a busy machine).
  EXPECT_LT(seconds_since(started), 8.0);
  EXPECT_NE(printer.seen.find("stopped:"), std::string::npos) << printer.seen;
  for (int fd : {silent, half, greedy, drawing}) ::close(fd);
  expect_no_race_reports(printer);
}

}  // namespace
}  // namespace ravo::vprinter::testing
