// The plain-C functions of libravo over the core: each one argument check, one lock and one call.

#include <ravo/ravo.h>

#include <mutex>

#include "api/c_boundary.h"
#include "api/job.h"
#include "api/result_text.h"
#include "api/status.h"
#include "api/text/code_pages.h"

// A job and the lock that serialises the threads using it.
struct ravo_job {
  explicit ravo_job(const ravo::text::Profile& profile) : job(profile) {}
  mutable std::mutex mutex;
  ravo::api::Job job;
};

namespace {

using ravo::api::c_call;
using ravo::api::err_argument;
using ravo::api::Job;

// Runs body(job) under the job's lock, behind the boundary; a null job is refused.
template <class Body>
int with_job(ravo_job* job, Body&& body) noexcept {
  if (job == nullptr) return err_argument;
  return c_call([&] {
    const std::lock_guard lock(job->mutex);
    return body(job->job);
  });
}

}  // namespace

extern "C" {

const char* ravo_version(void) { return RAVO_VERSION_TEXT; }

const char* ravo_strerror(int result) { return ravo::api::result_text(result); }

int ravo_status_text(const ravo_status* status, char* buffer, size_t capacity) {
  if (status == nullptr) {
    if (buffer != nullptr && capacity > 0) buffer[0] = '\0';
    return err_argument;
  }
  return c_call([&] {
    ravo::api::Status flags;
    for (int i = 0; i < 4; ++i) flags.raw[i] = status->raw[i];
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
  const ravo::text::Profile* found = ravo::text::find_profile(profile != nullptr ? profile : "80mm");
  if (found == nullptr) return err_argument;
  return c_call([&] {
    *job = new ravo_job(*found);
    return static_cast<int>(ravo::api::ok);
  });
}

void ravo_job_free(ravo_job* job) { delete job; }

int ravo_job_text(ravo_job* job, const char* utf8) {
  return with_job(job, [&](Job& j) { return j.text(utf8); });
}

int ravo_job_style(ravo_job* job, unsigned style) {
  return with_job(job, [&](Job& j) { return j.style(style); });
}

int ravo_job_align(ravo_job* job, int align) {
  return with_job(job, [&](Job& j) { return j.align(align); });
}

int ravo_job_feed(ravo_job* job, int lines) {
  return with_job(job, [&](Job& j) { return j.feed(lines); });
}

int ravo_job_barcode(ravo_job* job, int symbology, const char* data) {
  return with_job(job, [&](Job& j) { return j.barcode(symbology, data); });
}

int ravo_job_qr(ravo_job* job, const char* data, int module_size, int ec_level) {
  return with_job(job, [&](Job& j) { return j.qr(data, module_size, ec_level); });
}

int ravo_job_pdf417(ravo_job* job, const char* data, int columns, int ec_level) {
  return with_job(job, [&](Job& j) { return j.pdf417(data, columns, ec_level); });
}

int ravo_job_image_file(ravo_job* job, const char* path, int dither) {
  return with_job(job, [&](Job& j) { return j.image_file(path, dither); });
}

int ravo_job_image_rgba(ravo_job* job, const unsigned char* rgba, int width, int height, int stride, int dither) {
  return with_job(job, [&](Job& j) { return j.image_rgba(rgba, width, height, stride, dither); });
}

int ravo_job_cut(ravo_job* job, int partial) {
  return with_job(job, [&](Job& j) { return j.cut(partial); });
}

int ravo_job_drawer(ravo_job* job, int pin) {
  return with_job(job, [&](Job& j) { return j.drawer(pin); });
}

int ravo_job_raw(ravo_job* job, const void* bytes, size_t length) {
  return with_job(job, [&](Job& j) { return j.raw(bytes, length); });
}

const unsigned char* ravo_job_bytes(const ravo_job* job, size_t* length) {
  if (length != nullptr) *length = 0;
  if (job == nullptr) return nullptr;
  const unsigned char* bytes = nullptr;
  const int result = c_call([&] {
    const std::lock_guard lock(job->mutex);
    const auto& held = job->job.bytes();
    bytes = held.data();
    if (length != nullptr) *length = held.size();
    return static_cast<int>(ravo::api::ok);
  });
  return result == ravo::api::ok ? bytes : nullptr;
}

}  // extern "C"
