// usbportwrite: the first accepted USB printer, opened for one block of bytes and closed again.

#include "base/pieces.h"
#include "export_bodies.h"
#include "result_codes.h"

namespace {

using ravo::codes::usb_one_shot::open_failed;
using ravo::codes::usb_one_shot::write_failed;

}  // namespace

// Null data with a positive length is refused by WriteUsb at the first piece: -10, nothing sent. A length
// above INT_MAX is refused with -10 before the open.
int ravo::body::usbportwrite(unsigned int length, char* data) {
  if (ravo::base::impossible_length(length)) return write_failed;
  const int port = OpenUsb();
  if (port < 1) return open_failed;
  const bool all = ravo::base::write_in_pieces(
      data, length, [&](const char* piece, int size) { return WriteUsb(port, const_cast<char*>(piece), size); });
  CloseUsb(port);
  return all ? 0 : write_failed;
}
