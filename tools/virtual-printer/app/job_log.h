#pragma once
// The jobs the printer received lately, for the live view: each job's pages as they are written, its
// listing once it ended. Bounded: the oldest jobs are forgotten, a long listing is cut.

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ravo::vprinter {

struct PageRecord {
  std::string path;
  int width = 0;
  int height = 0;
};

struct JobRecord {
  std::uint64_t id = 0;
  std::string endpoint;  // "tcp", "pty", ...
  bool open = true;
  std::uint64_t bytes = 0;
  std::vector<PageRecord> pages;
  std::string listing;  // the job's listing, cut after max_listing_lines
  std::size_t problems = 0;
};

class JobLog {
 public:
  static constexpr std::size_t max_jobs = 20;
  static constexpr std::size_t max_pages = 200;
  static constexpr std::size_t max_listing_lines = 1000;

  std::uint64_t begin(const std::string& endpoint);
  void add_page(std::uint64_t job, PageRecord page);
  void finish(std::uint64_t job, std::uint64_t bytes, const std::string& listing, std::size_t problems);

  // Moves with every change, so a watcher knows when to look again.
  std::uint64_t version() const;
  std::vector<JobRecord> jobs() const;
  std::optional<PageRecord> page(std::uint64_t job, std::size_t index) const;

 private:
  JobRecord* find(std::uint64_t job);

  mutable std::mutex mutex_;
  std::deque<JobRecord> jobs_;
  std::uint64_t next_id_ = 1;
  std::uint64_t version_ = 0;
};

}  // namespace ravo::vprinter
