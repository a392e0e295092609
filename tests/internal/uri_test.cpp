// Printer URIs taken apart: a table of texts, each with what it gives (or malformed) and why the row is
// there. Every field of the result is compared, and a refused text must leave the caller's value alone.

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "api/uri.h"

namespace {

using namespace std::string_literals;
using ravo::api::PrinterUri;
using ravo::api::UriKind;

// Builds the value expected from a tcp text. The fields that do not belong to the kind keep the
// defaults of PrinterUri, and because describe prints them as well, a parse that fills in a
// foreign field fails its row. The other builders below work the same way.
PrinterUri tcp(std::string host, int port) {
  PrinterUri uri;
  uri.kind = UriKind::tcp;
  uri.host = std::move(host);
  uri.port = port;
  return uri;
}

// The rate is a required argument, so a row that leaves out the query has to state the default
// itself: "serial:COM3" expects 9600.
PrinterUri serial(std::string name, int baud) {
  PrinterUri uri;
  uri.kind = UriKind::serial;
  uri.name = std::move(name);
  uri.baud = baud;
  return uri;
}

PrinterUri lpt(std::string name) {
  PrinterUri uri;
  uri.kind = UriKind::lpt;
  uri.name = std::move(name);
  return uri;
}

// Called without arguments it gives any_id for both ids, which is what a bare "usb:" must parse
// to. The rows with ids pass both, since a vendor without a product is malformed.
PrinterUri usb(int vendor = PrinterUri::any_id, int product = PrinterUri::any_id) {
  PrinterUri uri;
  uri.kind = UriKind::usb;
  uri.vendor = vendor;
  uri.product = product;
  return uri;
}

// Besides giving expected values, this builds the marker value "left alone" that the tests put in
// the output before a parse, so that a refused text can be seen to have changed nothing.
PrinterUri file(std::string path) {
  PrinterUri uri;
  uri.kind = UriKind::file;
  uri.path = std::move(path);
  return uri;
}

// Every field, so that a row compares all of them and a failure shows the whole value.
std::string describe(const PrinterUri& uri) {
  // Indexed by the numeric value of the kind, so the names must stand in the order of the UriKind
  // enumerators, and a new kind needs its name here before any value of that kind is described.
  static const char* const kinds[] = {"tcp", "serial", "lpt", "usb", "file"};
  // The brackets make an empty text, or one with a space at its end, visible in a failure message.
  return std::string(kinds[static_cast<int>(uri.kind)]) + " host=[" + uri.host + "] port=" + std::to_string(uri.port) +
         " name=[" + uri.name + "] baud=" + std::to_string(uri.baud) + " vendor=" + std::to_string(uri.vendor) +
         " product=" + std::to_string(uri.product) + " path=[" + uri.path + "]";
}

// An optional without a value, used in the table as the expectation that the text is refused. It
// is defined ahead of the table because the objects of one source file that need run-time
// initialization are set up in the order of their definitions.
const std::optional<PrinterUri> malformed;

// One text and its outcome. The row's number is not stored: the test takes it from the position in
// the table.
struct Row {
  // A std::string and not a C string, because some rows hold a NUL inside the text. Those rows use
  // the s suffix, which keeps the full length of the literal; a plain literal would be converted
  // only up to its first NUL.
  std::string text;
  // With a value, the text must parse to exactly that value; without one, it must be refused.
  std::optional<PrinterUri> expected;
  const char* why;
};

// The longest label accepted. Row 21 uses it as it is, and row 46 adds one letter to get 64.
const std::string label63(63, 'a');
// Three labels of 63 with a dot after each make 192 characters, and the last label of 61 brings
// the name to 253. The last label is short on purpose of the limits: row 47 adds a letter and
// makes it 62, still a valid label, so only the total of 254 can be the cause of the refusal.
const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');

// The numbers in the comments are array positions, the same ones the test prints on failure, so a
// row put in the middle means renumbering those after it. Limits come in pairs, one row on the
// limit and one just past it: port 65535 and 65536, baud 2147483647 and 2147483648. Rows 48 to 55
// belong with rows 2, 6, 7 and 20: a host made only of numbers must be a strict four-part address,
// while "0x7f.example" has a label that is no number and passes as a name.
const Row rows[] = {
    // tcp://HOST[:PORT]
    /*  0*/ {"tcp://printer.local", tcp("printer.local", 9100), "port 9100 when left out"},
    /*  1*/ {"tcp://printer.local:9101", tcp("printer.local", 9101), "a port given"},
    /*  2*/ {"tcp://192.0.2.7", tcp("192.0.2.7", 9100), "an IPv4 literal is a host"},
    /*  3*/ {"tcp://192.0.2.7:1", tcp("192.0.2.7", 1), "lowest port"},
    /*  4*/ {"tcp://h:65535", tcp("h", 65535), "highest port, one-letter name"},
    /*  5*/ {"tcp://h:09100", tcp("h", 9100), "leading zeros of a port are decimal, not octal"},
    /*  6*/ {"tcp://0.0.0.0", tcp("0.0.0.0", 9100), "a lone 0 is not a leading zero"},
    /*  7*/ {"tcp://255.255.255.255", tcp("255.255.255.255", 9100), "largest octets"},
    /*  8*/ {"tcp://[::1]", tcp("::1", 9100), "bracketed IPv6, brackets dropped, default port"},
    /*  9*/ {"tcp://[::1]:9100", tcp("::1", 9100), "bracketed IPv6 with a port"},
    /* 10*/ {"tcp://[2001:db8::7]:1", tcp("2001:db8::7", 1), "compression in the middle"},
    /* 11*/ {"tcp://[1:2:3:4:5:6:7:8]", tcp("1:2:3:4:5:6:7:8", 9100), "all eight groups"},
    /* 12*/ {"tcp://[1:2:3:4:5:6:7::]", tcp("1:2:3:4:5:6:7::", 9100), ":: standing for one group"},
    /* 13*/ {"tcp://[::]", tcp("::", 9100), "the unspecified address"},
    /* 14*/ {"tcp://[::ffff:192.0.2.1]", tcp("::ffff:192.0.2.1", 9100), "IPv4 tail of an IPv6 literal"},
    /* 15*/ {"tcp://[FE80::ABCD]", tcp("FE80::ABCD", 9100), "upper-case hexadecimal"},
    /* 16*/ {"TCP://Printer:9100", tcp("Printer", 9100), "scheme in any case; the host keeps its case"},
    /* 17*/ {"tcp://my_printer-2", tcp("my_printer-2", 9100), "underscore and hyphen in a name"},
    /* 18*/ {"tcp://printer.local.", tcp("printer.local.", 9100), "one trailing dot (a rooted name)"},
    /* 19*/ {"tcp://3com", tcp("3com", 9100), "a name may begin with a digit"},
    /* 20*/ {"tcp://0x7f.example", tcp("0x7f.example", 9100), "one numeric-looking label does not make an address"},
    /* 21*/ {"tcp://" + label63, tcp(label63, 9100), "a label of 63 characters"},
    /* 22*/ {"tcp://" + name253, tcp(name253, 9100), "a name of 253 characters"},
    /* 23*/ {"tcp", malformed, "no scheme separator"},
    /* 24*/ {"tcp:printer", malformed, "tcp without //"},
    /* 25*/ {"tcp:/printer", malformed, "tcp with one slash"},
    /* 26*/ {"tcp://", malformed, "no host"},
    /* 27*/ {"tcp://:9100", malformed, "a port without a host"},
    /* 28*/ {"tcp://printer:", malformed, "an empty port"},
    /* 29*/ {"tcp://printer:0", malformed, "port 0"},
    /* 30*/ {"tcp://printer:65536", malformed, "port just over the range"},
    /* 31*/ {"tcp://printer:99999999999999999999999", malformed, "a port that would overflow"},
    /* 32*/ {"tcp://printer:+9100", malformed, "a signed port"},
    /* 33*/ {"tcp://printer:9100/", malformed, "a slash after the port"},
    /* 34*/ {"tcp://printer:9100x", malformed, "junk after the port"},
    /* 35*/ {"tcp://printer:91:00", malformed, "two colons"},
    /* 36*/ {"tcp://printer/queue", malformed, "a path"},
    /* 37*/ {"tcp://user@printer", malformed, "user info"},
    /* 38*/ {"tcp://printer?timeout=1", malformed, "a query"},
    /* 39*/ {"tcp://pri%6Eter", malformed, "percent-escapes are not decoded, and '%' is no name character"},
    /* 40*/ {"tcp://a b", malformed, "a space in a name"},
    /* 41*/ {"tcp://caf\xC3\xA9", malformed, "non-ASCII names must be given in their ASCII form"},
    /* 42*/ {"tcp://a..b", malformed, "an empty label"},
    /* 43*/ {"tcp://.printer", malformed, "a leading dot"},
    /* 44*/ {"tcp://printer..", malformed, "two trailing dots"},
    /* 45*/ {"tcp://.", malformed, "a dot alone"},
    /* 46*/ {"tcp://" + label63 + "a", malformed, "a label of 64 characters"},
    /* 47*/ {"tcp://" + name253 + "b", malformed, "a name of 254 characters"},
    /* 48*/ {"tcp://256.1.1.1", malformed, "an octet over 255"},
    /* 49*/ {"tcp://192.0.2", malformed, "three numbers: the resolver would read 192.0.0.2"},
    /* 50*/ {"tcp://10.1", malformed, "two numbers: 10.0.0.1 to the resolver"},
    /* 51*/ {"tcp://3221225985", malformed, "one number: an address to the resolver"},
    /* 52*/ {"tcp://0x7f.0.0.1", malformed, "a hexadecimal octet: 127.0.0.1 to the resolver"},
    /* 53*/ {"tcp://010.0.0.1", malformed, "a leading zero: octal 8.0.0.1 to the resolver"},
    /* 54*/ {"tcp://1.2.3.4.5", malformed, "five numbers"},
    /* 55*/ {"tcp://1.2.3.4.", malformed, "an address with a trailing dot"},
    /* 56*/ {"tcp://::1", malformed, "IPv6 without brackets"},
    /* 57*/ {"tcp://[::1", malformed, "an unclosed bracket"},
    /* 58*/ {"tcp://[::1]x", malformed, "junk after the bracket"},
    /* 59*/ {"tcp://[::1]:", malformed, "an empty port after the bracket"},
    /* 60*/ {"tcp://[::1]:65536", malformed, "port range checked after a literal too"},
    /* 61*/ {"tcp://[]", malformed, "empty brackets"},
    /* 62*/ {"tcp://[printer]", malformed, "a name in brackets"},
    /* 63*/ {"tcp://[192.0.2.1]", malformed, "an IPv4 literal in brackets"},
    /* 64*/ {"tcp://[1::2::3]", malformed, "two compressions"},
    /* 65*/ {"tcp://[:::]", malformed, "three colons"},
    /* 66*/ {"tcp://[1:2:3:4:5:6:7:8:9]", malformed, "nine groups"},
    /* 67*/ {"tcp://[1:2:3:4:5:6:7]", malformed, "seven groups without ::"},
    /* 68*/ {"tcp://[1:2:3:4:5:6:7:8::]", malformed, ":: with eight groups beside it"},
    /* 69*/ {"tcp://[12345::1]", malformed, "a group of five digits"},
    /* 70*/ {"tcp://[:1:2:3:4:5:6:7]", malformed, "a lone leading colon"},
    /* 71*/ {"tcp://[1:2:3:4:5:6:7:]", malformed, "a lone trailing colon"},
    /* 72*/ {"tcp://[::g]", malformed, "not a hexadecimal digit"},
    /* 73*/ {"tcp://[::1.2.3.4:5]", malformed, "an IPv4 part before the end"},
    /* 74*/ {"tcp://[::ffff:256.0.0.1]", malformed, "a bad IPv4 tail"},
    /* 75*/ {"tcp://[fe80::1%eth0]", malformed, "a zone id"},
    /* 76*/ {"tcp://[fe80::1%25eth0]", malformed, "a percent-encoded zone id"},

    // serial:NAME[?baud=N]
    /* 77*/ {"serial:COM3", serial("COM3", 9600), "9600 baud when left out"},
    /* 78*/ {"serial:/dev/ttyUSB0?baud=115200", serial("/dev/ttyUSB0", 115200), "a device path and a rate"},
    /* 79*/ {"serial:COM3?baud=1", serial("COM3", 1), "the smallest rate"},
    /* 80*/ {"serial:COM3?baud=2147483647", serial("COM3", 2147483647), "the largest int"},
    /* 81*/ {"serial:COM3?baud=0019200", serial("COM3", 19200), "leading zeros of a rate"},
    /* 82*/ {"SeRiAl:com3", serial("com3", 9600), "scheme in any case; the name keeps its case"},
    /* 83*/
    {"serial:/dev/serial/by-id/usb-P%41-if00", serial("/dev/serial/by-id/usb-P%41-if00", 9600),
     "percent-escapes kept as written"},
    /* 84*/ {"serial:", malformed, "no name"},
    /* 85*/ {"serial:?baud=9600", malformed, "no name before the query"},
    /* 86*/ {"serial://COM3", malformed, "the authority form"},
    /* 87*/ {"serial:COM3?", malformed, "an empty query"},
    /* 88*/ {"serial:COM3?baud", malformed, "a key without a value"},
    /* 89*/ {"serial:COM3?baud=", malformed, "an empty value"},
    /* 90*/ {"serial:COM3?baud=0", malformed, "zero baud"},
    /* 91*/ {"serial:COM3?baud=-9600", malformed, "a negative rate"},
    /* 92*/ {"serial:COM3?baud=2147483648", malformed, "one over the largest int"},
    /* 93*/ {"serial:COM3?baud=96%30", malformed, "an escaped digit is not decoded"},
    /* 94*/ {"serial:COM3?baud=9600&baud=9600", malformed, "a key repeated, even with the same value"},
    /* 95*/ {"serial:COM3?baud=9600&", malformed, "an empty pair after '&'"},
    /* 96*/ {"serial:COM3?Baud=9600", malformed, "keys are lower case"},
    /* 97*/ {"serial:COM3?parity=N", malformed, "an unknown key"},
    /* 98*/ {"serial:COM3?baud=9600&parity=N", malformed, "an unknown key after a good one"},
    /* 99*/ {"serial:COM3?baud=9600?baud=1", malformed, "a second '?' is part of the value"},
    /*100*/ {"serial:COM3?baud=9600 ", malformed, "a trailing space"},

    // lpt:NAME
    /*101*/ {"lpt:LPT1", lpt("LPT1"), "a Windows port name"},
    /*102*/ {"lpt:/dev/usb/lp0", lpt("/dev/usb/lp0"), "a device path"},
    /*103*/ {"lpt:", malformed, "no name"},
    /*104*/ {"lpt://LPT1", malformed, "the authority form"},
    /*105*/ {"lpt:LPT1?baud=9600", malformed, "lpt has no query"},

    // usb: and usb:VVVV:PPPP
    /*106*/ {"usb:", usb(), "the first printer"},
    /*107*/ {"usb:04b8:0e15", usb(0x04B8, 0x0E15), "vendor and product ids"},
    /*108*/ {"usb:04B8:0E15", usb(0x04B8, 0x0E15), "upper-case hexadecimal"},
    /*109*/ {"usb:0000:ffff", usb(0x0000, 0xFFFF), "the extremes are ids, not the first printer"},
    /*110*/ {"USB:04b8:0e15", usb(0x04B8, 0x0E15), "scheme in any case"},
    /*111*/ {"usb", malformed, "no colon"},
    /*112*/ {"usb:04b8", malformed, "a vendor without a product"},
    /*113*/ {"usb:04b8:", malformed, "an empty product"},
    /*114*/ {"usb::0e15", malformed, "an empty vendor"},
    /*115*/ {"usb::", malformed, "both empty"},
    /*116*/ {"usb:04b8:0e15:", malformed, "junk after the product"},
    /*117*/ {"usb:4b8:e15", malformed, "three digits"},
    /*118*/ {"usb:004b8:0e15", malformed, "five digits"},
    /*119*/ {"usb:0x4b:0e15", malformed, "a 0x prefix"},
    /*120*/ {"usb:04g8:0e15", malformed, "not a hexadecimal digit"},
    /*121*/ {"usb:04b8-0e15", malformed, "the wrong separator"},
    /*122*/ {"usb:+4b8:0e15", malformed, "a sign"},
    /*123*/ {"usb://04b8:0e15", malformed, "the authority form"},

    // file:PATH
    /*124*/ {"file:/tmp/receipt.bin", file("/tmp/receipt.bin"), "an absolute path"},
    /*125*/ {"file:receipt.bin", file("receipt.bin"), "a relative path"},
    /*126*/ {"file:C:\\spool\\out.prn", file("C:\\spool\\out.prn"), "a Windows path with its colon and backslashes"},
    /*127*/ {"file:My Receipts/out.bin", file("My Receipts/out.bin"), "a space inside a path"},
    /*128*/ {"file:a%20b", file("a%20b"), "percent-escapes are not decoded"},
    /*129*/ {"file:a#b", file("a#b"), "'#' is an ordinary character (no fragments)"},
    /*130*/ {"file:caf\xC3\xA9.bin", file("caf\xC3\xA9.bin"), "UTF-8 in a path"},
    /*131*/ {"FILE:x", file("x"), "scheme in any case"},
    /*132*/ {"file:", malformed, "an empty path"},
    /*133*/ {"file:///tmp/receipt.bin", malformed, "the authority form of other file URIs"},
    /*134*/ {"file:out.bin?append=1", malformed, "file has no query"},
    /*135*/ {"file:out.bin ", malformed, "a trailing space"},
    /*136*/ {"file:caf\xE9.bin", malformed, "a Latin-1 byte: not UTF-8"},
    /*137*/ {"file:\xC0\xAF", malformed, "an overlong UTF-8 form of '/'"},
    /*138*/ {"file:\xED\xA0\x80", malformed, "a surrogate"},
    /*139*/ {"file:a\nb", malformed, "a line feed"},
    /*140*/ {"file:a\tb", malformed, "a tab"},
    /*141*/ {"file:a\x1B", malformed, "ESC"},
    /*142*/ {"file:a\x7F", malformed, "DEL"},
    /*143*/ {"file:a\xC2\x85", malformed, "a C1 control (NEL), in UTF-8"},
    /*144*/ {"file:a\0b"s, malformed, "a NUL inside the text would cut the path short"},
    /*145*/ {"\0file:a"s, malformed, "a NUL before the scheme"},

    // the scheme
    /*146*/ {"", malformed, "empty"},
    /*147*/ {":", malformed, "an empty scheme"},
    /*148*/ {"://printer", malformed, "an empty scheme before //"},
    /*149*/ {"http://printer", malformed, "an unknown scheme"},
    /*150*/ {"tcpx://printer", malformed, "a known scheme's name as a prefix"},
    /*151*/ {"tc://printer", malformed, "a prefix of a known scheme"},
    /*152*/ {" tcp://printer", malformed, "a leading space"},
    /*153*/ {"tcp ://printer", malformed, "a space before the colon"},
    /*154*/ {"printer.local:9100", malformed, "a host and port without a scheme"},
    /*155*/ {"C:\\spool\\out.prn", malformed, "a bare Windows path: its drive letter is no scheme"},
    /*156*/ {"t\xC3\xA9p://printer", malformed, "non-ASCII in a scheme"},
};

// Runs each row through the string_view form first, then through the C string form where the text
// allows it. The checks are EXPECT and not ASSERT, so one failing row does not hide the rows after
// it.
TEST(UriParsing, Table) {
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    // Added to the message of any failure until the end of this turn of the loop, which is how a
    // failure is traced back to its row.
    SCOPED_TRACE("row " + std::to_string(i) + " \"" + row.text + "\": " + row.why);
    const PrinterUri before = file("left alone");
    // The output starts as a copy of a filled-in value, not an empty one. A refused parse that
    // reset the fields or left a half-read host behind would then show in the comparison with
    // before.
    PrinterUri uri = before;
    // The view is made from the std::string and so carries its length: in row 144 the parser sees
    // all eight bytes, "file:a", the NUL and "b", and has to refuse them.
    const int result = ravo::api::parse_uri(std::string_view(row.text), uri);
    if (row.expected) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(describe(uri), describe(*row.expected));
    } else {
      EXPECT_EQ(result, ravo::api::uri_malformed);
      // The return code alone is not enough, since a parser could report the error after it had
      // already written some fields.
      EXPECT_EQ(describe(uri), describe(before));
    }
    // The C string form agrees wherever the text is a C string.
    if (row.text.find('\0') == std::string::npos) {
      // A new copy of the marker value, so that this parse cannot pass on what the first one left
      // in uri.
      PrinterUri from_c_string = before;
      // Compared with the first form's result and not with the row again, which covers accepted
      // and refused texts with the same two lines. Texts holding a NUL are skipped because the two
      // forms rightly differ there: as a C string, row 144 is just "file:a", which is valid.
      EXPECT_EQ(ravo::api::parse_uri(row.text.c_str(), from_c_string), result);
      EXPECT_EQ(describe(from_c_string), describe(uri));
    }
  }
}

