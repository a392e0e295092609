/*
 * Keeps the recent jobs in one deque behind one mutex and hands out copies, so a reader never
 * holds a pointer into the list. A job is opened with begin, gets its pages by the returned id and
 * is closed with finish. An id whose record has been pushed out is ignored. Changes move a shared
 * version number, which tells watchers to fetch again.
 */
#include "job_log.h"

#include <algorithm>

namespace ravo::vprinter {

namespace {

// With lines = 1, "a\nb\nc\n" becomes "a\n" and a note of 2 more lines. Text with no more than
// that many lines comes back whole.
std::string first_lines(const std::string& text, std::size_t lines) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < lines; ++n) {
    at = text.find('\n', at);
    if (at == std::string::npos) return text;
    ++at;
  }
  if (at >= text.size()) return text;
  const auto rest = static_cast<std::size_t>(std::count(text.begin() + static_cast<long>(at), text.end(), '\n'));
  return text.substr(0, at) + "... " + std::to_string(rest) + " more line(s) not shown\n";
}

}  // namespace

std::uint64_t JobLog::begin(const std::string& endpoint) {
  std::lock_guard lock(mutex_);
  JobRecord r;
  r.id = next_id_++;
  r.endpoint = endpoint;
  jobs_.push_back(std::move(r));
  while (jobs_.size() > max_jobs) jobs_.pop_front();
  ++version_;
  return jobs_.back().id;
}

// The caller must hold mutex_, and may use the pointer only while holding it: begin can drop the
// record.
JobRecord* JobLog::find(std::uint64_t job) {
  for (auto& r : jobs_)
    if (r.id == job) return &r;
  return nullptr;
}

void JobLog::add_page(std::uint64_t job, PageRecord page) {
  std::lock_guard lock(mutex_);
  JobRecord* r = find(job);
  if (r == nullptr || r->pages.size() >= max_pages) return;
  r->pages.push_back(std::move(page));
  ++version_;
}

void JobLog::finish(std::uint64_t job, std::uint64_t bytes, const std::string& listing, std::size_t problems) {
  // Cut before the lock is taken, so that a long listing holds up no one else.
  std::string cut = first_lines(listing, max_listing_lines);
  std::lock_guard lock(mutex_);
  JobRecord* r = find(job);
  if (r == nullptr) return;
  r->open = false;
  r->bytes = bytes;
  r->listing = std::move(cut);
  r->problems = problems;
  ++version_;
}

std::uint64_t JobLog::version() const {
  std::lock_guard lock(mutex_);
  return version_;
}

std::vector<JobRecord> JobLog::jobs() const {
  std::lock_guard lock(mutex_);
  return {jobs_.begin(), jobs_.end()};
}

std::optional<PageRecord> JobLog::page(std::uint64_t job, std::size_t index) const {
  std::lock_guard lock(mutex_);
  for (const auto& r : jobs_)
    if (r.id == job) return index < r.pages.size() ? std::optional(r.pages[index]) : std::nullopt;
  return std::nullopt;
}

}  // namespace ravo::vprinter
