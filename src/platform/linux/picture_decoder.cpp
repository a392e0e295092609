// Picture files on POSIX: the existence test, the path in the decoder's form, and the file handed to the
// decoder its first bytes name, which reads it in pieces.

#include "platform/picture_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/picture_formats.h"

namespace ravo::platform {

PicturePath picture_path(const char* path) { return path == nullptr ? PicturePath{} : PicturePath{path}; }

void trim_leading_white_space(PicturePath& path) {
  // The six white-space characters of the C locale.
  path.erase(0, path.find_first_not_of(" \t\n\v\f\r"));
}

bool path_exists(const char* path) { return path != nullptr && ::access(path, F_OK) == 0; }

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
  if (file.fd < 0) return Decoded::undecodable;
  struct stat status {};
  if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) return Decoded::undecodable;
  // The decoders read the file as they need it, so memory follows the picture and not the file.
  return posix::decode_any(posix::Source(file.fd, static_cast<std::uint64_t>(status.st_size)), picture, limits);
}

namespace posix {

std::size_t Source::read(void* out, std::size_t length) {
  const std::uint64_t left = at_ < size_ ? size_ - at_ : 0;
  if (length > left) length = static_cast<std::size_t>(left);
  if (memory_ != nullptr) {
    std::memcpy(out, memory_ + at_, length);
    at_ += length;
    return length;
  }
  auto* bytes = static_cast<std::uint8_t*>(out);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t got = ::pread(fd_, bytes + done, length - done, static_cast<off_t>(at_));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
    at_ += static_cast<std::uint64_t>(got);
  }
  return done;
}

Decoded decode_any(Source source, Picture& picture, const PictureLimits& limits) {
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
