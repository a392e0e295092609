#pragma once
// The POSIX decoders, each reading its file through a Source: the file itself, read in bounded pieces as
// the decoder asks, or bytes in memory (the fuzz targets and the benchmark hand them files that way).

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/picture_decoder.h"

namespace ravo::platform::posix {

struct FileBytes {
  const std::uint8_t* data;
  std::size_t size;
};

// Bytes from a position: an open file (not owned), read through a buffer of a fixed size so that small
// reads cost no system call each, or memory.
class Source {
 public:
  explicit Source(FileBytes bytes) : memory_(bytes.data), size_(bytes.size) {}
  Source(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // Up to `length` bytes; fewer only at the end of the file or on a read error.
  std::size_t read(void* out, std::size_t length);
  bool read_exactly(void* out, std::size_t length) { return read(out, length) == length; }
  void seek(std::uint64_t position) { at_ = position; }
  std::uint64_t position() const { return at_; }
  std::uint64_t size() const { return size_; }

 private:
  static constexpr std::size_t buffer_size = 64 * 1024;
  std::size_t read_file(std::uint8_t* out, std::size_t length, std::uint64_t from);

  const std::uint8_t* memory_ = nullptr;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t at_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::uint64_t buffer_from_ = 0;  // the file's bytes buffer_from_ .. + buffered_ are in the buffer
  std::size_t buffered_ = 0;
};

Decoded decode_png(Source& source, Picture& picture, const PictureLimits& limits = {});
Decoded decode_jpeg(Source& source, Picture& picture, const PictureLimits& limits = {});
Decoded decode_gif(Source& source, Picture& picture, const PictureLimits& limits = {});
Decoded decode_bmp(Source& source, Picture& picture, const PictureLimits& limits = {});

// The format named by the file's first bytes, or undecodable.
Decoded decode_any(Source& source, Picture& picture, const PictureLimits& limits = {});

}  // namespace ravo::platform::posix
