/*
 * Reads one HTTP/1.x request from a descriptor and writes one response, which announces that the
 * connection closes. read_request gathers bytes up to the blank line, has parse_request_head check
 * the head, then waits for the body that Content-Length promises. Both return 0 or the HTTP status
 * of the refusal, which error_response can turn into an answer. Sending goes through
 * write_all_within, so a stalled reader or stop ends it.
 */
#include "http.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "endpoints.h"

namespace ravo::vprinter {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast is needed because tolower is undefined for negative char values.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Dropping a trailing '\r' as well lets lines be split at '\n' whether they end in CRLF or LF.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Narrower than HTTP's own token: only capital letters pass, so "get" is refused.
bool is_token(std::string_view s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)); });
}

struct Reason {
  int status;
  const char* text;
};
constexpr Reason reasons[] = {
    {200, "OK"},
    {204, "No Content"},
    {400, "Bad Request"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {408, "Request Timeout"},
    {411, "Length Required"},
    {413, "Content Too Large"},
    {431, "Request Header Fields Too Large"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {503, "Service Unavailable"},
    {505, "HTTP Version Not Supported"},
};

}  // namespace

std::string status_reason(int status) {
  for (const auto& r : reasons)
    if (r.status == status) return r.text;
  return "Unknown";
}

int parse_request_head(std::string_view head, HttpRequest& request, std::size_t& body_length) {
  body_length = 0;
  const auto line_end = head.find('\n');
  const std::string_view line = trim(head.substr(0, line_end));
  const auto sp1 = line.find(' ');
  // Without a first space sp2 is npos too, so the next test covers both. Exactly two spaces are
  // allowed in the line.
  const auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) return 400;
  const std::string_view method = line.substr(0, sp1);
  const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string_view version = line.substr(sp2 + 1);
  if (!is_token(method)) return 400;
  // "HTTP/2.0" gives 505, while a word that is no HTTP version gives 400.
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return version.starts_with("HTTP/") ? 505 : 400;
  if (target.empty() || target.front() != '/') return 400;
  if (std::any_of(target.begin(), target.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; }))
    return 400;
  // "/a?b=1" gives path "/a" and query "b=1". Percent escapes are left as they are.
  const auto q = target.find('?');
  request.method = std::string(method);
  request.path = std::string(target.substr(0, q));
  request.query = q == std::string_view::npos ? "" : std::string(target.substr(q + 1));

  bool has_length = false;
  std::size_t at = line_end == std::string_view::npos ? head.size() : line_end + 1;
  while (at < head.size()) {
    auto next = head.find('\n', at);
    if (next == std::string_view::npos) next = head.size();
    const std::string_view field = trim(head.substr(at, next - at));
    at = next + 1;
    if (field.empty()) continue;
    const auto colon = field.find(':');
    // A space before the colon, as in "Host : x", is refused along with a missing or empty name.
    if (colon == std::string_view::npos || colon == 0 || field.substr(0, colon).find(' ') != std::string_view::npos)
      return 400;
    const std::string name = lower(field.substr(0, colon));
    const std::string_view value = trim(field.substr(colon + 1));
    if (name == "transfer-encoding") return 501;  // bodies here are small and always have a length
    if (name == "content-length") {
      // A second Content-Length is refused even if it agrees with the first. At most nine digits
      // keeps the value within the range of stoul.
      if (has_length || value.empty() || value.size() > 9 ||
          !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 400;
      has_length = true;
      body_length = std::stoul(std::string(value));
    }
  }
  // Refuses by the announced length, before read_request waits for the body.
  if (body_length > max_request_body) return 413;
  return 0;
}

int read_request(int fd, HttpRequest& request, int timeout_ms, const std::atomic<bool>& stop) {
  request = {};
  // One deadline covers the whole request, so sending a byte now and then does not extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string data;
  std::size_t head_end = std::string::npos, body_start = 0, body_length = 0;
  bool parsed = false;
  char buffer[2048];
  for (;;) {
    if (!parsed) {
      const auto crlf = data.find("\r\n\r\n");
      const auto lf = data.find("\n\n");
      // The earlier blank line ends the head: with "\n\n" at 40 and "\r\n\r\n" at 90, the latter
      // belongs to the body.
      if (crlf != std::string::npos && (lf == std::string::npos || crlf < lf)) {
        head_end = crlf;
        body_start = crlf + 4;
      } else if (lf != std::string::npos) {
        head_end = lf;
        body_start = lf + 2;
      }
      if (head_end == std::string::npos && data.size() > max_request_head) return 431;
      if (head_end != std::string::npos) {
        // The check above sees only an unfinished head; this one catches a head whose end arrived
        // in the same read that passed the limit.
        if (head_end > max_request_head) return 431;
        if (const int refused = parse_request_head(std::string_view(data).substr(0, head_end), request, body_length))
          return refused;
        parsed = true;
      }
    }
    // Tested before the deadline, so a request that has just become complete is still accepted.
    // Bytes beyond the body are ignored.
    if (parsed && data.size() >= body_start + body_length) {
      request.body = data.substr(body_start, body_length);
      return 0;
    }
    if (stop || std::chrono::steady_clock::now() >= deadline) return 408;
    if (wait_readable(fd, 50) != Wait::readable) continue;
    const long n = read_some(fd, buffer, sizeof buffer);
    if (n == -2) continue;
    if (n <= 0) {
      // A connection that ends before sending anything is no bad request. It returns 0 with an
      // empty method, which the caller must check for.
      if (data.empty()) {
        request.method.clear();
        return 0;
      }
      return 400;
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string response_head(int status, const std::string& type, std::size_t length,
                          const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + status_reason(status) + "\r\n";
  if (!type.empty()) head += "Content-Type: " + type + "\r\n";
  // Passing npos leaves the field out; the end of the connection then marks the end of the body.
  if (length != std::string::npos) head += "Content-Length: " + std::to_string(length) + "\r\n";
  for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
  head += "Connection: close\r\n\r\n";
  return head;
}

bool send_response(int fd, const HttpResponse& r, bool head_only, int timeout_ms, const std::atomic<bool>& stop) {
  // The length is that of the full body even with head_only, as an answer to HEAD requires.
  std::string out = response_head(r.status, r.type, r.body.size(), r.headers);
  if (!head_only) out += r.body;
  return write_all_within(fd, out.data(), out.size(), timeout_ms, stop);
}

HttpResponse error_response(int status) {
  HttpResponse r;
  r.status = status;
  r.body = std::to_string(status) + " " + status_reason(status) + "\n";
  return r;
}

}  // namespace ravo::vprinter
