// Use counts of registered devices. A call that uses a device retains it for the call's length; the
// close, once the device is out of its registry, interrupts what is under way and waits for the count to
// reach zero before the system closes the device. Until then the descriptor or handle stays open, so it
// cannot be handed to another device while a late transfer still holds it.
//
// Every command pays for a retain and a release (inlined from the header), so neither takes a lock. Locks
// are left to what is rare: a device's first use, and a close that has to wait.

#include "ports/device_lifetime.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/interrupt.h"

namespace ravo::ports {

namespace use_counts {

constinit SlotBlock first_block;

namespace {

// What the rare paths share: the claim of a slot for a device's first use, and a close's wait. Built on
// first use, as a std::mutex may not be constant-initialised.
struct RarePaths {
  std::mutex claim;
  std::mutex wait;
  std::condition_variable released;
};

RarePaths& rare() {
  static RarePaths paths;
  return paths;
}

}  // namespace

UseSlot& claim_slot(platform::Handle device) {
  std::lock_guard lock(rare().claim);
  // Another call on the same device may have claimed it meanwhile.
  if (UseSlot* found = find_slot(device)) return *found;
  SlotBlock* last = &first_block;
  for (SlotBlock* block = &first_block; block != nullptr; block = block->next.load(std::memory_order_acquire)) {
    for (UseSlot& slot : block->slots) {
      if (slot.device.load(std::memory_order_relaxed) != nullptr) continue;
      slot.device.store(device, std::memory_order_release);
      return slot;
    }
    last = block;
  }
  auto* added = new SlotBlock;  // kept until unload, like the first block
  added->slots[0].device.store(device, std::memory_order_relaxed);
  last->next.store(added, std::memory_order_release);
  return added->slots[0];
}

void wake_closer() {
  std::lock_guard lock(rare().wait);
  rare().released.notify_all();
}

namespace {

// How often a close repeats the interrupt while it waits: a transfer may have started between the
// first interrupt and the moment the system could see it (Windows cancels only what is under way).
constexpr std::chrono::milliseconds interrupt_again{20};

// Waits until no call uses the device, interrupting it again now and then, and empties its slot.
void wait_until_unused(UseSlot& slot, platform::Handle device) {
  RarePaths& paths = rare();
  slot.closing.store(true);
  {
    std::unique_lock lock(paths.wait);
    while (slot.calls.load() != 0) {
      if (paths.released.wait_for(lock, interrupt_again) == std::cv_status::timeout) {
        lock.unlock();
        platform::interrupt(device);
        lock.lock();
      }
    }
  }
  // Emptied while the device is still open, so that no other device can have its handle yet.
  std::lock_guard lock(paths.claim);
  slot.closing.store(false);
  slot.device.store(nullptr, std::memory_order_release);
}

}  // namespace

}  // namespace use_counts

bool close_device(platform::Handle device) {
  if (device == nullptr) return false;
  platform::interrupt(device);
  if (use_counts::UseSlot* slot = use_counts::find_slot(device)) use_counts::wait_until_unused(*slot, device);
  return platform::close(device);
}

}  // namespace ravo::ports
