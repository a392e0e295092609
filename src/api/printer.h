#pragma once
// A printer as libravo opens it from a URI: one transport (TCP, a serial or parallel port, a USB printer,
// a file) behind transfers that each wait at most their own time-out and that another thread can cancel.
//
// Time-outs are milliseconds: 0 does not wait (what can go at once goes), negative is an argument error.
// Results are those of api/results.h. Reads and writes are serialised inside; cancel() and os_error() may
// be called from any thread at any time, close() from any thread once.
//
// Where the system sets the bounds: name resolution is the resolver's and not bounded by the open's
// time-out; on Windows a serial or parallel port's time-outs are its communications time-outs (a USB
// printer's driver takes none, so its transfers are overlapped and waited for by the platform layer), and
// Wine cancels no serial transfer blocked in the system (it ends at its time-out instead).

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

#include "api/uri.h"
#include "platform/cancellable_wait.h"
#include "platform/platform.h"
#include "platform/sockets.h"

namespace ravo::api {

class Printer {
 public:
  // Result::ok with `printer` set, or a failure with `printer` left empty and the system's error of it in
  // `os_error` when given (0 when the failure was none of the system's). The time-out bounds the TCP
  // connection; a device opens at once or not at all.
  static int open(const PrinterUri& uri, int timeout_ms, std::unique_ptr<Printer>& printer, int* os_error = nullptr);

  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Result::ok when every byte was sent; Result::err_timeout when the printer did not take them all in time
  // (what went before stays sent). length 0 is Result::ok at once.
  int write(const void* data, std::size_t length, int timeout_ms);
  // The bytes that arrived (1 to capacity) as soon as any have, or a failure: Result::err_timeout when none
  // came in time, Result::err_closed when the printer ended the connection. A file cannot be read:
  // Result::err_unsupported.
  int read(void* buffer, std::size_t capacity, int timeout_ms);
  // Ends the read or write under way, from another thread, with Result::err_cancelled; a transfer that starts
  // afterwards is not affected. Result::ok.
  int cancel();
  // False for a file: nothing comes back from it, so a question to the printer is not worth writing.
  bool answers() const { return transport_ != Transport::file; }
  // errno / GetLastError of the last failure of this printer; 0 when none.
  int os_error() const { return os_error_.load(std::memory_order_relaxed); }
  // Ends a transfer under way (as cancel), waits for it, and closes the transport. Repeating is harmless.
  void close();

 private:
  enum class Transport { tcp, device, usb, file };
  Printer(Transport transport, platform::CancelSignal cancel);

  int write_tcp(const unsigned char* data, std::size_t length, int timeout_ms);
  int read_tcp(void* buffer, std::size_t capacity, int timeout_ms);
  int write_device(const unsigned char* data, std::size_t length, int timeout_ms);
  int read_device(unsigned char* buffer, std::size_t capacity, int timeout_ms);
  // Makes a new transfer start uncancelled.
  void begin_transfer();
  int fail(int result, int os_error);

  Transport transport_;
  platform::CancelSignal cancel_;
  platform::Socket socket_ = platform::no_socket;
  platform::Handle device_ = nullptr;
  std::mutex transfer_;  // one read or write at a time, and close after it
  std::mutex lifetime_;  // a cancel's interrupt never meets the device's close
  std::atomic<bool> cancelled_{false};
  // Set after a cancel has raised its signals, so that only a transfer after a cancel pays for clearing
  // them: most transfers follow none.
  std::atomic<bool> signalled_{false};
  std::atomic<bool> closed_{false};
  std::atomic<int> os_error_{0};
};

}  // namespace ravo::api
