#pragma once
// The little HTTP/1.1 the live view needs: one request per connection, read within a time limit and a size
// limit, answered, closed. Anything else is refused with a status code, never crashes the reader.

#include <atomic>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ravo::vprinter {

struct HttpRequest {
  std::string method;
  std::string path;   // without the query
  std::string query;  // after '?', undecoded
  std::string body;
};

struct HttpResponse {
  int status = 200;
  std::string type = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

inline constexpr std::size_t max_request_head = 8 * 1024;
inline constexpr std::size_t max_request_body = 4 * 1024;

// Parses the request line and headers (up to the blank line, which is not included). Returns 0, or the
// status to refuse the request with; body_length is the declared Content-Length.
int parse_request_head(std::string_view head, HttpRequest& request, std::size_t& body_length);

// Reads one request from a connection. Returns 0, or the status to answer with (408 when the client was
// too slow, 0 with an empty method when it closed without asking anything).
int read_request(int fd, HttpRequest& request, int timeout_ms, const std::atomic<bool>& stop);

std::string status_reason(int status);
// The head of a response (status line and headers, ending in the blank line).
std::string response_head(int status, const std::string& type, std::size_t length,
                          const std::vector<std::pair<std::string, std::string>>& headers);
bool send_response(int fd, const HttpResponse& response, bool head_only, int timeout_ms, const std::atomic<bool>& stop);
HttpResponse error_response(int status);

}  // namespace ravo::vprinter
