#include "virtual_printer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "endpoints.h"
#include "interpreter.h"
#include "png_writer.h"

namespace ravo::vprinter {

namespace {
constexpr int poll_ms = 100;
constexpr std::size_t read_buffer = 64 * 1024;
}  // namespace

VirtualPrinter::VirtualPrinter(Options options) : options_(std::move(options)), identity_(options_.identity) {}

VirtualPrinter::~VirtualPrinter() { stop(); }

void VirtualPrinter::log(const std::string& line) {
  std::lock_guard lock(mutex_);
  if (options_.log) {
    options_.log(line);
  } else {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
}

void VirtualPrinter::stop() {
  stopping_ = true;
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

NetworkIdentity VirtualPrinter::identity() const {
  std::lock_guard lock(mutex_);
  return identity_;
}

std::vector<std::string> VirtualPrinter::pages() const {
  std::lock_guard lock(mutex_);
  return pages_;
}

std::vector<ListingEntry> VirtualPrinter::last_listing() const {
  std::lock_guard lock(mutex_);
  return last_listing_;
}

void VirtualPrinter::save_page(const Bitmap& page) {
  std::string path;
  {
    std::lock_guard lock(mutex_);
    char name[64];
    std::snprintf(name, sizeof name, "%s-%04d.png", options_.prefix.c_str(), ++page_number_);
    path = options_.out_dir + "/" + name;
  }
  const bool ok = write_png(path, page);
  {
    std::lock_guard lock(mutex_);
    if (ok) pages_.push_back(path);
    if (ok) unlisted_pages_.push_back(path);
  }
  log((ok ? "page: " : "page not written: ") + path + " (" + std::to_string(page.width) + "x" +
      std::to_string(page.height) + ")");
}

std::function<void(std::span<const std::uint8_t>)> VirtualPrinter::reply_to(const int& fd) {
  return [this, &fd](std::span<const std::uint8_t> bytes) {
    if (options_.faults.status_never || fd < 0) return;
    sleep_ms(options_.faults.status_delay_ms);
    write_all(fd, bytes.data(), bytes.size());
  };
}

void VirtualPrinter::write_listing_file(const std::vector<std::string>& job_pages,
                                        const std::vector<ListingEntry>& entries) {
  // Written beside and renamed over, so that a reader never sees half of it.
  const std::string partial = options_.listing_file + ".partial";
  {
    std::ofstream out(partial, std::ios::trunc);
    for (const auto& page : job_pages) out << "page: " << page << "\n";
    out << format_listing(entries);
  }
  std::error_code ec;
  std::filesystem::rename(partial, options_.listing_file, ec);
  if (ec) log("listing not written: " + options_.listing_file + ": " + ec.message());
}

void VirtualPrinter::finish_job(Interpreter& interpreter) {
  interpreter.end_job();
  ++jobs_;
  std::string listing;
  if (options_.print_listing) listing = format_listing(interpreter.listing());
  std::vector<std::string> job_pages;
  {
    std::lock_guard lock(mutex_);
    last_listing_ = interpreter.listing();
    job_pages.swap(unlisted_pages_);
  }
  if (!options_.listing_file.empty()) write_listing_file(job_pages, interpreter.listing());
  if (!listing.empty()) log("listing:\n" + listing);
  const auto& problems = interpreter.problems();
  if (!problems.empty()) {
    std::string text = "job: " + std::to_string(problems.size()) + " unknown or malformed command(s), skipped:";
    for (std::size_t i = 0; i < problems.size() && i < 10; ++i) text += "\n" + format_entry(problems[i]);
    log(text);
  }
  interpreter.start_job();
}

VirtualPrinter::End VirtualPrinter::serve(int fd, Interpreter& interpreter, std::uint64_t& received) {
  std::vector<std::uint8_t> buffer(read_buffer);
  bool stalled = false;
  while (!stopping_) {
    const ReadPlan plan = plan_read(options_.faults, received, stalled, buffer.size());
    if (plan.drop) return End::dropped;
    if (plan.pause_ms > 0) {
      for (int waited = 0; waited < plan.pause_ms && !stopping_; waited += 10)
        sleep_ms(std::min(10, plan.pause_ms - waited));
    }
    const Wait w = wait_readable(fd, poll_ms);
    if (w == Wait::timeout) {
      interpreter.poll();
      continue;
    }
    if (w == Wait::hangup) return End::hangup;
    if (w == Wait::failed) return End::closed;
    const long n = read_some(fd, buffer.data(), plan.max_bytes);
    if (n == -2) continue;
    if (n < 0) return End::hangup;  // a pty whose other side closed reads as an error
    if (n == 0) return End::closed;
    received += static_cast<std::uint64_t>(n);
    interpreter.feed(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
  }
  return End::stopped;
}

std::string VirtualPrinter::start_tcp(const std::string& address, int port) {
  const bool refuse = options_.faults.refuse;
  Opened o = open_tcp(address, port, !refuse,
                      options_.faults.slow_bytes_per_second > 0 || options_.faults.stall_ms > 0 ? 4096 : 0);
  if (o.fd < 0) return o.error;
  tcp_port_ = o.port;
  {
    std::lock_guard lock(mutex_);
    if (identity_.port == 0) identity_.port = static_cast<std::uint16_t>(o.port);  // discovery reports the real one
  }
  log("tcp: " + std::string(refuse ? "refusing on " : "listening on ") + address + ":" + std::to_string(o.port));
  if (refuse)
    threads_.emplace_back([this, fd = o.fd] { run_refusing(fd); });
  else
    threads_.emplace_back([this, fd = o.fd] { run_tcp(fd); });
  return "";
}

void VirtualPrinter::run_refusing(int holder) {
  while (!stopping_) sleep_ms(poll_ms);
  close_fd(holder);
}

void VirtualPrinter::run_tcp(int listener) {
  Fonts fonts(options_.fonts);
  int connection = -1;
  InterpreterOptions io;
  io.paper_width = options_.paper_width;
  io.settings = options_.printer;
  Interpreter interpreter(
      status_, fonts, io, [this](const Bitmap& p) { save_page(p); }, reply_to(connection));
  while (!stopping_) {
    connection = accept_connection(listener, poll_ms);
    if (connection < 0) continue;
    log("tcp: connection");
    std::uint64_t received = 0;
    const End end = serve(connection, interpreter, received);
    if (end == End::dropped) log("tcp: dropped after " + std::to_string(received) + " bytes");
    const int closing = connection;
    finish_job(interpreter);
    connection = -1;
    close_fd(closing);
    log("tcp: closed after " + std::to_string(received) + " bytes");
  }
  close_fd(listener);
}

std::string VirtualPrinter::start_pty(const std::string& tag, std::string& path) {
  Opened o = open_pty();
  if (o.fd < 0) return o.error;
  path = o.name;
  log(tag + ": " + o.name);
  threads_.emplace_back([this, fd = o.fd, tag] { run_pty(fd, tag); });
  return "";
}

void VirtualPrinter::run_pty(int master, std::string tag) {
  Fonts fonts(options_.fonts);
  int fd = master;
  InterpreterOptions io;
  io.paper_width = options_.paper_width;
  io.settings = options_.printer;
  Interpreter interpreter(
      status_, fonts, io, [this](const Bitmap& p) { save_page(p); }, reply_to(fd));
  std::uint64_t received = 0;
  while (!stopping_) {
    const End end = serve(master, interpreter, received);
    if (end == End::stopped) break;
    // Nobody holds the other side: the job is over. Wait for the next opener without spinning.
    if (received > 0) {
      finish_job(interpreter);
      log(tag + ": job of " + std::to_string(received) + " bytes ended");
      received = 0;
    }
    if (end == End::dropped) {
      // The line goes dead for the rest of this job: what the sender writes is lost until it closes. It is
      // read and thrown away, so a sender without a write time-out is not held up for ever.
      std::vector<std::uint8_t> sink(read_buffer);
      for (;;) {
        const Wait w = stopping_ ? Wait::failed : wait_readable(master, poll_ms);
        if (w == Wait::hangup || w == Wait::failed) break;
        if (w == Wait::readable && read_some(master, sink.data(), sink.size()) < 0) break;
      }
    }
    sleep_ms(20);
  }
  if (received > 0) finish_job(interpreter);
  close_fd(master);
}

std::string VirtualPrinter::start_udp(const std::string& address, int port) {
  Opened o = open_udp(address, port);
  if (o.fd < 0) return o.error;
  udp_port_ = o.port;
  log("udp: discovery on " + address + ":" + std::to_string(o.port));
  threads_.emplace_back([this, fd = o.fd] { run_udp(fd); });
  return "";
}

void VirtualPrinter::run_udp(int fd) {
  unsigned char buffer[512];
  while (!stopping_) {
    if (wait_readable(fd, poll_ms) != Wait::readable) continue;
    Peer peer;
    const long n = receive_datagram(fd, buffer, sizeof buffer, peer);
    if (n <= 0) continue;
    bool changed = false;
    std::vector<std::uint8_t> answer;
    {
      std::lock_guard lock(mutex_);
      answer = answer_datagram(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)), identity_, changed);
    }
    if (!answer.empty()) send_datagram(fd, answer.data(), answer.size(), peer);
    if (changed) log("udp: settings now " + format_identity(identity()));
  }
  close_fd(fd);
}

void VirtualPrinter::watch_state_file(const std::string& path) {
  threads_.emplace_back([this, path] { run_state_file(path); });
}

void VirtualPrinter::run_state_file(std::string path) {
  std::string last;
  while (!stopping_) {
    std::ifstream in(path);
    std::string text;
    if (in && std::getline(in, text) && text != last) {
      last = text;
      if (auto c = parse_conditions(text)) {
        status_.set(*c);
        log("state: " + conditions_text(*c));
      } else {
        log("state file: not a state: " + text);
      }
    }
    for (int i = 0; i < 4 && !stopping_; ++i) sleep_ms(50);
  }
}

}  // namespace ravo::vprinter