TEST(UriParsing, CStringEndsAtItsNul) {
  PrinterUri uri = file("left alone");
  // A null pointer counts as a malformed text, with the output left alone as for any other
  // refusal. The cast gives the null the type of a C string, so it is that form which is called.
  EXPECT_EQ(ravo::api::parse_uri(static_cast<const char*>(nullptr), uri), ravo::api::uri_malformed);
  EXPECT_EQ(describe(uri), describe(file("left alone")));
  // A C caller's string is whatever comes before its NUL: the bytes after it are never looked at.
  const char text[] = "file:a\0b";
  // The same bytes as in row 144 of the table, where the string_view form refuses them. Here the
  // text ends at its first NUL, so the path is "a" and the parse succeeds.
  EXPECT_EQ(ravo::api::parse_uri(text, uri), 0);
  EXPECT_EQ(describe(uri), describe(file("a")));
}

// Starts from a value with host, port, name and baud all filled in, then parses "usb:", which
// supplies none of them. The result must equal a newly built usb(), so a successful parse has to
// reset the fields its kind does not use.
TEST(UriParsing, ParsedValueReplacesAnEarlierOne) {
  // A value filled in by one parse gets none of its fields from an earlier one of another kind.
  PrinterUri uri = tcp("printer", 9101);
  // The tcp builder leaves name and baud at their defaults, where a leftover would not show, so
  // they are given other values by hand.
  uri.name = "stale";
  uri.baud = 1;
  // ASSERT stops the test here on a refusal, because a refused parse keeps the old value and the
  // comparison below would then only repeat the failure.
  ASSERT_EQ(ravo::api::parse_uri("usb:", uri), 0);
  EXPECT_EQ(describe(uri), describe(usb()));
}

}  // namespace
