// usbportwrite: the first accepted USB printer, opened for one block of bytes and closed again.

#include "RavoPrinterDll.h"
#include "base/pieces.h"

namespace {

constexpr int open_failed = -4;
constexpr int write_failed = -10;

}  // namespace

// Null data with a positive length is refused by WriteUsb at the first piece: -10, nothing sent.
int usbportwrite(unsigned int length, char* data) {
  const int port = OpenUsb();
  if (port < 1) return open_failed;
  const bool all = ravo::base::write_in_pieces(
      data, length, [&](const char* piece, int size) { return WriteUsb(port, const_cast<char*>(piece), size); });
  CloseUsb(port);
  return all ? 0 : write_failed;
}
