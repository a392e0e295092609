#pragma once
// The transfers of an open USB printer, shared by the Usb port functions and the USB entries of the
// unified table: one transfer each, nothing discarded before a write.

#include "ports/records.h"

namespace ravo::ports {

// Bytes written, or 0 (failed transfer, bad buffer, or an entry opened for reading only).
int write_usb_entry(const UsbRecord& entry, const char* data, int length);
// Bytes read, or 0. On an entry opened for reading only the read waits at most 500 ms.
int read_usb_entry(const UsbRecord& entry, char* buffer, int length);

}  // namespace ravo::ports
