// ravo-virtual-printer: an ESC/POS receipt printer without paper. It listens like a printer, answers
// status requests, fails on purpose when asked, and writes what it prints as PNG pages.

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "virtual_printer.h"

namespace {

// Set by the signal handler and polled by the waiting loop in main.
std::atomic<bool> interrupted{false};
// Only sets the flag: joining threads or printing is not allowed inside a signal handler, so main
// does the stopping.
extern "C" void on_signal(int) { interrupted = true; }

}  // namespace

// Checks the options first, then opens the endpoints, waits for a signal or the time limit, and
// stops. Returns 2 for a value refused by the checks below, 1 when an endpoint cannot be started,
// 0 after a normal run.
int main(int argc, char** argv) {
  using namespace ravo::vprinter;
  CLI::App app{"ravo-virtual-printer: a virtual ESC/POS receipt printer that renders to PNG"};
  Options options;
  // -1 means not asked for. 0 is a real choice: the system picks a free port, and start_tcp puts
  // the number it got into the discovery identity.
  int tcp_port = -1, udp_port = -1, http_port = -1;
  bool pty = false, usb_pty = false;
  std::string bind = "127.0.0.1", state = "online", state_file, mac, ip, mask, gateway, pty_link, usb_link;
  int setting = 0;
  double run_seconds = 0;

  app.add_option("--tcp", tcp_port, "Listen for print jobs on this TCP port (9100 is the usual one)")
      ->expected(0, 1)
      ->default_str("9100");
  app.add_flag("--pty", pty, "Offer a pseudo-terminal as a serial port; its path is printed");
  app.add_option("--pty-link", pty_link, "Also make this symbolic link to the serial pty");
  app.add_flag("--usb-pty", usb_pty, "Offer a second pseudo-terminal standing in for a USB printer's device node");
  app.add_option("--usb-link", usb_link, "Also make this symbolic link to the USB pty");
  app.add_option("--udp", udp_port, "Answer network discovery on this UDP port")->expected(0, 1)->default_str("9000");
  app.add_option("--http", http_port, "Serve the live view (jobs as they come, status controls) on this port")
      ->check(CLI::Range(0, 65535));
  app.add_option("--bind", bind, "IPv4 address the TCP, UDP and HTTP endpoints bind to (0.0.0.0: every interface)")
      ->capture_default_str();
  app.add_option("--idle-timeout", options.idle_timeout_s,
                 "Close a TCP connection that sends nothing for this many seconds (0: never)")
      ->check(CLI::Range(0, 86400))
      ->capture_default_str();
  app.add_option("--width", options.paper_width, "Paper width in dots: 576 (80 mm) or 384 (58 mm)")
      ->check(CLI::IsMember({384, 576}))
      ->capture_default_str();
  app.add_option("--out", options.out_dir, "Directory for the PNG pages")->capture_default_str();
  app.add_option("--prefix", options.prefix, "File name prefix of the pages")->capture_default_str();
  app.add_flag("--listing", options.print_listing, "Print the listing of every command at the end of each job");
  app.add_option("--listing-file", options.listing_file,
                 "Rewrite this file at the end of each job: the job's pages, then its listing");
  app.add_option("--text-file", options.text_file,
                 "Rewrite this file at the end of each job: the text it printed, line by line, as UTF-8");
  app.add_option("--state", state,
                 "Printer condition: online, or a comma-separated list of cover-open, paper-near-end, paper-out, "
                 "drawer-open, error")
      ->capture_default_str();
  app.add_option("--state-file", state_file, "Re-read the condition from this file while running");
  app.add_option("--font", options.fonts.monospace, "Monospace font file for fonts A and B")->capture_default_str();
  app.add_option("--cjk-font", options.fonts.cjk, "Font file for double-byte characters")->capture_default_str();
  app.add_option("--fallback-font", options.fonts.fallback, "Font file for characters the other fonts lack")
      ->capture_default_str();
  app.add_option("--mac", mac, "MAC address reported to discovery (00-11-22-AA-BB-CC)");
  app.add_option("--ip", ip, "IPv4 address reported to discovery");
  app.add_option("--mask", mask, "Subnet mask reported to discovery");
  app.add_option("--gateway", gateway, "Gateway reported to discovery");
  app.add_option("--setting", setting, "Setting byte reported to discovery")->check(CLI::Range(0, 255));
  // A reference into options, so the fault switches land there directly. The parser keeps
  // references to all these variables and fills them at CLI11_PARSE.
  Faults& f = options.faults;
  app.add_flag("--refuse", f.refuse, "Hold the TCP port but refuse every connection");
  app.add_option("--drop-after", f.drop_after, "Close the connection after this many bytes");
  app.add_option("--stall", f.stall_ms, "Stop reading for this many milliseconds ...");
  app.add_option("--stall-after", f.stall_after, "... after this many bytes of the connection (default 0)");
  app.add_option("--slow", f.slow_bytes_per_second, "Read no faster than this many bytes a second");
  app.add_option("--status-delay", f.status_delay_ms, "Answer status requests this many milliseconds late");
  app.add_flag("--status-never", f.status_never, "Never answer status requests");
  std::string model = "generic";
  bool double_byte = false;
  double max_page_mm = 0;
  app.add_option("--model", model,
                 "Start-up settings of a kind of printer: generic, or cjk (starts in double-byte GB18030 mode)")
      ->check(CLI::IsMember({"generic", "cjk"}))
      ->capture_default_str();
  app.add_flag("--double-byte", double_byte, "Start in double-byte (GB18030) mode, as if FS & had been sent");
  app.add_option("--max-pages", options.printer.limits.max_pages,
                 "Pages one job may make; the rest of the job is read and listed, not drawn")
      ->check(CLI::Range(1, 100000))
      ->capture_default_str();
  app.add_option("--max-page-mm", max_page_mm, "Longest page in mm (default 5000); longer paper makes more pages")
      ->check(CLI::Range(10.0, 10000.0));
  app.add_option("--run-for", run_seconds, "Stop by itself after this many seconds (0: until Ctrl-C)");
  // Returns from main by itself on a bad option or after --help.
  CLI11_PARSE(app, argc, argv);

  StartupSettings& startup = options.printer.startup;
  // Either option switches the mode on and neither switches it off: generic with --double-byte
  // still starts in double-byte mode.
  if (model == "cjk") startup.double_byte = true;
  if (double_byte) startup.double_byte = true;
  // Millimetres to rows at 203 to the inch, rounded down: 100 mm gives 799. Without the option the
  // built-in limit stays.
  if (max_page_mm > 0) options.printer.limits.max_page_rows = static_cast<int>(max_page_mm * 203 / 25.4);
  // Without a number the option may leave -1 behind; the usual port is filled in before the check
  // below, which would otherwise see no endpoint.
  if (app.count("--tcp") && tcp_port < 0) tcp_port = 9100;
  if (app.count("--udp") && udp_port < 0) udp_port = 9000;
  // --http alone is not enough: it shows jobs but takes none in.
  if (tcp_port < 0 && udp_port < 0 && !pty && !usb_pty) {
    std::fprintf(stderr, "No endpoint chosen: give --tcp, --pty, --usb-pty or --udp (see --help).\n");
    return 2;
  }
  // Checked before anything is opened; applied once the printer exists.
  const auto conditions = parse_conditions(state);
  if (!conditions) {
    std::fprintf(stderr, "Not a printer state: %s\n", state.c_str());
    return 2;
  }
  NetworkIdentity& id = options.identity;
  // An address left out keeps the default of the identity.
  if (!mac.empty()) {
    auto m = parse_mac(mac);
    if (!m) return std::fprintf(stderr, "Not a MAC address: %s\n", mac.c_str()), 2;
    id.mac = *m;
  }
  // The tuples are copies but hold pointers, so writing through target reaches id.
  for (auto [text, target, name] : {std::tuple{&ip, &id.ip, "address"}, std::tuple{&mask, &id.mask, "mask"},
                                    std::tuple{&gateway, &id.gateway, "gateway"}}) {
    if (text->empty()) continue;
    auto a = parse_ipv4(*text);
    if (!a) return std::fprintf(stderr, "Not an IPv4 %s: %s\n", name, text->c_str()), 2;
    *target = *a;
  }
  // The range check on --setting makes this cast lossless.
  id.setting = static_cast<std::uint8_t>(setting);
  if (tcp_port >= 0) id.port = static_cast<std::uint16_t>(tcp_port);
  std::error_code ec;
  // A directory that is already there is no error. With ec given nothing is thrown; a page that
  // cannot be written is logged when it is saved.
  std::filesystem::create_directories(options.out_dir, ec);

  // Installed before the endpoints start, so a Ctrl-C during start-up still goes through the
  // clean-up below.
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  // Writing to a client that has gone would otherwise end the program; now the write just fails.
  std::signal(SIGPIPE, SIG_IGN);

  // The printer keeps its own copy, so options must be complete by now.
  VirtualPrinter printer(options);
  // Set before any endpoint opens, so that the very first client meets the chosen condition.
  printer.status().set(*conditions);
  // Stops the endpoints that did start and waits for their threads; the 1 it returns is main's
  // exit code.
  auto fail = [&](const std::string& error) {
    std::fprintf(stderr, "ravo-virtual-printer: %s\n", error.c_str());
    printer.stop();
    return 1;
  };
  // The start functions return an empty string for success, else the message to show.
  if (tcp_port >= 0)
    if (auto e = printer.start_tcp(bind, tcp_port); !e.empty()) return fail(e);
  if (udp_port >= 0)
    if (auto e = printer.start_udp(bind, udp_port); !e.empty()) return fail(e);
  if (http_port >= 0)
    if (auto e = printer.start_http(bind, http_port); !e.empty()) return fail(e);
  for (auto [wanted, tag, link] : {std::tuple{pty, "pty", &pty_link}, std::tuple{usb_pty, "usb-pty", &usb_link}}) {
    if (!wanted) continue;
    std::string path;
    if (auto e = printer.start_pty(tag, path); !e.empty()) return fail(e);
    if (!link->empty()) {
      // A link left from an earlier run would make create_symlink fail. The result of the removal
      // is not looked at: the next call overwrites ec.
      std::filesystem::remove(*link, ec);
      std::filesystem::create_symlink(path, *link, ec);
      if (ec) return fail("cannot link " + *link + ": " + ec.message());
    }
  }
  // From its first valid line on, the file replaces the condition given with --state.
  if (!state_file.empty()) printer.watch_state_file(state_file);
  // Printed only when every endpoint is open, so a script can wait for this line. Without the
  // flush it could sit in the buffer of a pipe.
  std::printf("ready\n");
  std::fflush(stdout);

  // The steady clock, so that setting the system time does not change the length of the run.
  const auto started = std::chrono::steady_clock::now();
  while (!interrupted) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (run_seconds > 0 && std::chrono::steady_clock::now() - started > std::chrono::duration<double>(run_seconds))
      break;
  }
  // Done before the stop, since the early exit below skips whatever comes after it.
  for (auto* link : {&pty_link, &usb_link})
    if (!link->empty()) std::filesystem::remove(*link, ec);
  // Every endpoint sees the stop within a fraction of a second; a job being drawn finishes its slice first.
  // Should that take longer than the grace, the program ends anyway: --run-for is a promise.
  std::atomic<bool> stopped{false};
  // stop joins every endpoint thread and has no time limit of its own, so it runs aside while main
  // watches the clock.
  std::thread stopper([&] {
    printer.stop();
    stopped = true;
  });
  const auto grace_end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!stopped && std::chrono::steady_clock::now() < grace_end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!stopped) {
    std::printf("stopped: a job still being drawn was abandoned\n");
    std::fflush(stdout);
    // Leaves without destructors: the printer's would wait for the same job, and destroying the
    // unjoined stopper would abort the program. Buffers are not flushed either, hence the fflush
    // above.
    std::_Exit(0);
  }
  // Must come before the return, because the thread uses printer and stopped, which live in this
  // function.
  stopper.join();
  std::printf("stopped: %zu page(s) written\n", printer.pages().size());
  return 0;
}
