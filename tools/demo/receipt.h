#pragma once
// The demo receipt, sent through one family of the library's exported functions: a shop header in double
// size, item lines on tab stops, a reversed total, a barcode, a QR Code, a logo from a picture file, a status
// request and a cut.

#include <string>

#include "RavoPrinterDll.h"

namespace ravo::demo {

// One family's functions (Com, Net, uni, ...), all taking the port as the family takes it: an unsigned
// short port id, or the uni family's int handle.
template <typename Port>
struct BasicFamily {
  int (*initialize)(Port);
  int (*print_model)(Port, int);
  int (*character_size)(Port, int);
  int (*alignment)(Port, int);
  int (*invert)(Port, int);
  int (*tab_stops)(Port, char* const, int);
  int (*tab)(Port);
  int (*feed_line)(Port);
  int (*store_logo)(Port, char*);
  int (*print_stored_logo)(Port, int, int);
  int (*barcode_job)(Port, char*, char*, int, int, int, int, int);
  int (*qr_job)(Port, char*, int, int, int);
  int (*realtime_status)(Port, int);
  int (*cut)(Port, int);
  int (*write)(int, char*, int);
  // Reads at most length bytes of the printer's answer: the count read, 0 or less when none came.
  int (*read)(int, char*, int);
};
using Family = BasicFamily<unsigned short>;
using UniFamily = BasicFamily<int>;

#define RAVO_DEMO_FAMILY(F, write_fn, read_fn)                                                                         \
  {                                                                                                                    \
    F##initializePrinter, F##selectPrintModel, F##selectCharacterSize, F##selectAlignment,                             \
        F##selectOrCancelInvertPrintModel, F##setHorizontalmovementPosition, F##horizontalPositioning,                 \
        F##printAndFeedLine, F##DownLogo, F##printBmpInFLASH, F##PrintbarCodes, F##TwobarCodes, F##sendRealtimestatus, \
        F##selectCutPagerModerAndCutPager, write_fn, read_fn                                                           \
  }

// What the receipt carries, so that tests can check the page for it.
inline constexpr const char* barcode_digits = "401234567890";  // EAN-13 without its check digit
inline constexpr const char* barcode_text = "4012345678901";   // with it, as a reader gives it back
inline constexpr const char* qr_text = "https://ravo.example/r/2026-0417";
inline constexpr const char* shop_name = "RAVO COFFEE";

// The logo, in dots: a cup in a frame. It reaches the printer as a picture file, which the receipt stores
// as NV bit image 1 and prints from there.
inline constexpr int logo_width = 192;
inline constexpr int logo_height = 72;
bool logo_dot(int x, int y);

// Writes the logo to the path as a 1-bit BMP, a dot a black pixel; false when the file cannot be written.
bool write_logo_file(const std::string& path);

struct Outcome {
  bool sent = false;                 // every command was taken
  std::string failed_step;           // the first step that was not, when one was not
  int status[4] = {-1, -1, -1, -1};  // the answers to DLE EOT 1 to 4, -1 for none
};

// Prints the receipt on the port with the picture at logo_path as its logo; the port stays open. The
// path goes to the library as it stands, so it must be one the library's build can open.
template <typename Port>
Outcome print_receipt(const BasicFamily<Port>& family, int port, const std::string& logo_path);
extern template Outcome print_receipt(const Family&, int, const std::string&);
extern template Outcome print_receipt(const UniFamily&, int, const std::string&);

// The answer to DLE EOT n in words ("online, drawer closed", ...).
std::string status_words(int n, int answer);

}  // namespace ravo::demo
