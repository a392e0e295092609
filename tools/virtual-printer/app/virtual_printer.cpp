#include "virtual_printer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "connection_threads.h"
#include "endpoints.h"
#include "interpreter.h"
#include "live_view.h"
#include "png_writer.h"

namespace ravo::vprinter {

namespace {
constexpr int poll_ms = 100;
constexpr std::size_t read_buffer = 64 * 1024;
constexpr long feed_slice = 256;
constexpr int answer_buffer = 16 * 1024;
constexpr std::size_t max_http_connections = 16;
}  // namespace

VirtualPrinter::VirtualPrinter(Options options) : options_(std::move(options)), identity_(options_.identity) {}

VirtualPrinter::~VirtualPrinter() {
  stop();
  idle_lanes_.clear();
}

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

struct VirtualPrinter::Lane {
  Lane(VirtualPrinter& owner, const Options& options)
      : fonts(options.fonts),
        interpreter(
            owner.status_, fonts, interpreter_options(options),
            [this, &owner](const Bitmap& p) { owner.save_page(*this, p); },
            [this, &owner](std::span<const std::uint8_t> b) { owner.reply(*this, b); }) {}
  static InterpreterOptions interpreter_options(const Options& options) {
    InterpreterOptions io;
    io.paper_width = options.paper_width;
    io.settings = options.printer;
    return io;
  }

