#pragma once
// A libravo job as the C functions hold it, and the one way they reach it: under its lock, behind the
// boundary.

#include <mutex>

#include "api/c_boundary.h"
#include "api/job.h"
#include "api/results.h"

// A job and the lock that serialises the threads using it.
struct ravo_job {
  explicit ravo_job(const ravo::text::Profile& profile) : job(profile) {}
  mutable std::mutex mutex;
  ravo::api::Job job;
};

namespace ravo::api {

// Runs body(job) under the job's lock, behind the boundary; a null job is refused.
template <class Body>
int with_job(ravo_job* job, Body&& body) noexcept {
  if (job == nullptr) return err_argument;
  return c_call([&] {
    const std::lock_guard lock(job->mutex);
    return body(job->job);
  });
}

}  // namespace ravo::api
