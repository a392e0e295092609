// What the network path costs against bare sends: one Net command on a loopback connection against a
// send() of the same bytes on the same socket; Netportwrite of 1 MiB against the same steps made by hand
// (socket, send buffer 0, connect, sends of the same 65535-byte pieces, close); and what the send buffer
// of 0 costs against the system's default buffer.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "RavoPrinterDll.h"

namespace {

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A printer on loopback that accepts every connection and reads everything, until it is stopped.
class DrainingPrinter {
 public:
  DrainingPrinter() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in local = loopback(0);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    ::listen(listener_, 64);
    socklen_t size = sizeof local;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &size);
    port_ = ntohs(local.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~DrainingPrinter() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  // The library's end of the last accepted connection: its local port.
  int last_peer_port() const { return last_peer_port_; }

 private:
  void run() {
    std::vector<int> connections;
    std::vector<char> sink(1 << 20);
    while (!stop_) {
      std::vector<pollfd> watch{{listener_, POLLIN, 0}};
      for (int c : connections) watch.push_back({c, POLLIN, 0});
      if (::poll(watch.data(), watch.size(), 20) <= 0) continue;
      if (watch[0].revents & POLLIN) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int c = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
        if (c >= 0) {
          connections.push_back(c);
          last_peer_port_ = ntohs(peer.sin_port);
        }
      }
      for (std::size_t i = 1; i < watch.size(); ++i) {
        if (!(watch[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (::recv(watch[i].fd, sink.data(), sink.size(), 0) <= 0) {
          ::close(watch[i].fd);
          connections.erase(std::find(connections.begin(), connections.end(), watch[i].fd));
        }
      }
    }
    for (int c : connections) ::close(c);
  }

  int listener_;
  int port_ = 0;
  std::atomic<int> last_peer_port_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The descriptor of the library's connection, found by its local port.
int library_socket(int local_port) {
  for (int fd = 3; fd < 4096; ++fd) {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0 && local.sin_family == AF_INET &&
        ntohs(local.sin_port) == local_port)
      return fd;
  }
  return -1;
}

int own_connection(int port, bool no_send_buffer) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (no_send_buffer) {
    const int zero = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &zero, sizeof zero);
  }
  const sockaddr_in to = loopback(static_cast<std::uint16_t>(port));
  ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  return fd;
}

constexpr int loopback_address = 0x7F000001;
const char select_font[] = {0x1B, 0x4D, 0x01};  // ESC M 1, what NetselectFont(port, 1) sends

void BM_NetselectFont(benchmark::State& state) {
  DrainingPrinter printer;
  InitNetSev();
  const int port = ConnectNetPort(loopback_address, printer.port(), 2000);
  for (auto _ : state) benchmark::DoNotOptimize(NetselectFont(static_cast<unsigned short>(port), 1));
  CloseNetPor(port);
  CloseNetServ();
}
BENCHMARK(BM_NetselectFont);

// The same three bytes by send() on the library's own socket.
void BM_BareSendOnTheSameSocket(benchmark::State& state) {
  DrainingPrinter printer;
  InitNetSev();
  const int port = ConnectNetPort(loopback_address, printer.port(), 2000);
  while (printer.last_peer_port() == 0) std::this_thread::yield();
  const int fd = library_socket(printer.last_peer_port());
  if (fd < 0) state.SkipWithError("the library's socket was not found");
  for (auto _ : state) benchmark::DoNotOptimize(::send(fd, select_font, sizeof select_font, MSG_NOSIGNAL));
  CloseNetPor(port);
  CloseNetServ();
}
BENCHMARK(BM_BareSendOnTheSameSocket);

// Three bytes by send() on a connection with the system's send buffer (arg 0) or a buffer of 0 (arg 1).
void BM_BareSendByBuffer(benchmark::State& state) {
  DrainingPrinter printer;
  const int fd = own_connection(printer.port(), state.range(0) == 1);
  for (auto _ : state) benchmark::DoNotOptimize(::send(fd, select_font, sizeof select_font, MSG_NOSIGNAL));
  ::close(fd);
}
BENCHMARK(BM_BareSendByBuffer)->ArgName("sndbuf0")->Arg(0)->Arg(1);

constexpr std::size_t mebibyte = 1 << 20;

void BM_Netportwrite1MiB(benchmark::State& state) {
  DrainingPrinter printer;
  const std::vector<char> job(mebibyte, 'x');
  for (auto _ : state)
    benchmark::DoNotOptimize(Netportwrite(loopback_address, printer.port(), 2000, mebibyte, job.data()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mebibyte));
}
BENCHMARK(BM_Netportwrite1MiB)->UseRealTime();

// The one-shot's steps by hand: connect with a send buffer of 0 (arg 1) or the system's (arg 0), send
// the same 65535-byte pieces, close.
void BM_BarePieces1MiB(benchmark::State& state) {
  DrainingPrinter printer;
  const std::vector<char> job(mebibyte, 'x');
  for (auto _ : state) {
    const int fd = own_connection(printer.port(), state.range(0) == 1);
    for (std::size_t offset = 0; offset < mebibyte;) {
      const std::size_t piece = std::min<std::size_t>(mebibyte - offset, 65535);
      const ssize_t sent = ::send(fd, job.data() + offset, piece, MSG_NOSIGNAL);
      if (sent <= 0) break;
      offset += static_cast<std::size_t>(sent);
    }
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mebibyte));
}
BENCHMARK(BM_BarePieces1MiB)->ArgName("sndbuf0")->Arg(0)->Arg(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
