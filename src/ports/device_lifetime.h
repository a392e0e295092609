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

// The hooks Registry::with_entry calls, one per record that holds a device.
inline void retain_entry(const com_fs_type& entry) { retain_device(entry.portHandle); }
inline void release_entry(const com_fs_type& entry) { release_device(entry.portHandle); }
inline void retain_entry(const Lpt_fs_type& entry) { retain_device(entry.portHandle); }
inline void release_entry(const Lpt_fs_type& entry) { release_device(entry.portHandle); }
inline void retain_entry(const usb_fs_type& entry) { retain_device(entry.deviceHandle); }
inline void release_entry(const usb_fs_type& entry) { release_device(entry.deviceHandle); }
void retain_entry(const fs_type& entry);
void release_entry(const fs_type& entry);

}  // namespace ravo::ports
