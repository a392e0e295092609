#pragma once
// A print job's pages as ESC/POS for a receipt printer: rows of grey levels in, GS v 0 bands of at most
// 255 rows out, made by the library's picture path (its dithers and its bands), with one band and a few
// rows in memory whatever the page's height. Blank rows at the top and bottom of a page are left out
// unless they are to be kept, since CUPS centres a short document on a long roll page and a receipt is
// as long as its content. Every write the output gets is whole commands, so a job that stops early never
// leaves the printer inside one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "image/dither.h"
#include "image/grey_picture.h"

namespace ravo::cups {

enum class CutAfter { never, each_page, job };
enum class Drawer { never, before_job, after_job };

struct ReceiptSettings {
  image::Dither dither = image::Dither::floyd_steinberg;
  int darkness = 0;  // -2 (lightest) to 2 (darkest); 0 prints each grey as it is
  bool keep_blank_rows = false;
  CutAfter cut = CutAfter::job;
  Drawer drawer = Drawer::never;
  int drawer_pin = 0;  // 0: connector pin 2, 1: pin 5
};

// Takes whole commands; false when they could not be written.
using Output = std::function<bool(const std::uint8_t* bytes, std::size_t length)>;

class ReceiptWriter {
 public:
  ReceiptWriter(const ReceiptSettings& settings, Output output);

  // ESC @, and the drawer's pulse when it opens before the job.
  bool begin_job();
  // A page of rows `width` dots wide.
  void begin_page(std::uint32_t width);
  // The page's next row: `width` grey levels, 0 black to 255 white.
  bool add_row(const std::uint8_t* grey);
  // The page's last band, and the cut when each page is cut.
  bool end_page();
  // The cut when the job is cut at its end, and the drawer's pulse when it opens after the job.
  bool end_job();
  // The job stops where it is: rows not yet sent are dropped, so the printer has whole bands only, and
  // the paper is cut (unless it is never cut) when something was printed since the last cut. The
  // drawer stays shut.
  bool cancel();

  // Rows of the page that went out (blank rows kept inside the content included).
  std::uint32_t rows_sent() const { return rows_sent_; }

 private:
  bool dither_rows();
  bool place(const std::uint8_t* dots);
  bool push(const std::uint8_t* dots);
  bool send_band();
  bool cut();
  bool write(const std::uint8_t* bytes, std::size_t length);

  ReceiptSettings settings_;
  Output output_;
  std::uint8_t darker_[256];  // each grey as the darkness prints it

  std::uint32_t width_ = 0;
  image::BandDither dither_{0, image::Dither::threshold};
  image::GreyPicture grey_;  // rows waiting to be dithered
  image::DotRows dots_;      // the same rows dithered
  image::DotRows band_;      // dot rows waiting to go out as one GS v 0
  std::vector<std::uint8_t> out_;
  std::uint32_t blank_rows_ = 0;  // blank rows after the last inked one, sent only when ink follows
  bool inked_ = false;            // the page has had a row with a dot
  bool printed_since_cut_ = false;
  std::uint32_t rows_sent_ = 0;
};

}  // namespace ravo::cups
