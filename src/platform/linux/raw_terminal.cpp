// Raw terminals: a printer port carries bytes, not lines of text.

#include <termios.h>

#include "platform/linux/posix_device.h"

namespace ravo::platform::posix {

void make_raw(int fd) {
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) return;
  settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                             IXANY | IMAXBEL);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // One byte minimum and no inter-byte timer: an empty non-blocking read says EAGAIN, and the
  // transfer's own deadline decides how long to wait.
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSANOW, &settings);
}

}  // namespace ravo::platform::posix
