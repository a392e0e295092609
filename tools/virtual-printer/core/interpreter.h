#pragma once
// Parser and printer joined: what an endpoint feeds bytes into. One per stream (connection).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "listing.h"
#include "parser.h"
#include "printer.h"

namespace ravo::vprinter {

struct InterpreterOptions {
  int paper_width = 576;
  bool keep_listing = true;
  std::size_t max_listing = 1 << 18;  // entries kept (about 100 bytes each); the count goes on
  PrinterSettings settings;           // the model's start-up settings and the job's bounds
};

class Interpreter {
 public:
  Interpreter(PrinterStatus& status, Fonts& fonts, const InterpreterOptions& options, Printer::PageSink pages,
              Printer::ReplySink replies);

  void feed(std::span<const std::uint8_t> bytes);
  void end_job();
  // Forgets the last job's listing and problems (the printer's state stays, as a printer's does).
  void start_job();
  // Nothing arrived for a while: automatic status back still answers a changed condition.
  void poll() { printer_.poll_status(); }

  Printer& printer() { return printer_; }
  const std::vector<ListingEntry>& listing() const { return listing_; }
  // Unknown, malformed, truncated and oversized commands, always kept.
  const std::vector<ListingEntry>& problems() const { return problems_; }
  std::uint64_t commands() const { return commands_; }
  // The job's printed text as UTF-8, line by line.
  std::string printed_text() { return printer_.printed_text().job_text(); }

 private:
  void on_command(const Command& c);

  InterpreterOptions options_;
  Printer printer_;
  Parser parser_;
  std::vector<ListingEntry> listing_;
  std::vector<ListingEntry> problems_;
  std::uint64_t commands_ = 0;
  bool listed_ = false;  // the command being applied has its entry at the end of the listing
};

}  // namespace ravo::vprinter
