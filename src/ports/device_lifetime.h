#pragma once
// How a registered device outlives a close that another thread makes while it is in use: a call that uses
// an entry retains its device (Registry::with_entry does this), and the close of a registered device
// stops the transfers under way and waits until no call uses it before the system closes it. So a
// transfer never continues on whatever device next gets the same system handle.

#include <atomic>

#include "network/net_entry.h"
#include "platform/platform.h"
#include "ports/records.h"

namespace ravo::ports {

// The use counts, kept here so that every command's retain and release are inlined into its writer:
// a device's count is an atomic in a slot found by comparing handles. Slots stay until unload and are
// emptied only by the device's close, so a retain and a release take no lock.
namespace use_counts {

struct UseSlot {
  std::atomic<platform::Handle> device{nullptr};  // none: an empty slot
  std::atomic<int> calls{0};
  std::atomic<bool> closing{false};  // a close waits for the count to reach zero
};

// The first block is enough for any usual number of devices in use at once and takes no allocation.
struct SlotBlock {
  static constexpr int size = 32;
  UseSlot slots[size];
  std::atomic<SlotBlock*> next{nullptr};
};

extern constinit SlotBlock first_block;

inline UseSlot* find_slot(platform::Handle device) {
  for (SlotBlock* block = &first_block; block != nullptr; block = block->next.load(std::memory_order_acquire)) {
    for (UseSlot& slot : block->slots) {
      if (slot.device.load(std::memory_order_acquire) == device) return &slot;
    }
  }
  return nullptr;
}

// A device's first use: an empty slot, or one of a new block. Throws std::bad_alloc when a new block
// cannot be had, before anything is counted.
UseSlot& claim_slot(platform::Handle device);
// The last release of a device that a close waits for.
void wake_closer();

}  // namespace use_counts

inline void retain_device(platform::Handle device) {
  if (device == nullptr) return;
  use_counts::UseSlot* slot = use_counts::find_slot(device);
  if (slot == nullptr) slot = &use_counts::claim_slot(device);
  slot->calls.fetch_add(1);
}

inline void release_device(platform::Handle device) {
  if (device == nullptr) return;
  use_counts::UseSlot* slot = use_counts::find_slot(device);
  if (slot == nullptr) return;
  // The count drops before the close flag is read, and a close sets the flag before it reads the count:
  // of the two, at least one sees the other, so a close never waits for a wake-up that nobody sends.
  if (slot->calls.fetch_sub(1) == 1 && slot->closing.load()) use_counts::wake_closer();
}

// Ends the transfers that use the device, waits for their calls to let go, then closes it: true when the
// system closed it. The device must already be out of its registry, so that no new call can find it.
bool close_device(platform::Handle device);

// The lifetimes of the registered records, the hooks of their registries: a call that takes an entry
// retains the device it holds until the call is done.
struct LocalPortUse {
  static void retain(const SerialRecord& entry) { retain_device(entry.device); }
  static void release(const SerialRecord& entry) { release_device(entry.device); }
  static void retain(const ParallelRecord& entry) { retain_device(entry.device); }
  static void release(const ParallelRecord& entry) { release_device(entry.device); }
};

struct UsbPortUse {
  static void retain(const UsbRecord& entry) { retain_device(entry.device); }
  static void release(const UsbRecord& entry) { release_device(entry.device); }
};

// A NET entry's socket has the lifetime of a network connection; every other kind holds a device.
struct UnifiedEntryUse {
  static platform::Handle device_of(const UnifiedRecord& entry) {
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
  static void retain(const UnifiedRecord& entry) {
    if (entry.kind == NET) return network::NetEntryUse::retain(entry.net);
    retain_device(device_of(entry));
  }
  static void release(const UnifiedRecord& entry) {
    if (entry.kind == NET) return network::NetEntryUse::release(entry.net);
    release_device(device_of(entry));
  }
};

}  // namespace ravo::ports
