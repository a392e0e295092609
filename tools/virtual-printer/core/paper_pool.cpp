/*
 * Keeps at most two byte buffers in a process-wide list, with one mutex guarding each access.
 * Buffers are moved in and out, so each belongs either to the pool or to a caller.
 */
#include "paper_pool.h"

#include <mutex>

namespace ravo::vprinter {

namespace {

constexpr std::size_t kept_buffers = 2;

std::mutex mutex;
std::vector<std::vector<std::uint8_t>>& pool() {
  static std::vector<std::vector<std::uint8_t>> kept;
  return kept;
}

}  // namespace

std::vector<std::uint8_t> take_paper(std::size_t bytes) {
  std::lock_guard lock(mutex);
  auto& kept = pool();
  for (auto it = kept.begin(); it != kept.end(); ++it)
    if (it->capacity() >= bytes) {
      std::vector<std::uint8_t> dots = std::move(*it);
      kept.erase(it);
      dots.clear();
      return dots;
    }
  return {};
}

void give_paper(std::vector<std::uint8_t>&& dots, std::size_t most) {
  // A refused buffer is not moved from, so it stays with the caller.
  if (dots.capacity() == 0 || dots.capacity() > most) return;
  std::lock_guard lock(mutex);
  auto& kept = pool();
  if (kept.size() < kept_buffers) kept.push_back(std::move(dots));
}

}  // namespace ravo::vprinter
