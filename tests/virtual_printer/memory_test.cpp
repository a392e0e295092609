// The program's peak resident size over long jobs sent fast over TCP: a receipt 100 m long, and half an hour
// of random bytes at a serial line's 115200 baud (11.5 KB/s). Neither may grow the process with the job:
// the paper is bounded by its pages, and nothing else may keep the whole job.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "vp_support.h"

namespace ravo::vprinter::testing {
namespace {

// What the process's peak resident size (VmHWM) may reach, whatever the job: twice the largest measured
// (100 m of text, 5 m pages: 63 MiB; random bytes in 64 KiB jobs: 56 MiB; as one job: 21 MiB).
constexpr long peak_bound_kib = 128 * 1024;

long peak_resident_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Sends the whole job, reading whatever the printer answers meanwhile (a job of random bytes holds status
// requests, and a client that takes no answers is dropped).
bool send_job(int port, const Bytes& job) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return ::close(fd), false;
  std::size_t sent = 0;
  char answers[4096];
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(150);
  while (sent < job.size() && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN | POLLOUT, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    if (p.revents & POLLIN) {
      if (::read(fd, answers, sizeof answers) <= 0) break;
    }
    if (p.revents & POLLOUT) {
      const ssize_t n = ::send(fd, job.data() + sent, std::min<std::size_t>(job.size() - sent, 65536), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    if (p.revents & (POLLERR | POLLHUP)) break;
  }
  ::shutdown(fd, SHUT_WR);
  // the rest of the answers, until the printer closes
  for (pollfd p{fd, POLLIN, 0}; std::chrono::steady_clock::now() < end;)
    if (::poll(&p, 1, 100) > 0 && ::read(fd, answers, sizeof answers) <= 0) break;
  ::close(fd);
  return sent == job.size();
}

Bytes text_of_length(double metres) {
  // 48 characters a line, at the printer's default line spacing; the pages say how far it went.
  const std::string line = "Receipt line with text, numbers 0123456789 and.\n";
  Bytes job = hex("1B 40");
  const int lines = static_cast<int>(metres * 1000 / 3.0) + 1;  // no line is less than font A's 3 mm
  for (int i = 0; i < lines; ++i) job = std::move(job) + ascii(line);
  return job + hex("1D 56 00");  // GS V: cut
}

Bytes random_bytes(std::size_t n) {
  std::mt19937 random(20261224);  // the same bytes every run
  Bytes job(n);
  for (auto& b : job) b = static_cast<std::uint8_t>(random());
  return job;
}

// Everything the child has written so far, without waiting.
void drain(Child& child) {
  char buffer[65536];
  for (pollfd p{child.out, POLLIN, 0}; ::poll(&p, 1, 0) > 0;) {
    const ssize_t n = ::read(child.out, buffer, sizeof buffer);
    if (n <= 0) break;
    child.seen.append(buffer, static_cast<std::size_t>(n));
  }
}

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(VirtualPrinterMemory, LongJobsStayUnderTheResidentBound) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine make resident memory no measure of the printer's";
#endif
  const double hundred_metres_dots = 100000 / 25.4 * 203;
  const Bytes noise = random_bytes(30 * 60 * 11500);
  struct Case {
    const char* what;
    const Bytes& job;
    std::size_t piece;  // sent as jobs of this many bytes, one after another (0: one job)
    std::vector<std::string> bounds;
    double paper_dots;  // at least this much paper drawn (0: not checked)
  };
  const Bytes text = text_of_length(100);
  const Case cases[] = {
      {"100 m of text", text, 0, {}, hundred_metres_dots},
      // Random bytes soon declare a length of megabytes or more, which is read and skipped: one job of
      // them is mostly skipping. In pieces, each piece is commands again.
      {"30 minutes of random bytes, one job", noise, 0, {}, 0},
      {"30 minutes of random bytes, in jobs of 64 KiB", noise, 65536, {"--max-pages", "4", "--max-page-mm", "1000"}, 0},
  };
  const auto dir = std::filesystem::temp_directory_path() / ("ravo-vp-memory-" + std::to_string(::getpid()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories(dir);
    {
      std::vector<std::string> args{"--tcp", "0", "--bind", "127.0.0.1", "--out", dir.string()};
      args.insert(args.end(), c.bounds.begin(), c.bounds.end());  // else 50 pages a job, 5 m a page
      Child printer(args, "170");
      ASSERT_TRUE(printer.wait_for_text("ready\n")) << printer.seen;
      const auto at = printer.seen.find("127.0.0.1:");
      ASSERT_NE(at, std::string::npos) << printer.seen;
      const int port = std::stoi(printer.seen.substr(at + 10));
      const auto start = std::chrono::steady_clock::now();
      const std::size_t piece = c.piece ? c.piece : c.job.size();
      int jobs = 0;
      for (std::size_t from = 0; from < c.job.size(); from += piece, ++jobs) {
        const Bytes part(c.job.begin() + static_cast<long>(from),
                         c.job.begin() + static_cast<long>(std::min(c.job.size(), from + piece)));
        ASSERT_TRUE(send_job(port, part)) << "job " << jobs;
        drain(printer);  // the printer's log must not fill its pipe and hold it up
      }
      // The printer says so once it has read and drawn a job, before it closes the connection.
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(150);
      while (count_of(printer.seen, "tcp: closed after") < jobs && std::chrono::steady_clock::now() < end)
        printer.wait_for_text("\x01", 50);
      ASSERT_EQ(count_of(printer.seen, "tcp: closed after"), jobs) << printer.seen.substr(0, 4000);
      const long peak = peak_resident_kib(printer.pid);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      double drawn = 0;
      int pages = 0;
      const std::regex page_line("page: [^\n]* \\(576x([0-9]+)\\)");
      for (std::sregex_iterator m(printer.seen.begin(), printer.seen.end(), page_line), e; m != e; ++m, ++pages)
        drawn += std::stod((*m)[1]);
      std::printf("%s: %zu bytes in %d job(s), %d pages, %.0f dots of paper, peak resident %ld KiB, %.1f s\n", c.what,
                  c.job.size(), jobs, pages, drawn, peak, seconds);
      EXPECT_GE(drawn, c.paper_dots);
      EXPECT_GT(peak, 0);
      EXPECT_LT(peak, peak_bound_kib);
    }
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
}  // namespace ravo::vprinter::testing
