#include "api/uri.h"

#include <climits>
#include <cstring>
#include <iterator>
#include <utility>

#include "api/text/utf8.h"

namespace ravo::api {

namespace {

using std::string_view;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(string_view a, string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Well-formed UTF-8 with no C0 or C1 control character and no DEL: nothing that would cut a name short at
// the system's NUL or send a command to a terminal.
bool is_clean_text(string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t at = 0; at < text.size();) {
    char32_t cp = 0;
    const std::size_t length = text::decode_utf8(bytes, text.size(), at, cp);
    if (length == 0 || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
    at += length;
  }
  return true;
}

// Decimal digits only, 1 to `largest`.
bool parse_positive(string_view text, long long largest, int& value) {
  if (text.empty()) return false;
  long long number = 0;
  for (char c : text) {
    if (!is_digit(c)) return false;
    number = number * 10 + (c - '0');
    if (number > largest) return false;  // stops before it could overflow, whatever the leading zeros
  }
  if (number < 1) return false;
  value = static_cast<int>(number);
  return true;
}

bool parse_hex4(string_view text, int& value) {
  if (text.size() != 4) return false;
  int number = 0;
  for (char c : text) {
    if (!is_hex_digit(c)) return false;
    number = number * 16 + (is_digit(c) ? c - '0' : lower(c) - 'a' + 10);
  }
  value = number;
  return true;
}

// Calls `each` with every piece of `text` between separators; stops at the first false.
template <class Each>
bool split(string_view text, char separator, Each each) {
  for (;;) {
    const std::size_t end = text.find(separator);
    if (!each(text.substr(0, end))) return false;
    if (end == string_view::npos) return true;
    text.remove_prefix(end + 1);
  }
}

// Four decimal numbers 0-255 without leading zeros.
bool is_ipv4(string_view text) {
  int parts = 0;
  return split(text, '.',
               [&](string_view part) {
                 int value = 0;
                 if (++parts > 4 || part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0'))
                   return false;
                 return part == "0" || parse_positive(part, 255, value);
               }) &&
         parts == 4;
}

// Eight groups of 1-4 hexadecimal digits joined by ':', or fewer with one "::" standing for the rest; the
// last two groups may be written as an IPv4 literal.
bool is_ipv6(string_view text) {
  int groups = 0;
  bool compressed = false;
  std::size_t at = 0;
  if (text.substr(0, 2) == "::") {
    compressed = true;
    at = 2;
    if (at == text.size()) return true;
  }
  for (;;) {
    std::size_t end = text.find(':', at);
    if (end == string_view::npos) end = text.size();
    const string_view piece = text.substr(at, end - at);
    if (piece.empty()) return false;
    if (end == text.size() && piece.find('.') != string_view::npos) {
      if (!is_ipv4(piece)) return false;
      groups += 2;
    } else {
      if (piece.size() > 4) return false;
      for (char c : piece)
        if (!is_hex_digit(c)) return false;
      groups += 1;
    }
    if (end == text.size()) break;
    if (end + 1 < text.size() && text[end + 1] == ':') {
      if (compressed) return false;
      compressed = true;
      at = end + 2;
      if (at == text.size()) break;
    } else {
      at = end + 1;
      if (at == text.size()) return false;  // a lone ':' at the end
    }
  }
  return compressed ? groups <= 7 : groups == 8;
}

// A label that the system's address parser reads as a number: decimal, octal, or 0x hexadecimal.
bool is_numeric_label(string_view label) {
  const bool hexadecimal = label.size() >= 2 && label[0] == '0' && lower(label[1]) == 'x';
  if (hexadecimal) label.remove_prefix(2);
  for (char c : label)
    if (hexadecimal ? !is_hex_digit(c) : !is_digit(c)) return false;
  return true;
}

// A name for the resolver, or an IPv4 literal. A name made of numbers only would be read as an address
// in one of the old short forms ("10.1" is 10.0.0.1, "0x7f.1" is 127.0.0.1), so only the dotted quad is
// taken.
bool is_host(string_view host) {
  if (host.empty() || host.size() > 253) return false;
  string_view labels = host;
  if (labels.back() == '.') labels.remove_suffix(1);
  bool numeric = true;
  const bool named = split(labels, '.', [&](string_view label) {
    if (label.empty() || label.size() > 63) return false;
    for (char c : label)
      if (!is_letter(c) && !is_digit(c) && c != '-' && c != '_') return false;
    numeric = numeric && is_numeric_label(label);
    return true;
  });
  return named && (!numeric || is_ipv4(host));
}

// NAME and PATH: not empty, and not the "//" of an authority, which these schemes do not have.
bool is_local_name(string_view name) { return !name.empty() && name.substr(0, 2) != "//"; }

bool parse_tcp(string_view rest, PrinterUri& uri) {
  if (rest.substr(0, 2) != "//") return false;
  rest.remove_prefix(2);
  string_view host;
  string_view after;  // what follows the host: empty, or ":PORT"
  if (!rest.empty() && rest[0] == '[') {
    const std::size_t close = rest.find(']');
    if (close == string_view::npos) return false;
    host = rest.substr(1, close - 1);
    after = rest.substr(close + 1);
    if (!is_ipv6(host)) return false;
  } else {
    const std::size_t colon = rest.find(':');
    host = rest.substr(0, colon);
    if (colon != string_view::npos) after = rest.substr(colon);
    if (!is_host(host)) return false;
  }
  uri.port = PrinterUri::default_port;
  if (!after.empty() && (after[0] != ':' || !parse_positive(after.substr(1), 65535, uri.port))) return false;
  uri.host.assign(host);
  return true;
}

// The keys a serial URI's query may hold, each at most once.
struct QueryKey {
  string_view key;
  int PrinterUri::*field;
  long long largest;
};

constexpr QueryKey serial_keys[] = {
    {"baud", &PrinterUri::baud, INT_MAX},
};

bool parse_serial(string_view rest, PrinterUri& uri) {
  const std::size_t question = rest.find('?');
  const string_view name = rest.substr(0, question);
  if (!is_local_name(name)) return false;
  uri.baud = PrinterUri::default_baud;
  if (question != string_view::npos) {
    bool seen[std::size(serial_keys)] = {};
    const bool parsed = split(rest.substr(question + 1), '&', [&](string_view pair) {
      const std::size_t equals = pair.find('=');
      if (equals == string_view::npos) return false;
      for (std::size_t k = 0; k < std::size(serial_keys); ++k) {
        if (pair.substr(0, equals) != serial_keys[k].key) continue;
        if (seen[k]) return false;
        seen[k] = true;
        return parse_positive(pair.substr(equals + 1), serial_keys[k].largest, uri.*serial_keys[k].field);
      }
      return false;  // a key nobody reads is a typo, not something to ignore
    });
    if (!parsed) return false;
  }
  uri.name.assign(name);
  return true;
}

bool parse_lpt(string_view rest, PrinterUri& uri) {
  if (!is_local_name(rest) || rest.find('?') != string_view::npos) return false;
  uri.name.assign(rest);
  return true;
}

bool parse_usb(string_view rest, PrinterUri& uri) {
  if (rest.empty()) return true;  // the first printer: vendor and product stay any_id
  return rest.size() == 9 && rest[4] == ':' && parse_hex4(rest.substr(0, 4), uri.vendor) &&
         parse_hex4(rest.substr(5), uri.product);
}

bool parse_file(string_view rest, PrinterUri& uri) {
  if (!is_local_name(rest) || rest.find('?') != string_view::npos) return false;
  uri.path.assign(rest);
  return true;
}

struct Scheme {
  string_view name;
  UriKind kind;
  bool (*parse)(string_view rest, PrinterUri& uri);  // rest: what follows "name:"
};

constexpr Scheme schemes[] = {
    {"tcp", UriKind::tcp, parse_tcp}, {"serial", UriKind::serial, parse_serial}, {"lpt", UriKind::lpt, parse_lpt},
    {"usb", UriKind::usb, parse_usb}, {"file", UriKind::file, parse_file},
};

}  // namespace

int parse_uri(string_view text, PrinterUri& uri) {
  if (!is_clean_text(text) || (!text.empty() && text.back() == ' ')) return uri_malformed;
  const std::size_t colon = text.find(':');
  if (colon == string_view::npos) return uri_malformed;
  for (const Scheme& scheme : schemes) {
    if (!equal_ignoring_case(text.substr(0, colon), scheme.name)) continue;
    PrinterUri parsed;
    parsed.kind = scheme.kind;
    if (!scheme.parse(text.substr(colon + 1), parsed)) return uri_malformed;
    uri = std::move(parsed);
    return 0;
  }
  return uri_malformed;
}

int parse_uri(const char* text, PrinterUri& uri) {
  if (text == nullptr) return uri_malformed;
  return parse_uri(string_view(text, std::strlen(text)), uri);
}

}  // namespace ravo::api
