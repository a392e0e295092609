// Use counts of registered devices. A call that uses a device retains it for the call's length; the
// close, once the device is out of its registry, interrupts what is under way and waits for the count to
// reach zero before the system closes the device. Until then the descriptor or handle stays open, so it
// cannot be handed to another device while a late transfer still holds it.

#include "ports/device_lifetime.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "network/net_entry.h"
#include "platform/interrupt.h"

namespace ravo::ports {

namespace {

struct Users {
  platform::Handle device;
  int count;
};

// Only devices in use have an entry; they are few, so a flat list beats a hash map and, once it has
// grown to the most devices ever used at once, takes no memory per call.
struct UseCounts {
  std::mutex mutex;
  std::condition_variable released;
  std::vector<Users> users;

  std::vector<Users>::iterator find(platform::Handle device) {
    return std::find_if(users.begin(), users.end(), [&](const Users& u) { return u.device == device; });
  }
  bool in_use(platform::Handle device) { return find(device) != users.end(); }
};

UseCounts& use_counts() {
  static UseCounts counts;  // built on first use, so that no order of static construction matters
  return counts;
}

// How often a close repeats the interrupt while it waits: a transfer may have started between the
// first interrupt and the moment the system could see it (Windows cancels only what is under way).
constexpr std::chrono::milliseconds interrupt_again{20};

}  // namespace

void retain_device(platform::Handle device) {
  if (device == nullptr) return;
  UseCounts& counts = use_counts();
  std::lock_guard lock(counts.mutex);
  const auto found = counts.find(device);
  if (found != counts.users.end()) {
    ++found->count;
  } else {
    counts.users.push_back(Users{device, 1});  // may throw std::bad_alloc, before anything is counted
  }
}

void release_device(platform::Handle device) {
  if (device == nullptr) return;
  UseCounts& counts = use_counts();
  bool last = false;
  {
    std::lock_guard lock(counts.mutex);
    const auto found = counts.find(device);
    if (found == counts.users.end()) return;
    if (--found->count == 0) {
      *found = counts.users.back();
      counts.users.pop_back();
      last = true;
    }
  }
  if (last) counts.released.notify_all();
}

bool close_device(platform::Handle device) {
  if (device == nullptr) return false;
  UseCounts& counts = use_counts();
  platform::interrupt(device);
  {
    std::unique_lock lock(counts.mutex);
    while (counts.in_use(device)) {
      if (counts.released.wait_for(lock, interrupt_again) == std::cv_status::timeout) {
        lock.unlock();
        platform::interrupt(device);
        lock.lock();
      }
    }
  }
  return platform::close(device);
}

namespace {

platform::Handle device_of(const UnifiedRecord& entry) {
  switch (entry.kind) {
    case USB:
      return entry.usb.device;
    case COM:
      return entry.com.device;
    case LPT:
      return entry.lpt.device;
    default:
      return nullptr;  // a NET entry holds a socket, not a device
  }
}

}  // namespace

void UnifiedEntryUse::retain(const UnifiedRecord& entry) {
  if (entry.kind == NET) return network::NetEntryUse::retain(entry.net);
  retain_device(device_of(entry));
}

void UnifiedEntryUse::release(const UnifiedRecord& entry) {
  if (entry.kind == NET) return network::NetEntryUse::release(entry.net);
  release_device(device_of(entry));
}

}  // namespace ravo::ports
