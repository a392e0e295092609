// The demo: a short styled receipt sent through the Com family to a pseudo-terminal that stands in for a
// serial printer, and what the printer received, as hexadecimal with the command names.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "RavoPrinterDll.h"
#include "escpos_listing.h"

namespace {

// The printer's side of the line: a pseudo-terminal master.
class SerialPrinter {
 public:
  SerialPrinter() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    device_ = ::ptsname(master_);
  }
  ~SerialPrinter() {
    if (master_ >= 0) ::close(master_);
  }
  bool ready() const { return !device_.empty(); }
  char* device() { return device_.data(); }

  // Everything sent so far: reads until the line has been quiet for 100 ms.
  std::vector<unsigned char> received() {
    std::vector<unsigned char> bytes;
    pollfd entry{master_, POLLIN, 0};
    while (::poll(&entry, 1, 100) > 0 && (entry.revents & POLLIN)) {
      unsigned char chunk[4096];
      const ssize_t n = ::read(master_, chunk, sizeof chunk);
      if (n <= 0) break;
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
  }

 private:
  int master_ = -1;
  std::string device_;
};

int print_text(int port, const char* text) {
  return WriteCom(port, const_cast<char*>(text), static_cast<int>(std::strlen(text)));
}

}  // namespace

int main() {
  SerialPrinter printer;
  if (!printer.ready()) {
    std::fprintf(stderr, "no pseudo-terminal available\n");
    return 1;
  }
  const int port = OpenComA(printer.device(), 9600);
  if (port < 1) {
    std::fprintf(stderr, "OpenComA(%s) failed: %d\n", printer.device(), port);
    return 1;
  }
  std::printf("Serial printer on %s, opened as port %d\n\n", printer.device(), port);

  CominitializePrinter(port);
  ComselectPrintModel(port, 0x38);  // emphasized, double height and width
  print_text(port, "RAVO COFFEE");
  ComprintAndFeedLine(port);
  ComselectPrintModel(port, 0x00);
  ComselectOrCancelUnderlineModel(port, 1);
  print_text(port, "Espresso      2.20");
  ComprintAndFeedLine(port);
  ComselectOrCancelUnderlineModel(port, 0);
  ComselectOrCancelInvertPrintModel(port, 1);
  print_text(port, " TOTAL        2.20 ");
  ComselectOrCancelInvertPrintModel(port, 0);
  ComprintAndFeedLine(port);
  ComselectCharacterSize(port, 0x00);
  ComselectOrCancelConvertPrintModel(port, 0);
  print_text(port, "Thank you");
  ComPrintAndCarriageReturn(port);
  ComprintAndFeedLine(port);

  const std::vector<unsigned char> bytes = printer.received();
  std::printf("%zu bytes received by the printer:\n\n%s", bytes.size(), ravo::demo::listing(bytes).c_str());
  return CloseCom(port) == 1 ? 0 : 1;
}
