// Picture files on POSIX: the existence test, the path in the decoder's form, and the file handed to the
// decoder its first bytes name, which reads it in pieces.

#include "platform/picture_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/linux/picture_formats.h"
#include "platform/os_error.h"

namespace ravo::platform {

PicturePath picture_path(const char* path) { return path == nullptr ? PicturePath{} : PicturePath{path}; }

void trim_leading_white_space(PicturePath& path) {
  // The six white-space characters of the C locale.
  path.erase(0, path.find_first_not_of(" \t\n\v\f\r"));
}

bool path_exists(const char* path) {
  if (path == nullptr) return false;
  if (::access(path, F_OK) == 0) return true;
  remember_os_error();
  return false;
}

namespace {

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Decoded decode_picture(const PicturePath& path, Picture& picture, const PictureLimits& limits) {
  // Not blocking: a FIFO at the path must not hold the call up; only regular files are read.
  Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) {
    remember_os_error();
    return Decoded::undecodable;
  }
  struct stat status {};
  if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) return Decoded::undecodable;
  // The decoders read the file as they need it, so memory follows the picture and not the file.
  posix::Source source(file.fd, static_cast<std::uint64_t>(status.st_size));
  return posix::decode_any(source, picture, limits);
}

namespace posix {

std::size_t Source::read_file(std::uint8_t* out, std::size_t length, std::uint64_t from) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t got = ::pread(fd_, out + done, length - done, static_cast<off_t>(from + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::size_t Source::read(void* out, std::size_t length) {
  const std::uint64_t left = at_ < size_ ? size_ - at_ : 0;
  if (length > left) length = static_cast<std::size_t>(left);
  auto* bytes = static_cast<std::uint8_t*>(out);
  if (memory_ != nullptr) {
    std::memcpy(bytes, memory_ + at_, length);
    at_ += length;
    return length;
  }
  std::size_t done = 0;
  while (done < length) {
    if (at_ >= buffer_from_ && at_ < buffer_from_ + buffered_) {
      const auto offset = static_cast<std::size_t>(at_ - buffer_from_);
      const std::size_t n = std::min(length - done, buffered_ - offset);
      std::memcpy(bytes + done, buffer_.get() + offset, n);
      done += n;
      at_ += n;
      continue;
    }
    if (length - done >= buffer_size) {  // large reads go straight to the caller
      const std::size_t got = read_file(bytes + done, length - done, at_);
      done += got;
      at_ += got;
      break;
    }
    if (!buffer_) buffer_.reset(new (std::nothrow) std::uint8_t[buffer_size]);
    if (!buffer_) break;
    buffer_from_ = at_;
    buffered_ = read_file(buffer_.get(), buffer_size, at_);
    if (buffered_ == 0) break;
  }
  return done;
}

Decoded decode_any(Source& source, Picture& picture, const PictureLimits& limits) {
  std::uint8_t head[8] = {};
  const std::size_t got = source.read(head, sizeof head);
  source.seek(0);
  auto starts_with = [&](const char* magic, std::size_t length) {
    return got >= length && std::memcmp(head, magic, length) == 0;
  };
  Decoded result = Decoded::undecodable;
  if (starts_with("\x89PNG\r\n\x1A\n", 8))
    result = decode_png(source, picture, limits);
  else if (starts_with("\xFF\xD8\xFF", 3))
    result = decode_jpeg(source, picture, limits);
  else if (starts_with("GIF87a", 6) || starts_with("GIF89a", 6))
    result = decode_gif(source, picture, limits);
  else if (starts_with("BM", 2))
    result = decode_bmp(source, picture, limits);
  if (result != Decoded::picture) picture = Picture{};
  return result;
}

}  // namespace posix
}  // namespace ravo::platform
