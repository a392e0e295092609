/*
 * Turns one HTTP connection into one answer. A request is read, then either handed to the event
 * stream, which keeps the connection, or matched by path to a built-in file, the state, a
 * condition change or a page image. The stream carries only version numbers; the same number
 * stands in the state JSON, so a client can tell whether what it has is out of date. Job log,
 * printer status and stop flag are held by reference and must outlive the view.
 */
#include "live_view.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "endpoints.h"
#include "web_files.h"

namespace ravo::vprinter {

namespace {

constexpr int request_timeout_ms = 5000;
constexpr int event_poll_ms = 100;
constexpr int keep_alive_ms = 15000;

// The number at the head of text, read up to the end or a '/'; nullopt when there is none or it is huge.
std::optional<std::uint64_t> leading_number(std::string_view& text) {
  std::uint64_t n = 0;
  std::size_t digits = 0;
  // Twelve digits cannot overflow 64 bits. A thirteenth is left standing where the end or a '/'
  // must be, so the number is refused. "7/2" gives 7 and leaves "/2"; on refusal text stays as it
  // was.
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 12)
    n = n * 10 + static_cast<std::uint64_t>(text[digits++] - '0');
  if (digits == 0 || (digits < text.size() && text[digits] != '/')) return std::nullopt;
  text.remove_prefix(digits);
  return n;
}

// Length of the valid UTF-8 sequence at s (0: not one).
std::size_t utf8_length(std::string_view s) {
  // s must not be empty, since its first byte is read before any length check.
  const auto b = static_cast<unsigned char>(s[0]);
  std::size_t n = b < 0x80                 ? 1
                  : b >= 0xC2 && b <= 0xDF ? 2
                  : b >= 0xE0 && b <= 0xEF ? 3
                  : b >= 0xF0 && b <= 0xF4 ? 4
                                           : 0;
  if (n == 0 || n > s.size()) return 0;
  for (std::size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0;
  // After these four lead bytes the second byte has a narrower range than 80 to BF: E0 80 80, for
  // one, passes the loop above but is overlong.
  const auto b1 = static_cast<unsigned char>(n > 1 ? s[1] : 0);
  if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 > 0x9F) || (b == 0xF0 && b1 < 0x90) || (b == 0xF4 && b1 > 0x8F))
    return 0;  // overlong, surrogate or past U+10FFFF
  return n;
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t n = utf8_length(text.substr(i));
      if (n == 0) {
        out += "\\ufffd";  // not UTF-8: shown as a replacement character
        // Only the one bad byte is skipped, so a good character right behind it survives: FF 41
        // gives the replacement character and then A.
        ++i;
      } else {
        out.append(text.substr(i, n));
        i += n;
      }
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      // Six characters and the closing zero need 7 bytes.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else if (c == '<') {
      out += "\\u003c";  // never closes a script element, wherever the text ends up
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  return out + "\"";
}

LiveView::LiveView(const JobLog& jobs, PrinterStatus& status, const std::atomic<bool>& stopping, int send_timeout_ms)
    : jobs_(jobs), status_(status), stopping_(stopping), send_timeout_ms_(send_timeout_ms) {}

// Joins both counters, so that a change of either moves the number: job version 3 and status
// version 2 give 3 * 65536 + 2 = 196610.
std::uint64_t LiveView::version() const { return jobs_.version() * 0x10000 + (status_.version() & 0xFFFF); }

std::string LiveView::state_json() const {
  const std::uint32_t c = status_.conditions();
  std::ostringstream out;
  out << "{\"version\":" << version() << ",\"status\":{\"conditions\":" << json_string(conditions_text(c))
      << ",\"answers\":[";
  // What DLE EOT 1 to 4 answer now, as the page shows them.
  for (int n = 1; n <= 4; ++n) {
    // Two hex digits and the closing zero; realtime_status is asked for the same conditions c in
    // all four turns.
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", realtime_status(c, n).at(0));
    out << (n > 1 ? "," : "") << json_string(hex);
  }
  out << "]},\"jobs\":[";
  bool first_job = true;
  // The loop runs over a copy, so jobs can go on arriving meanwhile. It is taken after the version
  // above was read: a job change in between shows up early under the older number, and the next
  // event still differs from it.
  for (const JobRecord& j : jobs_.jobs()) {
    out << (first_job ? "" : ",") << "{\"id\":" << j.id << ",\"endpoint\":" << json_string(j.endpoint)
        << ",\"open\":" << (j.open ? "true" : "false") << ",\"bytes\":" << j.bytes << ",\"problems\":" << j.problems
        << ",\"pages\":[";
    // Page numbers in the URL start at 1; answer takes the 1 off again.
    for (std::size_t i = 0; i < j.pages.size(); ++i)
      out << (i ? "," : "") << "{\"url\":\"/page/" << j.id << "/" << i + 1 << "\",\"width\":" << j.pages[i].width
          << ",\"height\":" << j.pages[i].height << "}";
    out << "],\"listing\":" << json_string(j.listing) << "}";
    first_job = false;
  }
  out << "]}";
  return out.str();
}

