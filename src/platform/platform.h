#pragma once
// The operating-system services the library rests on, named after what they do. src/platform/win32 and
// src/platform/linux implement them; nothing above this layer includes a system header.

#include <cstdint>

namespace ravo::platform {

// An open device. Opaque: a Win32 HANDLE, or the POSIX layer's own record.
using Handle = void*;

// How a device name reaches the system.
enum class DeviceName {
  as_given,               // 8-bit name, unchanged
  wide,                   // converted to UTF-16 in the thread's ANSI code page (POSIX: unchanged)
  wide_device_namespace,  // as wide, with the \\.\ prefix before names of 5 or more characters (POSIX: unchanged)
};

// Opens a device for reading and writing, shared with no one, for synchronous I/O.
// nullptr when it cannot be opened (absent, in use, no access).
Handle open_device_exclusive(const char* name, DeviceName form);

// Transfer time-outs in milliseconds, with the meaning of the Win32 COMMTIMEOUTS fields: a read returns
// after read_constant + read_multiplier * (bytes asked) with what has arrived, a write gives up after
// write_constant + write_multiplier * (bytes) with what it wrote. A pair of zeros means no time-out.
struct Timeouts {
  std::uint32_t read_interval;
  std::uint32_t read_multiplier;
  std::uint32_t read_constant;
  std::uint32_t write_multiplier;
  std::uint32_t write_constant;
};
void apply_timeouts(Handle device, const Timeouts& timeouts);

// 8 data bits, no parity, one stop bit, DTR on, RTS off, no flow control, raw bytes, the given baud rate.
// Not checked: a device that refuses a setting keeps its own.
void apply_serial_line_settings(Handle device, std::uint32_t baud_rate);

// Discards bytes received but not yet read. Output is left alone: whatever is still queued for output is
// the caller's own earlier command, accepted but not yet on the wire (a USB serial adapter's buffer, or
// the far end of a pseudo-terminal), and clearing it would cut that command short.
void discard_unread_input(Handle device);

struct Transfer {
  bool ok;
  std::uint32_t count;
};
Transfer read(Handle device, void* buffer, std::uint32_t length);
Transfer write(Handle device, const void* data, std::uint32_t length);

// Closes the device; false when the system reports a failure (the handle is gone either way).
bool close(Handle device);

}  // namespace ravo::platform
