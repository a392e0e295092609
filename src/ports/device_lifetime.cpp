#include "ports/device_lifetime.h"

#include "network/net_entry.h"

namespace ravo::ports {

void retain_device(platform::Handle) {}
void release_device(platform::Handle) {}

bool close_device(platform::Handle device) { return platform::close(device); }

namespace {

platform::Handle device_of(const fs_type& entry) {
  switch (entry.kind) {
    case USB: return entry.usb.deviceHandle;
    case COM: return entry.com.portHandle;
    case LPT: return entry.lpt.portHandle;
    default: return nullptr;
  }
}

}  // namespace

void retain_entry(const fs_type& entry) {
  if (entry.kind == NET) return retain_entry(entry.net);
  if (platform::Handle device = device_of(entry)) retain_device(device);
}

void release_entry(const fs_type& entry) {
  if (entry.kind == NET) return release_entry(entry.net);
  if (platform::Handle device = device_of(entry)) release_device(device);
}

}  // namespace ravo::ports
