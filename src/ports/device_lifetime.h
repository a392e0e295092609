#pragma once
// How a registered device outlives a close that another thread makes while it is in use: a call that uses
// an entry retains its device (Registry::with_entry does this), and the close of a registered device
// stops the transfers under way and waits until no call uses it before the system closes it. So a
// transfer never continues on whatever device next gets the same system handle.

#include "platform/platform.h"
#include "ports/records.h"

namespace ravo::ports {

void retain_device(platform::Handle device);
void release_device(platform::Handle device);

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
  static void retain(const UnifiedRecord& entry);
  static void release(const UnifiedRecord& entry);
};

}  // namespace ravo::ports
