#pragma once
// The virtual printer with its endpoints, each on its own thread: TCP connections (each on a thread of
// its own, so one client's job being drawn never holds up another's status answers), a pseudo-terminal
// serial port (and a second one standing in for a USB printer), the UDP discovery responder and the live
// view over HTTP. Usable in-process by tests as well as by the program.

#include <atomic>
#include <condition_variable>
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
#include "job_log.h"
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
  // When set, rewritten at the end of every job: the job's printed text as UTF-8, line by line.
  std::string text_file;
  FontFiles fonts;
  PrinterSettings printer;  // the model's start-up settings and each job's bounds
  Faults faults;
  // A TCP connection that sends nothing for this long is closed (0: never).
  int idle_timeout_s = 60;
  // An answer the client takes none of for this long drops its connection (a pty's answer is thrown away).
  int send_timeout_ms = 5000;
  // TCP connections served at once; more wait in the listen queue until one ends.
  int max_connections = 8;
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
  // The live view: a page showing the jobs as they come and controls for the printer's condition.
  std::string start_http(const std::string& address, int port);
  // Re-reads a state file every 200 ms (its text as for --state) while running.
  void watch_state_file(const std::string& path);

  // Ends every endpoint; every job still open comes out as a page.
  void stop();

  PrinterStatus& status() { return status_; }
  int tcp_port() const { return tcp_port_; }
  int udp_port() const { return udp_port_; }
  int http_port() const { return http_port_; }
  const JobLog& job_log() const { return job_log_; }
  NetworkIdentity identity() const;
  std::vector<std::string> pages() const;
  // The listing of the last job that ended on any endpoint.
  std::vector<ListingEntry> last_listing() const;
  std::uint64_t jobs() const { return jobs_.load(); }

 private:
  void log(const std::string& line);
  // An interpreter with its fonts and the connection it serves; kept for the next connection when one ends,
  // so clients one after another meet the same printer state.
  struct Lane;
  // connection: the TCP connection the lane is for (-1: none); give_back is told it again.
  std::unique_ptr<Lane> take_lane(int connection);
  void give_back(std::unique_ptr<Lane> lane, int connection);

  void run_tcp(int listener);
  void serve_connection(int fd);
  void run_refusing(int holder);
  void run_pty(int master, std::string tag);
  void run_udp(int fd);
  void run_http(int listener);
  void run_state_file(std::string path);
  // Reads one stream until it ends, drops, idles or the printer stops.
  enum class End { closed, dropped, stopped, hangup, idle, unread };
  End serve(int fd, Lane& lane, std::uint64_t& received, bool idle_closes);
  void finish_job(Lane& lane, std::uint64_t received);
  void write_listing_file(const std::vector<std::string>& job_pages, const std::vector<ListingEntry>& entries);
  void write_text_file(const std::string& text);
  void save_page(Lane& lane, const Bitmap& page);
  void reply(Lane& lane, std::span<const std::uint8_t> bytes);

  Options options_;
  PrinterStatus status_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> jobs_{0};
  int tcp_port_ = 0;
  int udp_port_ = 0;
  int http_port_ = 0;
  JobLog job_log_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Lane>> idle_lanes_;
  std::vector<int> busy_connections_;  // the TCP connections whose lanes are out
  std::condition_variable lane_returned_;
  std::vector<std::thread> threads_;
  std::vector<std::string> pages_;
  std::vector<ListingEntry> last_listing_;
  NetworkIdentity identity_;
  int page_number_ = 0;
};

}  // namespace ravo::vprinter
