// Memory running out inside each libravo job call: this program replaces the global operator new (the
// shared library's allocations come here too). Armed with n, the n-th allocation on this thread fails.
// Each call must then return RAVO_ERR_NO_MEMORY and leave the job's bytes as they were, or succeed with
// the bytes of an unarmed run; under the asan preset the same runs check for leaks.

#include <gtest/gtest.h>
#include <ravo/ravo.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "failing_allocator.h"

namespace {

using ravo::testing::allocations_to_failure;
using ravo::testing::failure_made;

using Bytes = std::vector<unsigned char>;

Bytes bytes_of(const ravo_job* job) {
  std::size_t length = 0;
  const unsigned char* bytes = ravo_job_bytes(job, &length);
  return Bytes(bytes, bytes + length);
}

// A job holding some text already, so that growing it reallocates.
ravo_job* started_job() {
  ravo_job* job = nullptr;
  EXPECT_EQ(ravo_job_new("80mm", &job), RAVO_OK);
  ravo_job_text(job, "Caf\xC3\xA9\n");
  return job;
}

TEST(LibravoJobAllocation, EveryAllocationOfEveryCallFailsCleanly) {
  static const unsigned char rgba[16 * 4 * 4] = {};
  const std::vector<std::pair<const char*, std::function<int(ravo_job*)>>> calls = {
      {"text",
       [](ravo_job* j) { return ravo_job_text(j, "\xE2\x82\xAC 3,50 \xD0\x96 long enough to grow the buffer\n"); }},
      {"style", [](ravo_job* j) { return ravo_job_style(j, RAVO_STYLE_BOLD); }},
      {"barcode", [](ravo_job* j) { return ravo_job_barcode(j, RAVO_BARCODE_CODE128, "{BRavo-123456789"); }},
      {"qr", [](ravo_job* j) { return ravo_job_qr(j, "https://example.com/receipt/42", 4, RAVO_QR_Q); }},
      {"pdf417", [](ravo_job* j) { return ravo_job_pdf417(j, "ravo", 0, 2); }},
      {"picture", [](ravo_job* j) { return ravo_job_image_rgba(j, rgba, 16, 4, 64, RAVO_DITHER_ATKINSON); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    ravo_job* reference_job = started_job();
    const int reference = call(reference_job);
    const Bytes reference_bytes = bytes_of(reference_job);
    ravo_job_free(reference_job);
    ASSERT_GE(reference, 0);
    int out_of_memory = 0;
    for (long n = 1;; ++n) {
      ravo_job* job = started_job();
      const Bytes before = bytes_of(job);
      failure_made = false;
      allocations_to_failure = n;
      const int result = call(job);
      allocations_to_failure = 0;
      if (result == RAVO_ERR_NO_MEMORY) {
        ++out_of_memory;
        EXPECT_TRUE(failure_made) << "allocation " << n;
        EXPECT_EQ(bytes_of(job), before) << "allocation " << n;
      } else {
        EXPECT_EQ(result, reference) << "allocation " << n;
        EXPECT_EQ(bytes_of(job), reference_bytes) << "allocation " << n;
      }
      ravo_job_free(job);
      if (!failure_made) break;  // the call made fewer than n allocations: all have been failed once
    }
    // Each call allocates (its own vector growth at least): a seam that never fails would pass alone.
    EXPECT_GT(out_of_memory, 0);
  }
  // The job itself.
  for (long n = 1;; ++n) {
    ravo_job* job = nullptr;
    failure_made = false;
    allocations_to_failure = n;
    const int result = ravo_job_new("58mm", &job);
    allocations_to_failure = 0;
    if (failure_made) {
      EXPECT_EQ(result, RAVO_ERR_NO_MEMORY);
      EXPECT_EQ(job, nullptr);
    } else {
      EXPECT_EQ(result, RAVO_OK);
    }
    ravo_job_free(job);
    if (!failure_made) break;
  }
}

}  // namespace
