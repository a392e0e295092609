#pragma once
// The printer's condition and the bytes it answers status requests with. Shared by every endpoint and
// changeable while the printer runs, so it is kept in one atomic word.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ravo::vprinter {

enum Condition : std::uint32_t {
  cover_open = 1u << 0,
  paper_near_end = 1u << 1,
  paper_out = 1u << 2,
  drawer_open = 1u << 3,
  error = 1u << 4,  // a recoverable error (the cutter), cleared by DLE ENQ 1 or 2
};

class PrinterStatus {
 public:
  std::uint32_t conditions() const { return conditions_.load(); }
  void set(std::uint32_t conditions) {
    conditions_.store(conditions);
    ++version_;
  }
  void clear(std::uint32_t conditions) {
    conditions_.fetch_and(~conditions);
    ++version_;
  }
  // Changes with every set or clear: automatic status back answers when it moves.
  std::uint32_t version() const { return version_.load(); }

 private:
  std::atomic<std::uint32_t> conditions_{0};
  std::atomic<std::uint32_t> version_{0};
};

// "online", "cover-open", "paper-near-end", "paper-out", "drawer-open", "error", joined by commas.
std::optional<std::uint32_t> parse_conditions(const std::string& text);
std::string conditions_text(std::uint32_t conditions);

// DLE EOT n: one byte for n = 1 to 4, nothing otherwise.
std::vector<std::uint8_t> realtime_status(std::uint32_t conditions, int n);
// GS r n: one byte for n = 1, 2, 49, 50.
std::vector<std::uint8_t> transmit_status(std::uint32_t conditions, int n);
// GS a: the four bytes of automatic status back.
std::vector<std::uint8_t> automatic_status(std::uint32_t conditions);
// GS I n: the printer's identification.
std::vector<std::uint8_t> printer_id(int n);

}  // namespace ravo::vprinter
