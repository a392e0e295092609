// Picture files on POSIX: the existence test, the path in the decoder's form, reading the file whole and
// handing it to the decoder its first bytes name.

#include "platform/picture_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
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

bool read_whole(int fd, std::uint8_t* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, out + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

Decoded decode_picture(const PicturePath& path, Picture& picture) {
  // Not blocking: a FIFO at the path must not hold the call up; only regular files are read.
  Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) {
    remember_os_error();
    return Decoded::undecodable;
  }
  struct stat status {};
  if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) return Decoded::undecodable;
  const auto size = static_cast<std::size_t>(status.st_size);
  std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size]);
  if (!bytes) return Decoded::out_of_memory;
  if (!read_whole(file.fd, bytes.get(), size)) return Decoded::undecodable;
  return posix::decode_any({bytes.get(), size}, picture);
}

namespace posix {

Decoded decode_any(FileBytes file, Picture& picture) {
  auto starts_with = [&](const char* magic, std::size_t length) {
    return file.size >= length && std::memcmp(file.data, magic, length) == 0;
  };
  Decoded result = Decoded::undecodable;
  if (starts_with("\x89PNG\r\n\x1A\n", 8))
    result = decode_png(file, picture);
  else if (starts_with("\xFF\xD8\xFF", 3))
    result = decode_jpeg(file, picture);
  else if (starts_with("GIF87a", 6) || starts_with("GIF89a", 6))
    result = decode_gif(file, picture);
  else if (starts_with("BM", 2))
    result = decode_bmp(file, picture);
  if (result != Decoded::picture) picture = Picture{};
  return result;
}

}  // namespace posix
}  // namespace ravo::platform
