#include "peer_port.h"

namespace ravo::testing {

PeerPort::PeerPort(const char* name)
    : handle_(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {
  if (!is_open()) return;
  DCB settings{};
  settings.DCBlength = sizeof settings;
  settings.BaudRate = 9600;
  settings.fBinary = TRUE;
  settings.ByteSize = 8;
  SetCommState(handle_, &settings);
}

PeerPort::~PeerPort() {
  if (is_open()) CloseHandle(handle_);
}

ByteVector PeerPort::receive_all(int quiet_ms) {
  // Return after quiet_ms without a byte, or at once when a read has filled the buffer.
  COMMTIMEOUTS timeouts{0, 0, static_cast<DWORD>(quiet_ms), 0, 0};
  SetCommTimeouts(handle_, &timeouts);
  ByteVector all;
  for (;;) {
    std::uint8_t chunk[4096];
    DWORD got = 0;
    if (!ReadFile(handle_, chunk, sizeof chunk, &got, nullptr) || got == 0) return all;
    all.insert(all.end(), chunk, chunk + got);
  }
}

ByteVector PeerPort::receive(std::size_t count, int timeout_ms) {
  // A read returns once it has all it asked for, or when the time is up.
  COMMTIMEOUTS timeouts{0, 0, static_cast<DWORD>(timeout_ms), 0, 0};
  SetCommTimeouts(handle_, &timeouts);
  ByteVector bytes(count);
  std::size_t have = 0;
  while (have < count) {
    DWORD got = 0;
    if (!ReadFile(handle_, bytes.data() + have, static_cast<DWORD>(count - have), &got, nullptr) || got == 0) break;
    have += got;
  }
  bytes.resize(have);
  return bytes;
}

void PeerPort::send(const ByteVector& bytes) {
  DWORD put = 0;
  WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
}

bool running_under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace ravo::testing
