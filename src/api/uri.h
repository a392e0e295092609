#pragma once
// A printer's address as libravo's callers write it, taken apart. Pure: nothing is opened, resolved or
// looked up here; the open does that with what the parse gives.
//
//   tcp://HOST[:PORT]      HOST a name, an IPv4 literal (1.2.3.4) or a bracketed IPv6 literal ([::1]);
//                          PORT 1-65535, 9100 when left out
//   serial:NAME[?baud=N]   NAME COM3 or /dev/ttyUSB0; N a positive decimal int, 9600 when left out; 8N1
//   lpt:NAME               a parallel port's name
//   usb:                   the first printer found
//   usb:VVVV:PPPP          vendor and product ids, exactly four hexadecimal digits each
//   file:PATH              bytes go to the file PATH
//
// What is taken as written and what is refused:
// - The scheme is matched without regard to ASCII case (Tcp://, SERIAL:), as URI schemes are; everything
//   else keeps its case (names, paths and hosts are passed on as written; the key is "baud" in lower
//   case). Hexadecimal digits may be either case.
// - Percent-escapes are not decoded: '%' is an ordinary character of a name or path, and "%41" stays three
//   characters. Names and paths are the operating system's, not URI-encoded text.
// - The whole text must be well-formed UTF-8 without control characters (U+0000-U+001F, U+007F-U+009F),
//   so a NUL inside a std::string_view, a '\n' or an ESC never reaches a device name or a resolver; it must
//   not end in a space.
// - NAME and PATH are not empty, do not start with "//" (the authority form of other schemes, such as
//   "serial://COM3" or "file:///tmp/x", would otherwise open a surprising name) and, for lpt: and file:,
//   hold no '?' (no query keys are defined for them).
// - A HOST name is letters, digits, '-', '_' and '.', at most 253 characters, with no empty label (one
//   trailing dot is allowed). A HOST of digits and dots only is an IPv4 literal and must be four decimal
//   numbers 0-255 without leading zeros (resolvers read "010" as octal and "1.2" as 1.0.0.2). An IPv6
//   literal is checked for its form (groups of 1-4 hexadecimal digits, at most one "::", an IPv4 tail
//   allowed); zone ids ("%eth0") are refused. User info, paths and queries after the host are refused.
// - PORT and N are decimal digits only (no sign, no spaces); leading zeros are allowed ("09100" is 9100).
// - serial's query is key=value pairs joined by '&': "baud" is the only key, and may appear once; an empty
//   query ("COM3?") is refused.

#include <string>
#include <string_view>

namespace ravo::api {

enum class UriKind { tcp, serial, lpt, usb, file };

struct PrinterUri {
  static constexpr int default_port = 9100;
  static constexpr int default_baud = 9600;
  static constexpr int any_id = -1;  // usb: without ids, the first printer found

  UriKind kind = UriKind::file;
  std::string host;  // tcp: a name or address literal, an IPv6 literal without its brackets
  int port = 0;      // tcp
  std::string name;  // serial, lpt
  int baud = 0;      // serial; the line is 8 data bits, no parity, 1 stop bit
  int vendor = any_id;
  int product = any_id;  // usb
  std::string path;      // file
};

// The value of RAVO_ERR_ARGUMENT, returned for every text that is not one of the forms above.
constexpr int uri_malformed = -1;

// RAVO_OK (0) with `uri` filled in, or uri_malformed with `uri` left as it was. A null `text` is
// malformed. Allocation failure is passed on as std::bad_alloc.
int parse_uri(const char* text, PrinterUri& uri);
int parse_uri(std::string_view text, PrinterUri& uri);

}  // namespace ravo::api
