// Linux sets a baud rate without a Bnnn constant through termios2 and BOTHER. asm/termbits.h clashes
// with termios.h, so this file stands alone.

#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cstdint>

#include "platform/os_error.h"

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace ravo::platform::posix {

bool set_arbitrary_baud_rate(int fd, std::uint32_t baud_rate) {
  termios2 settings{};
  if (ioctl(fd, TCGETS2, &settings) != 0) {
    remember_os_error();
    return false;
  }
  settings.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  settings.c_ispeed = baud_rate;
  settings.c_ospeed = baud_rate;
  if (ioctl(fd, TCSETS2, &settings) == 0) return true;
  remember_os_error();
  return false;
}

}  // namespace ravo::platform::posix
