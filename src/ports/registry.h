#pragma once
// A port registry: an ordered list of open ports whose ids are positions. Entry n has id n (from 1), id 0
// names the most recent entry, and removing an entry moves every later one down by one id.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ravo::ports {

// Serial and parallel ports read only the low 16 bits of an id, as unsigned: 65537 is entry 1.
struct LowSixteenBitIds {
  static std::int64_t position(int id) { return static_cast<std::uint16_t>(id); }
};

// USB, network and unified ids use the whole int; a negative id names nothing.
struct WholeIntIds {
  static std::int64_t position(int id) { return id; }
};

template <class Record, class IdRule>
class Registry {
 public:
  // Returns the new entry's id, which is the new count. Throws std::bad_alloc when memory runs out.
  int append(const Record& record) {
    entries_.push_back(record);
    return count();
  }

  int count() const { return static_cast<int>(entries_.size()); }

  // nullptr when the id names no entry.
  Record* resolve(int id) {
    const auto index = slot(id);
    return index ? &entries_[*index] : nullptr;
  }

  // Takes the entry out and hands it back; closing what it holds is the caller's business.
  std::optional<Record> remove(int id) {
    const auto index = slot(id);
    if (!index) return std::nullopt;
    Record removed = entries_[*index];
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*index));
    return removed;
  }

 private:
  std::optional<std::size_t> slot(int id) const {
    const auto n = static_cast<std::int64_t>(entries_.size());
    const std::int64_t position = IdRule::position(id);
    if (n == 0 || position < 0 || position > n) return std::nullopt;
    return static_cast<std::size_t>(position == 0 ? n - 1 : position - 1);
  }

  std::vector<Record> entries_;
};

}  // namespace ravo::ports
