// The unified table's USB opens: uniOpenUsb, uniOpenUsbByVidPid, uniOpenUsbRead. Their entries are read
// and written through the same USB transfers as the Usb ports (ports/usb_entry.h).

#include "export_bodies.h"
#include "ports/usb_open.h"

using namespace ravo;

int ravo::body::uniOpenUsb() {
  return ports::open_unified_usb(ports::uni_open_usb_query(), platform::UsbAccess::read_write, 0, 0);
}

int ravo::body::uniOpenUsbByVidPid(int vendorId, int productId) {
  return ports::open_unified_usb(ports::by_ids_query(vendorId, productId), platform::UsbAccess::read_write,
                                 static_cast<std::uint16_t>(vendorId), static_cast<std::uint16_t>(productId));
}

// The first printer interface, whatever its vendor, for reading only: each read waits at most 500 ms.
int ravo::body::uniOpenUsbRead() {
  return ports::open_unified_usb(ports::uni_open_usb_read_query(), platform::UsbAccess::read_bounded, 0, 0);
}
