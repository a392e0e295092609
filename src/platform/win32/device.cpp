// Devices on Windows: the Win32 file and communications functions themselves.

#include <windows.h>

#include <string>

#include "platform/os_error.h"
#include "platform/platform.h"

namespace ravo::platform {

namespace {

// UTF-16 in the calling thread's ANSI code page; empty when the name does not convert.
std::wstring to_wide(const char* name) {
  const int units = MultiByteToWideChar(CP_THREAD_ACP, 0, name, -1, nullptr, 0);
  if (units <= 1) return {};
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  if (MultiByteToWideChar(CP_THREAD_ACP, 0, name, -1, wide.data(), units) != units) return {};
  wide.resize(static_cast<std::size_t>(units - 1));
  return wide;
}

HANDLE open_wide(const char* name, bool device_namespace) {
  try {
    std::wstring wide = to_wide(name);
    if (wide.empty()) return INVALID_HANDLE_VALUE;
    // COM1 to COM9 resolve without the prefix; COM10 and longer names need \\.\ to reach the device.
    if (device_namespace && wide.size() > 4) wide.insert(0, L"\\\\.\\");
    return CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  } catch (...) {
    return INVALID_HANDLE_VALUE;
  }
}

}  // namespace

Handle open_device_exclusive(const char* name, DeviceName form) {
  HANDLE handle = form == DeviceName::as_given
                      ? CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                      : open_wide(name, form == DeviceName::wide_device_namespace);
  if (handle == INVALID_HANDLE_VALUE) remember_os_error();
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

void apply_timeouts(Handle device, const Timeouts& t) {
  COMMTIMEOUTS timeouts{t.read_interval, t.read_multiplier, t.read_constant, t.write_multiplier, t.write_constant};
  if (!SetCommTimeouts(device, &timeouts)) remember_os_error();
}

void apply_serial_line_settings(Handle device, std::uint32_t baud_rate) {
  // Zero in every field but these, not built from the port's current state.
  DCB settings{};
  settings.BaudRate = baud_rate;
  settings.fDtrControl = DTR_CONTROL_ENABLE;
  settings.ByteSize = 8;
  settings.Parity = NOPARITY;
  settings.StopBits = ONESTOPBIT;
  if (!SetCommState(device, &settings)) remember_os_error();
}

void discard_unread_input(Handle device) {
  if (!PurgeComm(device, PURGE_RXCLEAR)) remember_os_error();
}

Transfer read(Handle device, void* buffer, std::uint32_t length) {
  DWORD count = 0;
  const bool ok = ReadFile(device, buffer, length, &count, nullptr) != FALSE;
  if (!ok) remember_os_error();
  return Transfer{ok, count};
}

Transfer write(Handle device, const void* data, std::uint32_t length) {
  DWORD count = 0;
  const bool ok = WriteFile(device, data, length, &count, nullptr) != FALSE;
  if (!ok) remember_os_error();
  return Transfer{ok, count};
}

bool close(Handle device) {
  if (CloseHandle(device)) return true;
  remember_os_error();
  return false;
}

}  // namespace ravo::platform
