// libravo's printers: the open of each transport, and transfers bounded by their time-outs. TCP waits in
// the platform's cancellable wait; devices and files use the platform's transfers with time-outs, which
// an interrupt ends early.

#include "api/printer.h"

#include <chrono>
#include <climits>
#include <cstdint>
#include <new>

#include "api/results.h"
#include "platform/device_hang_up.h"
#include "platform/interrupt.h"
#include "platform/os_error.h"
#include "platform/os_failure.h"
#include "platform/output_file.h"
#include "platform/tcp_stream.h"
#include "platform/usb_interfaces.h"
#include "ports/usb_search.h"

namespace ravo::api {

namespace {

using platform::OsFailure;
using platform::StreamOutcome;

// The result of each kind of system failure, in OsFailure's order.
constexpr int failure_results[] = {
    Result::err_io,         // other
    Result::err_not_found,  // not_found
    Result::err_refused,    // refused
    Result::err_timeout,    // timed_out
    Result::err_closed,     // closed
    Result::err_no_memory,  // no_memory
};

int result_of_os_error(int code) { return failure_results[static_cast<int>(platform::classify_os_error(code))]; }

// The result of each stream outcome, in StreamOutcome's order.
constexpr int stream_results[] = {
    Result::ok,             // done
    Result::err_not_found,  // not_found
    Result::err_refused,    // refused
    Result::err_timeout,    // timed_out
    Result::err_cancelled,  // cancelled
    Result::err_closed,     // closed
    Result::err_io,         // failed
};

// What an open made: a socket or a device, or the failure.
struct Opened {
  int result;
  int os_error;
  platform::Socket socket = platform::no_socket;
  platform::Handle device = nullptr;
};

Opened device_opened(platform::Handle device) {
  if (device != nullptr) return {Result::ok, 0, platform::no_socket, device};
  const int error = platform::last_os_error();
  return {result_of_os_error(error), error};
}

using Clock = std::chrono::steady_clock;

// The time left of a transfer that started at `start` with `timeout_ms` to run; 0 when it is up. The
// steady clock rather than the platform's tick, whose 16 ms steps on Windows would end waits early.
int time_left(Clock::time_point start, int timeout_ms) {
  const auto spent = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
  const long long left_us = static_cast<long long>(timeout_ms) * 1000 - spent;
  // Rounded up, so that a wait never ends before its time-out.
  return left_us <= 0 ? 0 : static_cast<int>((left_us + 999) / 1000);
}

// The most a device transfer moves at once (the platform counts in 32 bits; results are ints).
constexpr std::size_t device_chunk = 1u << 30;

}  // namespace

Printer::Printer(Transport transport, platform::CancelSignal cancel) : transport_(transport), cancel_(cancel) {}

Printer::~Printer() {
  close();
  platform::free_cancel_signal(cancel_);
}

int Printer::open(const PrinterUri& uri, int timeout_ms, std::unique_ptr<Printer>& printer, int* os_error) {
  if (os_error != nullptr) *os_error = 0;
  if (timeout_ms < 0) return Result::err_argument;
  const platform::CancelSignal cancel = platform::make_cancel_signal();
  if (cancel == nullptr) {
    if (os_error != nullptr) *os_error = platform::last_os_error();
    return Result::err_io;
  }
  Opened opened{Result::err_argument, 0};
  Transport transport = Transport::device;
  switch (uri.kind) {
    case UriKind::tcp: {
      if (uri.port < 1 || uri.port > 0xFFFF) break;
      const platform::TcpConnect made =
          platform::connect_tcp(uri.host.c_str(), static_cast<std::uint16_t>(uri.port), timeout_ms, cancel);
      opened = {stream_results[static_cast<int>(made.outcome)], made.os_error, made.socket};
      transport = Transport::tcp;
      break;
    }
    case UriKind::serial:
      if (uri.baud <= 0) break;
      opened =
          device_opened(platform::open_device_exclusive(uri.name.c_str(), platform::DeviceName::wide_device_namespace));
      if (opened.result == Result::ok)
        platform::apply_serial_line_settings(opened.device, static_cast<std::uint32_t>(uri.baud));
      break;
    case UriKind::lpt:
      opened =
          device_opened(platform::open_device_exclusive(uri.name.c_str(), platform::DeviceName::wide_device_namespace));
      break;
    case UriKind::usb: {
      const ports::UsbQuery query = uri.vendor == PrinterUri::any_id ? ports::uni_open_usb_read_query()
                                                                     : ports::by_ids_query(uri.vendor, uri.product);
      const ports::UsbSearchResult found = ports::find_usb_interface(query, platform::list_usb_interfaces);
      opened = found.code != 0 || !found.found
                   ? Opened{Result::err_not_found, 0}
                   : device_opened(platform::open_usb_device(*found.found, platform::UsbAccess::read_write_within));
      transport = Transport::usb;
      break;
    }
    case UriKind::file:
      opened = device_opened(platform::open_output_file(uri.path.c_str()));
      transport = Transport::file;
      break;
  }
  if (opened.result != Result::ok) {
    platform::free_cancel_signal(cancel);
    if (os_error != nullptr) *os_error = opened.os_error;
    return opened.result;
  }
  Printer* made = new (std::nothrow) Printer(transport, cancel);
  if (made == nullptr) {
    if (opened.socket != platform::no_socket) platform::close_tcp(opened.socket);
    if (opened.device != nullptr) platform::close(opened.device);
    platform::free_cancel_signal(cancel);
    return Result::err_no_memory;
  }
  made->socket_ = opened.socket;
  made->device_ = opened.device;
  printer.reset(made);
  return Result::ok;
}

int Printer::fail(int result, int os_error) {
  os_error_.store(os_error, std::memory_order_relaxed);
  return result;
}

void Printer::begin_transfer() {
  cancelled_.store(false, std::memory_order_relaxed);
  // A plain load first: the exchange, a locked instruction, only after a cancel.
  if (!signalled_.load(std::memory_order_relaxed) || !signalled_.exchange(false)) return;
  platform::clear_cancel(cancel_);
  if (device_ != nullptr) platform::resume_after_interrupt(device_);
}

int Printer::write(const void* data, std::size_t length, int timeout_ms) {
  if ((data == nullptr && length > 0) || timeout_ms < 0) return Result::err_argument;
  const std::lock_guard<std::mutex> one_at_a_time(transfer_);
  if (closed_.load()) return Result::err_argument;
  if (length == 0) return Result::ok;
  begin_transfer();
  const auto* bytes = static_cast<const unsigned char*>(data);
  return transport_ == Transport::tcp ? write_tcp(bytes, length, timeout_ms) : write_device(bytes, length, timeout_ms);
}

int Printer::read(void* buffer, std::size_t capacity, int timeout_ms) {
  if (buffer == nullptr || capacity == 0 || timeout_ms < 0) return Result::err_argument;
  const std::lock_guard<std::mutex> one_at_a_time(transfer_);
  if (closed_.load()) return Result::err_argument;
  if (transport_ == Transport::file) return Result::err_unsupported;
  begin_transfer();
  // The count is returned as an int.
  if (capacity > INT_MAX) capacity = INT_MAX;
  return transport_ == Transport::tcp ? read_tcp(buffer, capacity, timeout_ms)
                                      : read_device(static_cast<unsigned char*>(buffer), capacity, timeout_ms);
}

int Printer::write_tcp(const unsigned char* data, std::size_t length, int timeout_ms) {
  const Clock::time_point start = Clock::now();
  std::size_t sent = 0;
  for (;;) {
    if (cancelled_.load()) return fail(Result::err_cancelled, 0);
    const platform::StreamTransfer moved = platform::send_some(socket_, data + sent, length - sent);
    if (moved.outcome != StreamOutcome::done)
      return fail(stream_results[static_cast<int>(moved.outcome)], moved.os_error);
    sent += moved.count;
    if (sent == length) return Result::ok;
    if (moved.count > 0) continue;
    // The printer's buffers and ours are full: wait for room.
    const int left = time_left(start, timeout_ms);
    if (left == 0) return fail(Result::err_timeout, 0);
    const platform::Readiness ready = platform::wait_socket(socket_, platform::Direction::writable, left, cancel_);
    if (ready == platform::Readiness::cancelled) return fail(Result::err_cancelled, 0);
    if (ready == platform::Readiness::failed) return fail(Result::err_io, platform::last_os_error());
    // Timed out: the next send finds out whether room came at the last moment.
  }
}

int Printer::read_tcp(void* buffer, std::size_t capacity, int timeout_ms) {
  const Clock::time_point start = Clock::now();
  for (;;) {
    if (cancelled_.load()) return fail(Result::err_cancelled, 0);
    const platform::StreamTransfer got = platform::receive_some(socket_, buffer, capacity);
    if (got.outcome != StreamOutcome::done) return fail(stream_results[static_cast<int>(got.outcome)], got.os_error);
    if (got.count > 0) return static_cast<int>(got.count);
    const int left = time_left(start, timeout_ms);
    if (left == 0) return fail(Result::err_timeout, 0);
    const platform::Readiness ready = platform::wait_socket(socket_, platform::Direction::readable, left, cancel_);
    if (ready == platform::Readiness::cancelled) return fail(Result::err_cancelled, 0);
    if (ready == platform::Readiness::failed) return fail(Result::err_io, platform::last_os_error());
  }
}

int Printer::write_device(const unsigned char* data, std::size_t length, int timeout_ms) {
  // The clock is read only when there is more than one piece: the first has the whole time-out, and a
  // job in one piece (most receipts) costs one write and nothing else.
  const Clock::time_point start = length > device_chunk ? Clock::now() : Clock::time_point{};
  std::size_t sent = 0;
  while (sent < length) {
    // 0 would mean no time-out to the platform: "do not wait" is the shortest wait it has.
    const int left = timeout_ms == 0 ? 1 : sent == 0 ? timeout_ms : time_left(start, timeout_ms);
    if (left == 0) return fail(Result::err_timeout, 0);
    const std::size_t piece = length - sent < device_chunk ? length - sent : device_chunk;
    const auto wait = static_cast<std::uint32_t>(left);
    const auto size = static_cast<std::uint32_t>(piece);
    if (transport_ == Transport::device) platform::apply_timeouts(device_, platform::Timeouts{0, 0, 0, 0, wait});
    platform::forget_os_error();
    const platform::Transfer moved = transport_ == Transport::usb
                                         ? platform::write_usb_within(device_, data + sent, size, wait)
                                         : platform::write(device_, data + sent, size);
    sent += moved.count;
    if (cancelled_.load()) return fail(Result::err_cancelled, 0);
    if (!moved.ok) {
      const int error = platform::last_os_error();
      return fail(result_of_os_error(error), error);
    }
    if (moved.count < piece) return fail(Result::err_timeout, 0);
  }
  return Result::ok;
}

int Printer::read_device(unsigned char* buffer, std::size_t capacity, int timeout_ms) {
  // The first byte with the whole time-out, then whatever else has already arrived: a read returns as
  // soon as the printer has answered, not when the buffer is full.
  const std::uint32_t first_wait = timeout_ms == 0 ? 1 : static_cast<std::uint32_t>(timeout_ms);
  const bool usb = transport_ == Transport::usb;
  if (!usb) platform::apply_timeouts(device_, platform::Timeouts{0, 0, first_wait, 0, 0});
  platform::forget_os_error();
  const platform::Transfer first =
      usb ? platform::read_usb_within(device_, buffer, 1, first_wait) : platform::read(device_, buffer, 1);
  if (cancelled_.load()) return fail(Result::err_cancelled, 0);
  if (!first.ok) {
    const int error = platform::last_os_error();
    return fail(result_of_os_error(error), error);
  }
  if (first.count == 0)
    return platform::device_hung_up(device_) ? fail(Result::err_closed, 0) : fail(Result::err_timeout, 0);
  if (capacity == 1) return 1;
  const auto more = static_cast<std::uint32_t>(capacity - 1);
  if (!usb) platform::apply_timeouts(device_, platform::Timeouts{0, 0, 1, 0, 0});
  const platform::Transfer rest =
      usb ? platform::read_usb_within(device_, buffer + 1, more, 1) : platform::read(device_, buffer + 1, more);
  return 1 + static_cast<int>(rest.count);
}

int Printer::cancel() {
  cancelled_.store(true);
  platform::raise_cancel(cancel_);
  const std::lock_guard<std::mutex> device_kept(lifetime_);
  if (device_ != nullptr) platform::interrupt(device_);
  // Only now: a transfer that starts between the signals and this clears them all the next time.
  signalled_.store(true);
  return Result::ok;
}

void Printer::close() {
  if (closed_.exchange(true)) return;
  cancel();
  const std::lock_guard<std::mutex> after_transfer(transfer_);
  const std::lock_guard<std::mutex> device_kept(lifetime_);
  if (socket_ != platform::no_socket) platform::close_tcp(socket_);
  if (device_ != nullptr) platform::close(device_);
  socket_ = platform::no_socket;
  device_ = nullptr;
}

}  // namespace ravo::api
