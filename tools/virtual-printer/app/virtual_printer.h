#pragma once
// The virtual printer with its endpoints, each on its own thread: TCP connections one after another, a
// pseudo-terminal serial port (and a second one standing in for a USB printer), the UDP discovery
// responder. Usable in-process by tests as well as by the program.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "discovery.h"
#include "faults.h"
#include "fonts.h"
#include "listing.h"
#include "printer.h"
#include "status.h"

namespace ravo::vprinter {

class Interpreter;

struct Options {
  int paper_width = 576;
  std::string out_dir = ".";
  std::string prefix = "page";
  bool print_listing = false;
  // When set, rewritten at the end of every job: "page: PATH" for each page written since the previous
  // job ended, then the job's listing. Written after the pages, so a reader that sees it finds them.
  std::string listing_file;
  FontFiles fonts;
  PrinterSettings printer;  // the model's start-up settings and each job's bounds
  Faults faults;
  NetworkIdentity identity;
  std::function<void(const std::string&)> log;  // one line per event; standard output when empty
};

class VirtualPrinter {
 public:
  explicit VirtualPrinter(Options options);
  ~VirtualPrinter();
  VirtualPrinter(const VirtualPrinter&) = delete;
  VirtualPrinter& operator=(const VirtualPrinter&) = delete;

  // Each returns an error text, empty when the endpoint runs.
  std::string start_tcp(const std::string& address, int port);
  // The pty's slave path comes back in path; tag names it in the log ("pty", "usb-pty").
  std::string start_pty(const std::string& tag, std::string& path);
  std::string start_udp(const std::string& address, int port);
  // Re-reads a state file every 200 ms (its text as for --state) while running.
  void watch_state_file(const std::string& path);

  // Ends every endpoint; every job still open comes out as a page.
  void stop();

  PrinterStatus& status() { return status_; }
  int tcp_port() const { return tcp_port_; }
  int udp_port() const { return udp_port_; }
  NetworkIdentity identity() const;
  std::vector<std::string> pages() const;
  // The listing of the last job that ended on any endpoint.
  std::vector<ListingEntry> last_listing() const;
  std::uint64_t jobs() const { return jobs_.load(); }

 private:
  void log(const std::string& line);
  void run_tcp(int listener);
  void run_refusing(int holder);
  void run_pty(int master, std::string tag);
  void run_udp(int fd);
  void run_state_file(std::string path);
  // Reads one stream until it ends, drops or the printer stops; returns true when the peer hung up.
  enum class End { closed, dropped, stopped, hangup };
  End serve(int fd, Interpreter& interpreter, std::uint64_t& received);
  void finish_job(Interpreter& interpreter);
  void write_listing_file(const std::vector<std::string>& job_pages, const std::vector<ListingEntry>& entries);
  void save_page(const Bitmap& page);
  std::function<void(std::span<const std::uint8_t>)> reply_to(const int& fd);

  Options options_;
  PrinterStatus status_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> jobs_{0};
  int tcp_port_ = 0;
  int udp_port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::thread> threads_;
  std::vector<std::string> pages_;
  std::vector<std::string> unlisted_pages_;
  std::vector<ListingEntry> last_listing_;
  NetworkIdentity identity_;
  int page_number_ = 0;
};

}  // namespace ravo::vprinter
