// USB printer ports: OpenUsb, OpenUsbByVidPid, ReadUsb, WriteUsb, CloseUsb. WriteUsb is the Usb family's
// writer; unlike the serial and parallel writers it discards nothing before writing.

#include "export_bodies.h"
#include "ports/device_lifetime.h"
#include "ports/registries.h"
#include "ports/usb_entry.h"
#include "ports/usb_open.h"

using namespace ravo;

int ravo::body::OpenUsb() { return ports::open_registered_usb(ports::open_usb_query(), 0, 0); }

int ravo::body::OpenUsbByVidPid(int vendorId, int productId) {
  // vid and pid are kept for the record only when they are in range; out of range the search refuses them.
  return ports::open_registered_usb(ports::by_ids_query(vendorId, productId), static_cast<std::uint16_t>(vendorId),
                                    static_cast<std::uint16_t>(productId));
}

int ravo::body::ReadUsb(int port, char* buffer, int length) {
  return ports::usb_ports.with_entry(port, 0,
                                     [&](const auto& entry) { return ports::read_usb_entry(entry, buffer, length); });
}

int ravo::body::WriteUsb(int port, char* data, int length) {
  return ports::usb_ports.with_entry(port, 0,
                                     [&](const auto& entry) { return ports::write_usb_entry(entry, data, length); });
}

// The entry is gone whatever the close reports.
int ravo::body::CloseUsb(int port) {
  const auto entry = ports::usb_ports.remove(port);
  return entry ? (ports::close_device(entry->device) ? 1 : 0) : 0;
}
