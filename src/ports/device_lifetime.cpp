// Use counts of registered devices. A call that uses a device retains it for the call's length; the
// close, once the device is out of its registry, interrupts what is under way and waits for the count to
// reach zero before the system closes the device. Until then the descriptor or handle stays open, so it
// cannot be handed to another device while a late transfer still holds it.
//
// Every command pays for a retain and a release, so neither takes a lock: a device's count sits in a
// slot that is found by comparing handles, and slots are never freed, only emptied by the device's close.
// Locks are left to what is rare: a device's first use, and a close that has to wait.

#include "ports/device_lifetime.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "network/net_entry.h"
#include "platform/interrupt.h"

namespace ravo::ports {

namespace {

// The count of one device in use, or an empty slot (no device).
struct UseSlot {
  std::atomic<platform::Handle> device{nullptr};
  std::atomic<int> calls{0};
  std::atomic<bool> closing{false};  // a close waits for the count to reach zero
};

// Slots come in blocks that stay until unload, so that a call may read any slot without a lock. The
// first block is enough for any usual number of devices in use at once and takes no allocation.
struct SlotBlock {
  static constexpr int size = 32;
  UseSlot slots[size];
  std::atomic<SlotBlock*> next{nullptr};
};

constinit SlotBlock first_block;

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

UseSlot* find_slot(platform::Handle device) {
  for (SlotBlock* block = &first_block; block != nullptr; block = block->next.load(std::memory_order_acquire)) {
    for (UseSlot& slot : block->slots) {
      if (slot.device.load(std::memory_order_acquire) == device) return &slot;
    }
  }
  return nullptr;
}

// The slot of a device that has none yet: an empty one, or one of a new block. Throws std::bad_alloc
// when a new block cannot be had, before anything is counted.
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

// How often a close repeats the interrupt while it waits: a transfer may have started between the
// first interrupt and the moment the system could see it (Windows cancels only what is under way).
constexpr std::chrono::milliseconds interrupt_again{20};

}  // namespace

void retain_device(platform::Handle device) {
  if (device == nullptr) return;
  UseSlot* slot = find_slot(device);
  if (slot == nullptr) slot = &claim_slot(device);
  slot->calls.fetch_add(1);
}

void release_device(platform::Handle device) {
  if (device == nullptr) return;
  UseSlot* slot = find_slot(device);
  if (slot == nullptr) return;
  // The count drops before the close flag is read, and a close sets the flag before it reads the count:
  // of the two, at least one sees the other, so a close never waits for a wake-up that nobody sends.
  if (slot->calls.fetch_sub(1) == 1 && slot->closing.load()) {
    std::lock_guard lock(rare().wait);
    rare().released.notify_all();
  }
}

bool close_device(platform::Handle device) {
  if (device == nullptr) return false;
  platform::interrupt(device);
  if (UseSlot* slot = find_slot(device)) {
    RarePaths& paths = rare();
    slot->closing.store(true);
    {
      std::unique_lock lock(paths.wait);
      while (slot->calls.load() != 0) {
        if (paths.released.wait_for(lock, interrupt_again) == std::cv_status::timeout) {
          lock.unlock();
          platform::interrupt(device);
          lock.lock();
        }
      }
    }
    // Emptied while the device is still open, so that no other device can have its handle yet.
    std::lock_guard lock(paths.claim);
    slot->closing.store(false);
    slot->device.store(nullptr, std::memory_order_release);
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
