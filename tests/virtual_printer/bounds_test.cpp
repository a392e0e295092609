// What one job may make the printer draw: pages per job, each page's height, and macro runs, bounded; past
// the bound the job is still read, listed and answered.

#include <gtest/gtest.h>

#include "vp_support.h"

namespace ravo::vprinter::testing {
namespace {

Bytes repeated(const Bytes& piece, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out = out + piece;
  return out;
}

// The entries whose note says the job's bound stopped the drawing.
std::vector<ListingEntry> bound_notes(const Job& r) {
  std::vector<ListingEntry> out;
  for (const ListingEntry& e : r.listing)
    if (e.note.find("bound") != std::string::npos) out.push_back(e);
  return out;
}

TEST(VirtualPrinterBounds, FeedingOnAndOnStopsAtThePagesOfAJobAndStatusIsStillAnswered) {
  // 30 KB of ESC d 255: about 2 000 pages of 5 m unbounded
  const Bytes job = repeated(hex("1B 64 FF"), 10000) + hex("10 04 01");
  const Job r = run(job);
  EXPECT_EQ(r.pages.size(), 50u);
  for (const Bitmap& p : r.pages) EXPECT_LE(p.height, 40000);
  EXPECT_EQ(r.replies, hex("12"));      // the request after the bound is answered
  EXPECT_EQ(r.listing.size(), 10001u);  // every command read and listed
  const auto notes = bound_notes(r);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].id, CommandId::esc_d_feed);
  EXPECT_NE(format_entry(notes[0]).find("not drawn: the job reached its bound of 50 pages"), std::string::npos);
}

TEST(VirtualPrinterBounds, TheBoundIsPerJobAndTheNextJobDrawsAgain) {
  Fonts fonts;
  PrinterStatus status;
  InterpreterOptions options;
  options.settings.limits.max_pages = 3;
  std::vector<Bitmap> pages;
  Interpreter interpreter(
      status, fonts, options, [&](const Bitmap& p) { pages.push_back(p); }, [](std::span<const std::uint8_t>) {});
  const Bytes first = repeated(ascii("A\n") + hex("1D 56 00"), 5) + ascii("tail\n");
  interpreter.feed(first);
  interpreter.end_job();
  EXPECT_EQ(pages.size(), 3u);
  // the note is on the first command past the bound: the fourth "A"
  std::uint64_t noted = 0;
  for (const ListingEntry& e : interpreter.listing())
    if (!e.note.empty()) noted = e.offset;
  EXPECT_EQ(noted, 3u * 5u);
  interpreter.start_job();
  interpreter.feed(ascii("B\n"));
  interpreter.end_job();
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(ink_lines(pages[3]).size(), 1u);
  for (const ListingEntry& e : interpreter.listing()) EXPECT_TRUE(e.note.empty()) << format_entry(e);
}

TEST(VirtualPrinterBounds, PagesAreNoTallerThanTheirBound) {
  InterpreterOptions options;
  options.settings.limits.max_page_rows = 8000;                      // about 1 m
  const Job r = run_with(repeated(hex("1B 4A FF"), 1000), options);  // 255 000 dots of feed
  ASSERT_GE(r.pages.size(), 32u);
  for (const Bitmap& p : r.pages) EXPECT_LE(p.height, 8000);
}

TEST(VirtualPrinterBounds, MacroRunsCountAgainstTheBound) {
  // a macro of a hundred ESC d 255, run 255 times: about 5 000 pages unbounded
  const Bytes feeding = hex("1D 3A") + repeated(hex("1B 64 FF"), 100) + hex("1D 3A") + hex("1D 5E FF 00 00");
  const Job r = run(feeding + hex("10 04 02"));
  EXPECT_EQ(r.pages.size(), 50u);
  EXPECT_EQ(r.replies, hex("12"));
  ASSERT_FALSE(bound_notes(r).empty());
  EXPECT_EQ(bound_notes(r)[0].id, CommandId::gs_caret);

  // runs that draw nothing are bounded by the bytes they replay: 200 runs of 255 × 1 800 bytes
  const Bytes idle =
      hex("1D 3A") + repeated(hex("1B 45 01"), 600) + hex("1D 3A") + repeated(hex("1D 5E FF 00 00"), 200);
  const Job quiet = run(idle + ascii("after\n"));
  const auto notes = bound_notes(quiet);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes[0].id, CommandId::gs_caret);
  EXPECT_NE(notes[0].note.find("macro runs reached their bound"), std::string::npos);
  ASSERT_EQ(quiet.pages.size(), 1u);  // what follows the runs still prints
  EXPECT_EQ(ink_lines(quiet.pages[0]).size(), 1u);
}

}  // namespace
}  // namespace ravo::vprinter::testing