// Runs on several connection threads at once, so what it touches must bear that, on_change
// included. HEAD is built just like GET here; serve leaves the body out when sending.
HttpResponse LiveView::answer(const HttpRequest& request) {
  const bool get = request.method == "GET" || request.method == "HEAD";
  const std::string& path = request.path;
  const std::string page_path = path == "/" ? "/index.html" : path;
  for (std::size_t i = 0; i < web_file_count; ++i) {
    if (page_path != web_files[i].path) continue;
    if (!get) return error_response(405);
    HttpResponse r;
    r.type = web_files[i].type;
    r.body.assign(reinterpret_cast<const char*>(web_files[i].data), web_files[i].size);
    r.headers.push_back({"Cache-Control", "no-cache"});
    return r;
  }
  if (path == "/state") {
    if (!get) return error_response(405);
    HttpResponse r;
    r.type = "application/json";
    r.body = state_json();
    r.headers.push_back({"Cache-Control", "no-store"});
    return r;
  }
  if (path == "/status") {
    if (request.method != "POST") return error_response(405);
    // Line ends and blanks behind the words are dropped, so "paper-out\n" reads as "paper-out".
    std::string text = request.body;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    const auto conditions = parse_conditions(text);
    // Refused before set, so a bad body leaves the condition as it was.
    if (!conditions) return error_response(400);
    status_.set(*conditions);
    if (on_change) on_change(conditions_text(*conditions));
    HttpResponse r;
    r.type = "application/json";
    // Built after the change, so the client sees its new condition without asking again.
    r.body = state_json();
    return r;
  }
  if (path.starts_with("/page/")) {
    if (!get) return error_response(405);
    // "/page/7/2" leaves "7/2": job 7, then "/2", then index 2, which is element 1 of the job's
    // pages.
    std::string_view rest = std::string_view(path).substr(6);
    const auto job = leading_number(rest);
    // "/page/7" ends here; past this line a '/' surely stands first in rest, and the next line
    // takes it off.
    if (!job || rest.empty()) return error_response(404);
    rest.remove_prefix(1);
    const auto index = leading_number(rest);
    // Zero is refused because the subtraction below would wrap round to a huge index.
    if (!index || !rest.empty() || *index == 0) return error_response(404);
    // Only a path the printer itself recorded is ever opened.
    const auto page = jobs_.page(*job, static_cast<std::size_t>(*index - 1));
    if (!page) return error_response(404);
    std::ifstream in(page->path, std::ios::binary);
    // The file may have been deleted since the page was recorded.
    if (!in) return error_response(404);
    HttpResponse r;
    r.type = "image/png";
    r.body.assign(std::istreambuf_iterator<char>(in), {});
    r.headers.push_back({"Cache-Control", "max-age=3600"});  // a page never changes once written
    return r;
  }
  return error_response(404);
}

void LiveView::stream_events(int fd) {
  // npos is passed as the length because the end of a stream is not known beforehand.
  const std::string head = response_head(200, "text/event-stream", std::string::npos, {{"Cache-Control", "no-store"}});
  if (!write_all_within(fd, head.data(), head.size(), send_timeout_ms_, stopping_)) return;
  // Unlike the first version read, so a new client gets an event at once.
  std::uint64_t sent = ~std::uint64_t{0};
  int quiet_ms = 0;
  while (!stopping_) {
    // Read once a turn: several changes within one wait make a single event with the newest
    // number.
    const std::uint64_t now = version();
    std::string event;
    if (now != sent) {
      event = "event: change\ndata: " + std::to_string(now) + "\n\n";
      sent = now;
      quiet_ms = 0;
    } else if (quiet_ms >= keep_alive_ms) {
      // A line starting with a colon is a comment in server-sent events, so the page is not told
      // of it.
      event = ": still here\n\n";  // finds a client that went away
      quiet_ms = 0;
    }
    if (!event.empty() && !write_all_within(fd, event.data(), event.size(), send_timeout_ms_, stopping_)) return;
    // A client that closed the stream shows as readable (its end) or hung up.
    const Wait w = wait_readable(fd, event_poll_ms);
    if (w == Wait::hangup || w == Wait::failed) return;
    if (w == Wait::readable) {
      char sink[256];
      // What the client still sends is read and thrown away; left unread, it would keep the
      // descriptor readable and the loop would spin.
      if (read_some(fd, sink, sizeof sink) <= 0) return;
    }
    // Counts turns, not clock time: 150 quiet turns of 100 ms make the 15 seconds.
    quiet_ms += event_poll_ms;
  }
}

void LiveView::serve(int fd) {
  HttpRequest request;
  const int refused = read_request(fd, request, request_timeout_ms, stopping_);
  if (refused != 0) {
    send_response(fd, error_response(refused), false, send_timeout_ms_, stopping_);
    return;
  }
  if (request.method.empty()) return;  // closed without asking
  // Taken out before answer, which returns a finished response and could not keep the connection
  // open.
  if (request.path == "/events") {
    if (request.method != "GET") {
      send_response(fd, error_response(405), false, send_timeout_ms_, stopping_);
      return;
    }
    stream_events(fd);
    return;
  }
  send_response(fd, answer(request), request.method == "HEAD", send_timeout_ms_, stopping_);
}

}  // namespace ravo::vprinter
