#pragma once
// A receipt built in memory: the bytes of each command appended to one buffer, written to the printer
// in one piece later. The job follows what the printer's state will be when it gets there: the code
// page (through the text encoder) and whether a line has been started, since barcodes, QR codes,
// pictures and cuts act only at the start of a line (and take the alignment there).
//
// Each call appends all of its bytes or none: a refusal, or an exception (std::bad_alloc), leaves the
// job as it was. Results are the plain-C API's (0 or a count, or a RAVO_ERR_ value).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "api/text/text_encoder.h"

namespace ravo::api {

class Job {
 public:
  explicit Job(const text::Profile& profile);

  int text(const char* utf8);
  int style(unsigned style);
  int align(int align);
  int feed(int lines);
  int barcode(int symbology, const char* data);
  int qr(const char* data, int module_size, int ec_level);
  int pdf417(const char* data, int columns, int ec_level);
  int image_file(const char* path, int dither);
  int image_rgba(const unsigned char* rgba, int width, int height, int stride, int dither);
  int cut(int partial);
  int drawer(int pin);
  int raw(const void* bytes, std::size_t length);
  // A command of the command table: fill appends its bytes to the buffer it is given and returns the
  // result; a result below 0, or an exception, takes them away again. They are appended as raw() appends.
  template <class Fill>
  int command(Fill&& fill);

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  const text::Profile& profile() const { return encoder_.profile(); }

 private:
  // Runs append(); when it refuses (a result below 0) or throws, the bytes and the line state are put
  // back as they were.
  template <class Append>
  int atomically(Append&& append);
  // LF when text has been started on the current line, so that what follows begins a line.
  void start_line();

  text::TextEncoder encoder_;
  std::vector<std::uint8_t> bytes_;
  bool line_open_ = false;  // bytes of text since the last line end
};

template <class Fill>
int Job::command(Fill&& fill) {
  const std::size_t size = bytes_.size();
  int result = 0;
  try {
    result = fill(bytes_);
  } catch (...) {
    bytes_.resize(size);
    throw;
  }
  if (result < 0) bytes_.resize(size);
  return result;
}

}  // namespace ravo::api