  Fonts fonts;
  int fd = -1;
  bool drop_unread = false;        // TCP: a client who leaves its answers unread is dropped
  bool unread = false;             // an answer could not be sent in time
  std::string endpoint;            // names the jobs in the log
  std::uint64_t job = 0;           // the job log's record, from the job's first byte (0: none yet)
  std::vector<std::string> pages;  // written since the job began
  Interpreter interpreter;
};

std::unique_ptr<VirtualPrinter::Lane> VirtualPrinter::take_lane(int connection) {
  std::unique_lock lock(mutex_);
  // A client who comes right after another one closed meets the printer that one left, even when its
  // thread has not finished the job yet: a connection whose peer has closed hands its lane back soon (a
  // heavy job still being drawn for a peer that left is not waited for longer than half a second).
  const auto closing = [this] { return std::any_of(busy_connections_.begin(), busy_connections_.end(), peer_closed); };
  lane_returned_.wait_for(lock, std::chrono::milliseconds(500),
                          [&] { return !idle_lanes_.empty() || stopping_ || !closing(); });
  if (connection >= 0) busy_connections_.push_back(connection);
  if (!idle_lanes_.empty()) {
    auto lane = std::move(idle_lanes_.back());
    idle_lanes_.pop_back();
    return lane;
  }
  lock.unlock();
  return std::make_unique<Lane>(*this, options_);
}

void VirtualPrinter::give_back(std::unique_ptr<Lane> lane, int connection) {
  {
    std::lock_guard lock(mutex_);
    std::erase(busy_connections_, connection);
    idle_lanes_.push_back(std::move(lane));
  }
  lane_returned_.notify_all();
}

void VirtualPrinter::save_page(Lane& lane, const Bitmap& page) {
  std::string path;
  {
    std::lock_guard lock(mutex_);
    char name[64];
    std::snprintf(name, sizeof name, "%s-%04d.png", options_.prefix.c_str(), ++page_number_);
    path = options_.out_dir + "/" + name;
  }
  const bool ok = write_png(path, page);
  if (ok) {
    lane.pages.push_back(path);
    job_log_.add_page(lane.job, {path, page.width, page.height});
    std::lock_guard lock(mutex_);
    pages_.push_back(path);
  }
  log((ok ? "page: " : "page not written: ") + path + " (" + std::to_string(page.width) + "x" +
      std::to_string(page.height) + ")");
}

void VirtualPrinter::reply(Lane& lane, std::span<const std::uint8_t> bytes) {
  if (options_.faults.status_never || lane.fd < 0 || lane.unread) return;
  sleep_ms(options_.faults.status_delay_ms);
  // A client who sends requests and never reads the answers must not hold this thread in send() for ever.
  if (!write_all_within(lane.fd, bytes.data(), bytes.size(), options_.send_timeout_ms, stopping_)) lane.unread = true;
}

void VirtualPrinter::write_listing_file(const std::vector<std::string>& job_pages,
                                        const std::vector<ListingEntry>& entries) {
  // Written beside and renamed over, so that a reader never sees half of it. Jobs ending at once each write
  // their own partial file.
  static std::atomic<unsigned> counter{0};
  const std::string partial = options_.listing_file + ".partial" + std::to_string(++counter);
  {
    std::ofstream out(partial, std::ios::trunc);
    for (const auto& page : job_pages) out << "page: " << page << "\n";
    out << format_listing(entries);
  }
  std::error_code ec;
  std::filesystem::rename(partial, options_.listing_file, ec);
  if (ec) log("listing not written: " + options_.listing_file + ": " + ec.message());
}

void VirtualPrinter::write_text_file(const std::string& text) {
  const std::string partial = options_.text_file + ".partial";
  {
    std::ofstream out(partial, std::ios::trunc | std::ios::binary);
    out << text;
  }
  std::error_code ec;
  std::filesystem::rename(partial, options_.text_file, ec);
  if (ec) log("text not written: " + options_.text_file + ": " + ec.message());
}

void VirtualPrinter::finish_job(Lane& lane, std::uint64_t received) {
  Interpreter& interpreter = lane.interpreter;
  interpreter.end_job();
  ++jobs_;
  const auto& entries = interpreter.listing();
  std::string listing;
  if (options_.print_listing) listing = format_listing(entries);
  {
    std::lock_guard lock(mutex_);
    last_listing_ = entries;
  }
  if (!options_.text_file.empty()) write_text_file(interpreter.printed_text());
  if (!options_.listing_file.empty()) write_listing_file(lane.pages, entries);
  {
    // The view shows the head of a long listing only.
    const std::size_t shown = std::min(entries.size(), JobLog::max_listing_lines);
    std::string head = format_listing({entries.begin(), entries.begin() + static_cast<long>(shown)});
    if (shown < entries.size()) head += "... " + std::to_string(entries.size() - shown) + " more command(s)\n";
    job_log_.finish(lane.job, received, head, interpreter.problems().size());
  }
  lane.pages.clear();
  lane.job = 0;
  if (!listing.empty()) log("listing:\n" + listing);
  const auto& problems = interpreter.problems();
  if (!problems.empty()) {
    std::string text = "job: " + std::to_string(problems.size()) + " unknown or malformed command(s), skipped:";
    for (std::size_t i = 0; i < problems.size() && i < 10; ++i) text += "\n" + format_entry(problems[i]);
    log(text);
  }
  interpreter.start_job();
}

VirtualPrinter::End VirtualPrinter::serve(int fd, Lane& lane, std::uint64_t& received, bool idle_closes) {
  std::vector<std::uint8_t> buffer(read_buffer);
  bool stalled = false;
  const auto idle_limit = std::chrono::seconds(options_.idle_timeout_s);
  auto last_read = std::chrono::steady_clock::now();
  while (!stopping_) {
    const ReadPlan plan = plan_read(options_.faults, received, stalled, buffer.size());
    if (plan.drop) return End::dropped;
    if (plan.pause_ms > 0) {
      for (int waited = 0; waited < plan.pause_ms && !stopping_; waited += 10)
        sleep_ms(std::min(10, plan.pause_ms - waited));
      last_read = std::chrono::steady_clock::now();  // a pause of our own is not the client's silence
    }
    const Wait w = wait_readable(fd, poll_ms);
    if (w == Wait::timeout) {
      lane.interpreter.poll();
      if (lane.unread && lane.drop_unread) return End::unread;
      if (idle_closes && options_.idle_timeout_s > 0 && std::chrono::steady_clock::now() - last_read >= idle_limit)
        return End::idle;
      continue;
    }
    if (w == Wait::hangup) return End::hangup;
    if (w == Wait::failed) return End::closed;
    const long n = read_some(fd, buffer.data(), plan.max_bytes);
    if (n == -2) continue;
    if (n < 0) return End::hangup;  // a pty whose other side closed reads as an error
    if (n == 0) return End::closed;
    received += static_cast<std::uint64_t>(n);
    if (lane.job == 0) lane.job = job_log_.begin(lane.endpoint);
    last_read = std::chrono::steady_clock::now();
    // In slices, so that a stop is seen between them even while a heavy job is drawn.
    for (long at = 0; at < n && !stopping_; at += feed_slice) {
      const auto size = static_cast<std::size_t>(std::min<long>(feed_slice, n - at));
      lane.interpreter.feed(std::span<const std::uint8_t>(buffer.data() + at, size));
      if (lane.unread && lane.drop_unread) return End::unread;
    }
    if (lane.unread && !lane.drop_unread) {
      log("answer not taken within " + std::to_string(options_.send_timeout_ms) + " ms: thrown away");
      lane.unread = false;
    }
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
  ConnectionThreads connections;
  bool full = false;
  while (!stopping_) {
    if (connections.running() >= static_cast<std::size_t>(std::max(1, options_.max_connections))) {
      // The next client waits in the listen queue: it is served as soon as one of these ends.
      if (!full) log("tcp: " + std::to_string(connections.running()) + " connections open, the next one waits");
      full = true;
      sleep_ms(10);
      continue;
    }
    full = false;
    const int connection = accept_connection(listener, poll_ms);
    if (connection < 0) continue;
    connections.start([this, connection] { serve_connection(connection); });
  }
  connections.join_all();
  close_fd(listener);
}

void VirtualPrinter::serve_connection(int fd) {
  limit_send_buffer(fd, answer_buffer);
  std::unique_ptr<Lane> lane = take_lane(fd);
  lane->fd = fd;
  lane->drop_unread = true;
  lane->unread = false;
  lane->endpoint = "tcp";
  log("tcp: connection");
  std::uint64_t received = 0;
  const End end = serve(fd, *lane, received, true);
  if (end == End::dropped) log("tcp: dropped after " + std::to_string(received) + " bytes");
  if (end == End::unread)
    log("tcp: dropped: answers not taken within " + std::to_string(options_.send_timeout_ms) + " ms");
  if (end == End::idle) log("tcp: nothing sent for " + std::to_string(options_.idle_timeout_s) + " s: closed");
  finish_job(*lane, received);
  lane->fd = -1;
  give_back(std::move(lane), fd);  // before the close, so that the number is not someone else's by then
  close_fd(fd);
  log("tcp: closed after " + std::to_string(received) + " bytes");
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
  Lane lane(*this, options_);
  lane.fd = master;
  lane.endpoint = tag;
  std::uint64_t received = 0;
  while (!stopping_) {
    const End end = serve(master, lane, received, false);
    if (end == End::stopped) break;
    // Nobody holds the other side: the job is over. Wait for the next opener without spinning.
    if (received > 0) {
      finish_job(lane, received);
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
  if (received > 0) finish_job(lane, received);
  lane.fd = -1;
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

std::string VirtualPrinter::start_http(const std::string& address, int port) {
  Opened o = open_tcp(address, port, true, 0);
  if (o.fd < 0) return o.error.starts_with("TCP port") ? "HTTP" + o.error.substr(3) : o.error;
  http_port_ = o.port;
  log("http: live view on http://" + address + ":" + std::to_string(o.port) + "/");
  threads_.emplace_back([this, fd = o.fd] { run_http(fd); });
  return "";
}

void VirtualPrinter::run_http(int listener) {
  LiveView view(job_log_, status_, stopping_, options_.send_timeout_ms);
  view.on_change = [this](const std::string& conditions) { log("state: " + conditions + " (from the live view)"); };
  ConnectionThreads connections;
  while (!stopping_) {
    const int fd = accept_connection(listener, poll_ms);
    if (fd < 0) continue;
    if (connections.running() >= max_http_connections) {
      // Busy: said at once rather than left waiting.
      send_response(fd, error_response(503), false, 1000, stopping_);
      close_fd(fd);
      continue;
    }
    connections.start([&view, fd] {
      view.serve(fd);
      close_fd(fd);
    });
  }
  connections.join_all();
  close_fd(listener);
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
