// Output files on POSIX: an ordinary descriptor in the device record, so that write() bounds its waits
// and blocks the signals a full file system or size limit would raise.

#include "platform/output_file.h"

#include <fcntl.h>

#include "platform/linux/posix_device.h"
#include "platform/os_error.h"

namespace ravo::platform {

Handle open_output_file(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    remember_os_error();
    return nullptr;
  }
  return posix::adopt_descriptor(fd);
}

}  // namespace ravo::platform
