#pragma once
// What the CUPS driver's tests share: a folder of their own, programs run to their end with a time-out,
// raster files written with libcups, the ESC/POS a filter wrote split into its commands, and the bytes
// libravo's picture path makes of the same pixels.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ravo/ravo.h"

namespace ravo::cups_test {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// A new folder under `parent` (readable by every user, as CUPS's filters run as another user), removed
// with everything in it at the end.
class TempDir {
 public:
  explicit TempDir(const fs::path& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct RunResult {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;  // standard output
  std::string err;  // standard error
};

// A program started with its standard output and error on pipes the test reads, and its standard
// input from `input` (a file; empty: /dev/null) or, with input_fd >= 0, from that descriptor.
struct Child {
  int pid = -1;
  int out = -1, err = -1;
};
Child start(const std::vector<std::string>& argv, const std::vector<std::string>& environment, const std::string& input,
            int input_fd = -1);
// Reads what is left of both outputs (into `result`, after what it holds) and waits for the end; after
// `timeout_ms` the program is killed.
RunResult finish(Child& child, int timeout_ms, RunResult result = {});

// Runs argv[0] with `environment` added to the test's own, standard input from `input` (a file, or
// nothing), and waits for its end; after `timeout_ms` it is killed (status 128 + 9).
RunResult run(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
              const std::string& input = "", int timeout_ms = 60000);

// A raster page: grey levels, 0 black to 255 white, row after row; written in the format asked for.
struct Page {
  std::uint32_t width = 0, height = 0;
  Bytes grey;
  unsigned bits = 8;         // 1 or 8
  bool black_space = false;  // colour space K (1 or 255 is ink) rather than W (0 is black)
  float imaging_left = 0;    // the printable area's left edge in points; 0 with imaging_right 0: none
  float imaging_right = 0;
  unsigned bits_per_pixel = 0;  // 0: as bits; 24 with a colour space of RGB for a colour page
};

// The pages as a CUPS raster stream (compressed or not), through libcups's raster writer.
bool write_raster(const std::string& path, const std::vector<Page>& pages, bool compressed = false);

// The grey each pixel prints as: for 1-bit pages a dot (0) where the grey is below 128, else white.
Bytes printed_grey(const Page& page);

// What the filter wrote, command by command; a byte sequence none of them starts is an error.
struct Command {
  enum Kind { initialise, drawer, raster, cut } kind;
  std::uint32_t row_bytes = 0, rows = 0;  // raster
  std::uint8_t argument = 0;              // the drawer's pin, the cut's mode
  Bytes bytes;                            // the whole command
};
bool split_commands(const Bytes& bytes, std::vector<Command>& commands, std::string& error);

// libravo's job for pictures of grey pixels: ESC @, then each call as its C function makes it.
class ExpectedJob {
 public:
  ExpectedJob();
  ~ExpectedJob();
  ExpectedJob(const ExpectedJob&) = delete;
  ExpectedJob& operator=(const ExpectedJob&) = delete;
  // The grey rows [first, first + rows) of a picture `width` wide, as ravo_job_image_rgba prints them.
  void picture(const Bytes& grey, std::uint32_t width, std::uint32_t first, std::uint32_t rows, int dither);
  void cut();
  void drawer(int pin);
  Bytes bytes() const;

 private:
  ::ravo_job* job_ = nullptr;
};

Bytes read_file(const fs::path& path);

}  // namespace ravo::cups_test
