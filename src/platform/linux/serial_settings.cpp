// Serial line settings as termios: raw 8N1, no flow control, DTR on, RTS off.

#include <sys/ioctl.h>
#include <termios.h>

#include <cstdint>
#include <iterator>

#include "platform/linux/posix_device.h"
#include "platform/os_error.h"

namespace ravo::platform {

namespace {

struct Speed {
  std::uint32_t rate;
  speed_t constant;
};

constexpr Speed standard_speeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},
#ifdef B460800
    {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},   {1000000, B1000000},
    {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
#endif
};

const Speed* find_standard_speed(std::uint32_t rate) {
  for (const Speed& speed : standard_speeds)
    if (speed.rate == rate) return &speed;
  return nullptr;
}

}  // namespace

void apply_serial_line_settings(Handle handle, std::uint32_t baud_rate) {
  posix::Device& d = posix::device(handle);
  termios settings{};
  if (!d.terminal) return;
  if (::tcgetattr(d.fd, &settings) != 0) {
    remember_os_error();
    return;
  }
  ::cfmakeraw(&settings);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  // CLOCAL: the port works without a carrier, as the Windows settings ignore DCD.
  settings.c_cflag |= CS8 | CREAD | CLOCAL;
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // One byte minimum and no inter-byte timer: an empty non-blocking read says EAGAIN, and the
  // transfer's own deadline decides how long to wait.
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  // Baud rate 0 would hang up the line; it is left as it is, as Windows refuses it.
  const Speed* standard = find_standard_speed(baud_rate);
  if (standard != nullptr) {
    ::cfsetispeed(&settings, standard->constant);
    ::cfsetospeed(&settings, standard->constant);
  }
  if (::tcsetattr(d.fd, TCSANOW, &settings) != 0) remember_os_error();
  if (standard == nullptr && baud_rate != 0) posix::set_arbitrary_baud_rate(d.fd, baud_rate);

  int dtr = TIOCM_DTR;
  int rts = TIOCM_RTS;
  ::ioctl(d.fd, TIOCMBIS, &dtr);
  ::ioctl(d.fd, TIOCMBIC, &rts);
}

}  // namespace ravo::platform
