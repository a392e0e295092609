// The plain-C functions of libravo over the core: each one argument check, one lock and one call.

#include <ravo/ravo.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <mutex>
#include <vector>

#include "api/c_boundary.h"
#include "api/c_job.h"
#include "api/discovery.h"
#include "api/job.h"
#include "api/printer.h"
#include "api/result_text.h"
#include "api/status.h"
#include "api/text/code_pages.h"
#include "api/uri.h"

// An open printer; the transport serialises its transfers itself.
struct ravo_printer {
  // Filled by Printer::open inside ravo_open, which hands the handle out only after the open
  // succeeded; the other functions therefore dereference it after checking the handle alone.
  std::unique_ptr<ravo::api::Printer> printer;
};

namespace {

using ravo::api::c_call;
using ravo::api::err_argument;
using ravo::api::Job;
using ravo::api::with_job;

// The system's error of this thread's last failed open, for ravo_os_error(NULL): a failed open leaves no
// printer to ask.
thread_local int open_os_error = 0;

constexpr unsigned char dle = 0x10, eot = 0x04;  // DLE EOT n: transmit real-time status n

// ravo_status_text makes the reverse copy, field by field, so a flag added to the status belongs
// in both places.
void copy_status(const ravo::api::Status& from, ravo_status& to) {
  for (int i = 0; i < 4; ++i) to.raw[i] = from.raw[static_cast<std::size_t>(i)];
  to.online = from.online;
  to.cover_open = from.cover_open;
  to.feed_button = from.feed_button;
  to.paper_near_end = from.paper_near_end;
  to.paper_out = from.paper_out;
  to.drawer_high = from.drawer_high;
  to.error = from.error;
  to.cutter_error = from.cutter_error;
  to.unrecoverable_error = from.unrecoverable_error;
  to.auto_recoverable_error = from.auto_recoverable_error;
}

// Asks for each of the four status answers and waits for it within what remains of the one time-out,
// skipping bytes that are no status answer.
int query_status(ravo::api::Printer& printer, int timeout_ms, ravo::api::Status& status) {
  using Clock = std::chrono::steady_clock;
  // A file would keep the requests as if they were part of the receipt, and never answer them.
  if (!printer.answers()) return ravo::api::err_unsupported;
  // One deadline covers all four exchanges: with a time-out of 1000 ms and a first answer after
  // 400 ms, the other three share the remaining 600.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (int n = 1; n <= 4; ++n) {
    const unsigned char request[] = {dle, eot, static_cast<unsigned char>(n)};
    const auto remaining = [&] {
      // Rounded up, so that 0.3 ms left still waits 1 ms instead of becoming a zero wait; once the
      // deadline has passed the negative rest is raised to 0.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      return static_cast<int>(std::max<long long>(left, 0));
    };
    int result = printer.write(request, sizeof request, remaining());
    if (result != ravo::api::ok) return result;
    for (;;) {
      unsigned char answer = 0;
      result = printer.read(&answer, 1, remaining());
      // Leaves with the answers so far already in status; ravo_query_status copies them out only
      // on ok, so its caller never sees a half-filled result.
      if (result < 0) return result;
      if (ravo::api::is_status_answer(answer)) {
        // Requests count from 1 and raw from 0: the answer to DLE EOT 4 lands in raw[3].
        status.raw[static_cast<std::size_t>(n - 1)] = answer;
        ravo::api::decode_answer(n, answer, status);
        break;
      }
    }
  }
  return ravo::api::ok;
}

void copy_printer(const ravo::network::SegmentReply& from, ravo_network_printer& to) {
  ravo::network::format_address(from.address, to.ip);
  ravo::network::format_mac(from.mac, to.mac);
  ravo::network::format_address(from.mask, to.mask);
  ravo::network::format_address(from.gateway, to.gateway);
  to.port = from.port;
  to.setting = from.setting;
}

}  // namespace

