#pragma once
// A port registry: an ordered list of open ports whose ids are positions. Entry n has id n (from 1), id 0
// names the most recent entry, and removing an entry moves every later one down by one id.
//
// Every list is locked, so that opens, closes and transfers from several threads never corrupt it. Ids
// stay positions: another thread's close still renumbers the entries above it.
//
// The registry knows no transport: the id rule and the lifetime of what an entry holds are its
// parameters, and neither has a default.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace ravo::base {

// Serial and parallel ports read only the low 16 bits of an id, as unsigned: 65537 is entry 1.
struct LowSixteenBitIds {
  static std::int64_t position(int id) { return static_cast<std::uint16_t>(id); }
};

// USB, network and unified ids use the whole int; a negative id names nothing.
struct WholeIntIds {
  static std::int64_t position(int id) { return id; }
};

template <class Rule>
concept IdRule = requires(int id) {
  { Rule::position(id) } -> std::same_as<std::int64_t>;
};

// What keeps an entry's device or socket alive while a call uses it outside the lock: retain runs under
// the registry's lock when a call takes the entry, release when the call is done with it. A registry
// without these cannot be named, so no record can lose the protection of a close by a missing include.
template <class Lifetime, class Record>
concept EntryLifetime = requires(const Record& entry) {
  Lifetime::retain(entry);
  Lifetime::release(entry);
};

template <class Record, IdRule Ids, class Lifetime>
requires EntryLifetime<Lifetime, Record>
class Registry {
 public:
  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Returns the new entry's id, which is the new count. Throws std::bad_alloc when memory runs out.
  int append(const Record& record) {
    std::lock_guard lock(mutex_);
    entries_.push_back(record);
    return static_cast<int>(entries_.size());
  }

  int count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(entries_.size());
  }

  // A copy of the entry the id names, or none.
  std::optional<Record> find(int id) const {
    std::lock_guard lock(mutex_);
    const auto index = slot(id);
    if (!index) return std::nullopt;
    return entries_[*index];
  }

  // Calls use(entry) with a copy of the entry the id names and returns its result, or none_result when
  // the id names nothing. The lock is not held while use runs, so a slow transfer holds up no other port;
  // the entry is retained for that time, so a close from another thread cannot free what it holds.
  template <class Result, class Use>
  Result with_entry(int id, Result none_result, Use&& use) const {
    std::optional<Record> entry;
    {
      std::lock_guard lock(mutex_);
      const auto index = slot(id);
      if (!index) return none_result;
      entry = entries_[*index];
      Lifetime::retain(*entry);
    }
    struct Release {
      const Record& record;
      ~Release() { Lifetime::release(record); }
    } release{*entry};
    return use(*entry);
  }

  // Takes out the first entry for which match(entry) holds and hands it back: for a caller that holds
  // no id of its own entry, because other threads' closes may have moved it.
  template <class Match>
  std::optional<Record> remove_first(Match&& match) {
    std::lock_guard lock(mutex_);
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
      if (!match(*entry)) continue;
      Record removed = *entry;
      entries_.erase(entry);
      return removed;
    }
    return std::nullopt;
  }

  // Takes the entry out and hands it back; closing what it holds is the caller's business.
  std::optional<Record> remove(int id) {
    std::lock_guard lock(mutex_);
    const auto index = slot(id);
    if (!index) return std::nullopt;
    Record removed = entries_[*index];
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*index));
    return removed;
  }

 private:
  std::optional<std::size_t> slot(int id) const {
    const auto n = static_cast<std::int64_t>(entries_.size());
    const std::int64_t position = Ids::position(id);
    if (n == 0 || position < 0 || position > n) return std::nullopt;
    return static_cast<std::size_t>(position == 0 ? n - 1 : position - 1);
  }

  mutable std::mutex mutex_;
  std::vector<Record> entries_;
};

}  // namespace ravo::base
