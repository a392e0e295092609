// A libravo job shared by threads: each call's bytes stay whole and in one piece, none is lost, and the
// text encoder's page state is never torn between two threads' text.

#include <gtest/gtest.h>
#include <ravo/ravo.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(LibravoJobThreads, CallsFromManyThreadsStayWhole) {
  ravo_job* job = nullptr;
  ASSERT_EQ(ravo_job_new("80mm", &job), RAVO_OK);
  constexpr int threads = 8, rounds = 3000;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([job, t] {
      for (int i = 0; i < rounds; ++i) {
        // Even threads print euros (a page switch to Windows-1252), odd ones PC437 box lines: their
        // text interleaved must still select the page each character needs.
        if (t % 2 == 0) {
          ASSERT_EQ(ravo_job_text(job, "\xE2\x82\xAC\n"), 0);
        } else {
          ASSERT_EQ(ravo_job_text(job, "\xE2\x95\x90\n"), 0);
        }
        ASSERT_EQ(ravo_job_drawer(job, t % 2), RAVO_OK);
        std::size_t length = 0;
        ASSERT_NE(ravo_job_bytes(job, &length), nullptr);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();

  std::size_t length = 0;
  const unsigned char* bytes = ravo_job_bytes(job, &length);
  ASSERT_NE(bytes, nullptr);
  const std::vector<unsigned char> all(bytes, bytes + length);
  ravo_job_free(job);

  // Walk the bytes as the printer would: ESC @, then text lines and drawer pulses.
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[0], 0x1B);
  EXPECT_EQ(all[1], 0x40);
  unsigned page = 0;
  int euros = 0, boxes = 0, pulses = 0;
  for (std::size_t at = 2; at < all.size();) {
    if (all[at] == 0x1B && at + 2 < all.size() && all[at + 1] == 0x74) {  // ESC t n
      page = all[at + 2];
      at += 3;
    } else if (all[at] == 0x1B && at + 4 < all.size() && all[at + 1] == 0x70) {  // ESC p m t1 t2
      ++pulses;
      at += 5;
    } else if (at + 1 < all.size() && all[at + 1] == 0x0A) {
      if (all[at] == 0x80) {
        EXPECT_EQ(page, 16u) << "euro at " << at;
        ++euros;
      } else if (all[at] == 0xCD) {
        EXPECT_EQ(page, 0u) << "double line at " << at;
        ++boxes;
      } else {
        ADD_FAILURE() << "unexpected byte " << int(all[at]) << " at " << at;
      }
      at += 2;
    } else {
      FAIL() << "torn bytes at " << at;
    }
  }
  EXPECT_EQ(euros, threads / 2 * rounds);
  EXPECT_EQ(boxes, threads / 2 * rounds);
  EXPECT_EQ(pulses, threads * rounds);
}

}  // namespace