extern "C" {

int ravo_open(const char* uri, int timeout_ms, ravo_printer** printer) {
  // Cleared ahead of the argument checks, so a refused call does not leave an earlier failure's
  // system error to be read as its own.
  open_os_error = 0;
  if (printer == nullptr) return err_argument;
  *printer = nullptr;
  if (uri == nullptr || timeout_ms < 0) return err_argument;
  // The results are cast to int because a lambda without a declared return type needs every return
  // to have the same type.
  return c_call([&] {
    ravo::api::PrinterUri parsed;
    if (ravo::api::parse_uri(uri, parsed) != ravo::api::ok) return static_cast<int>(err_argument);
    // Owned here until the open has succeeded, so a failed open or an exception frees the handle
    // while the caller's pointer stays null.
    auto made = std::make_unique<ravo_printer>();
    int os_error = 0;
    const int result = ravo::api::Printer::open(parsed, timeout_ms, made->printer, &os_error);
    if (result != ravo::api::ok) {
      open_os_error = os_error;
      return result;
    }
    *printer = made.release();
    return static_cast<int>(ravo::api::ok);
  });
}

// The handle is deleted whatever close() reports or throws, and no lock is held over the delete:
// no other thread may still be using the printer.
void ravo_close(ravo_printer* printer) {
  if (printer == nullptr) return;
  static_cast<void>(c_call([&] {
    printer->printer->close();
    return static_cast<int>(ravo::api::ok);
  }));
  delete printer;
}

int ravo_write(ravo_printer* printer, const void* data, size_t length, int timeout_ms) {
  // Null data is accepted with length 0, whereas ravo_read refuses a capacity of 0.
  if (printer == nullptr || (data == nullptr && length > 0) || timeout_ms < 0) return err_argument;
  return c_call([&] { return printer->printer->write(data, length, timeout_ms); });
}

int ravo_read(ravo_printer* printer, void* buffer, size_t capacity, int timeout_ms) {
  if (printer == nullptr || buffer == nullptr || capacity == 0 || timeout_ms < 0) return err_argument;
  // The count comes back as an int.
  const std::size_t bounded = std::min<std::size_t>(capacity, INT_MAX);
  return c_call([&] { return printer->printer->read(buffer, bounded, timeout_ms); });
}

int ravo_cancel(ravo_printer* printer) {
  if (printer == nullptr) return err_argument;
  return c_call([&] { return printer->printer->cancel(); });
}

int ravo_os_error(const ravo_printer* printer) {
  // The stored value is per thread, so a null printer must be asked about on the thread whose
  // ravo_open failed.
  return printer == nullptr ? open_os_error : printer->printer->os_error();
}

int ravo_send(ravo_printer* printer, const ravo_job* job, int timeout_ms) {
  if (printer == nullptr || job == nullptr || timeout_ms < 0) return err_argument;
  return c_call([&] {
    // Held for the whole write, since an append from another thread could reallocate the vector
    // being sent. Such appends wait until the transfer ends; the job keeps its bytes and can be
    // sent again.
    const std::lock_guard lock(job->mutex);
    const auto& bytes = job->job.bytes();
    return printer->printer->write(bytes.data(), bytes.size(), timeout_ms);
  });
}

int ravo_query_status(ravo_printer* printer, int timeout_ms, ravo_status* status) {
  if (printer == nullptr || status == nullptr || timeout_ms < 0) return err_argument;
  return c_call([&] {
    ravo::api::Status decoded;
    const int result = query_status(*printer->printer, timeout_ms, decoded);
    if (result == ravo::api::ok) copy_status(decoded, *status);
    return result;
  });
}

const char* ravo_version(void) { return RAVO_VERSION_TEXT; }

const char* ravo_strerror(int result) { return ravo::api::result_text(result); }

int ravo_status_text(const ravo_status* status, char* buffer, size_t capacity) {
  // A caller that prints the buffer without looking at the result then finds an empty string,
  // provided there is room for the NUL.
  if (status == nullptr) {
    if (buffer != nullptr && capacity > 0) buffer[0] = '\0';
    return err_argument;
  }
  return c_call([&] {
    ravo::api::Status flags;
    for (int i = 0; i < 4; ++i) flags.raw[i] = status->raw[i];
    // The C struct's flags are numbers, and any nonzero value counts as set.
    flags.online = status->online != 0;
    flags.cover_open = status->cover_open != 0;
    flags.feed_button = status->feed_button != 0;
    flags.paper_near_end = status->paper_near_end != 0;
    flags.paper_out = status->paper_out != 0;
    flags.drawer_high = status->drawer_high != 0;
    flags.error = status->error != 0;
    flags.cutter_error = status->cutter_error != 0;
    flags.unrecoverable_error = status->unrecoverable_error != 0;
    flags.auto_recoverable_error = status->auto_recoverable_error != 0;
    const int length = ravo::api::status_text(flags, buffer, capacity);
    return length < 0 ? static_cast<int>(err_argument) : length;
  });
}

int ravo_job_new(const char* profile, ravo_job** job) {
  if (job == nullptr) return err_argument;
  *job = nullptr;
  // A null profile selects "80mm"; an unknown name is refused before anything is allocated, with
  // *job already null.
  const ravo::text::Profile* found = ravo::text::find_profile(profile != nullptr ? profile : "80mm");
  if (found == nullptr) return err_argument;
  return c_call([&] {
    *job = new ravo_job(*found);
    return static_cast<int>(ravo::api::ok);
  });
}

// A null job is a no-op for delete. The job's lock is not taken, so all other use of the job must
// have ended.
void ravo_job_free(ravo_job* job) { delete job; }

// Success is any result from 0 up: Job::text passes on the encoder's count of replacements. Text
// not ending in a newline leaves the line open, and a later barcode, symbol, picture or cut first
// prints it with an LF.
int ravo_job_text(ravo_job* job, const char* utf8) {
  return with_job(job, [&](Job& j) { return j.text(utf8); });
}

// Each call sends the complete style, so 0 turns everything off. Bold with double height, 0x21,
// gives the print mode 0x08 | 0x10 = 0x18; both underline flags together are refused.
int ravo_job_style(ravo_job* job, unsigned style) {
  return with_job(job, [&](Job& j) { return j.style(style); });
}

int ravo_job_align(ravo_job* job, int align) {
  return with_job(job, [&](Job& j) { return j.align(align); });
}

// Takes 0 to 255, the range of the command's single byte, and closes the open line, so a cut
// straight after adds no LF.
int ravo_job_feed(ravo_job* job, int lines) {
  return with_job(job, [&](Job& j) { return j.feed(lines); });
}

// The LF that ends an open line and the barcode are appended as one unit: when the data is
// refused, the LF is taken back too.
int ravo_job_barcode(ravo_job* job, int symbology, const char* data) {
  return with_job(job, [&](Job& j) { return j.barcode(symbology, data); });
}

// The stored length counts three bytes besides the data, low byte first: 300 bytes of data give
// 303, sent as 0x2F 0x01.
int ravo_job_qr(ravo_job* job, const char* data, int module_size, int ec_level) {
  return with_job(job, [&](Job& j) { return j.qr(data, module_size, ec_level); });
}

int ravo_job_pdf417(ravo_job* job, const char* data, int columns, int ec_level) {
  return with_job(job, [&](Job& j) { return j.pdf417(data, columns, ec_level); });
}

// The file is decoded under the job's lock, so other threads using this job wait for it. A missing
// file, an unusable picture and exhausted memory have separate results.
int ravo_job_image_file(ravo_job* job, const char* path, int dither) {
  return with_job(job, [&](Job& j) { return j.image_file(path, dither); });
}

// The stride is in bytes and must be at least 4 * width, for example 1536 for a width of 384; rows
// may be padded beyond that.
int ravo_job_image_rgba(ravo_job* job, const unsigned char* rgba, int width, int height, int stride, int dither) {
  return with_job(job, [&](Job& j) { return j.image_rgba(rgba, width, height, stride, dither); });
}

// Only 0 and 1 are taken; other nonzero values are refused, not read as a partial cut.
int ravo_job_cut(ravo_job* job, int partial) {
  return with_job(job, [&](Job& j) { return j.cut(partial); });
}

int ravo_job_drawer(ravo_job* job, int pin) {
  return with_job(job, [&](Job& j) { return j.drawer(pin); });
}

// The bytes go in unexamined and do not change whether the job considers a line open.
int ravo_job_raw(ravo_job* job, const void* bytes, size_t length) {
  return with_job(job, [&](Job& j) { return j.raw(bytes, length); });
}

const unsigned char* ravo_job_bytes(const ravo_job* job, size_t* length) {
  // Set first so that every null return comes with a length of 0.
  if (length != nullptr) *length = 0;
  if (job == nullptr) return nullptr;
  const unsigned char* bytes = nullptr;
  const int result = c_call([&] {
    const std::lock_guard lock(job->mutex);
    const auto& held = job->job.bytes();
    // Points into the job's own vector and outlives the lock: it holds until the next append to
    // the job or its release. A new job already contains the two bytes of ESC @.
    bytes = held.data();
    if (length != nullptr) *length = held.size();
    return static_cast<int>(ravo::api::ok);
  });
  return result == ravo::api::ok ? bytes : nullptr;
}

int ravo_discover(int wait_ms, ravo_network_printer* found, int capacity) {
  if (wait_ms < 0 || capacity < 0 || (found == nullptr && capacity > 0)) return err_argument;
  return c_call([&] {
    std::vector<ravo::network::SegmentReply> printers;
    const int result = ravo::api::discover(wait_ms, printers);
    if (result != ravo::api::ok) return result;
    // The result counts all printers found, not those stored: with 5 found and a capacity of 3,
    // three are copied and 5 is returned. A null array with capacity 0 just counts.
    const std::size_t stored = std::min(printers.size(), static_cast<std::size_t>(capacity));
    for (std::size_t i = 0; i < stored; ++i) copy_printer(printers[i], found[i]);
    return static_cast<int>(printers.size());
  });
}

int ravo_set_network(const char* mac, const char* ip, const char* mask, const char* gateway, int setting) {
  // The texts and the setting are checked in set_network before anything is sent. Success means
  // the broadcast went out; no reply from the printer is awaited.
  return c_call([&] { return ravo::api::set_network(mac, ip, mask, gateway, setting); });
}

}  // extern "C"
