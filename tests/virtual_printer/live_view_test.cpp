// The live view's HTTP side without a browser: requests read and refused by the rules, the page and its
// files, a job's record and pictures, the condition changed by POST and seen by DLE EOT, the event stream,
// and a crowd of silent connections.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "http.h"
#include "live_view.h"
#include "virtual_printer.h"
#include "vp_support.h"

namespace ravo::vprinter::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A table of request heads run through parse_request_head. Status 0 means the head was accepted,
// and only then are the method, path, query and body columns compared.
TEST(LiveViewHttp, RequestHeadsAreReadOrRefused) {
  struct Case {
    const char* head;
    int status;
    const char* method;
    const char* path;
    const char* query;
    std::size_t body;
  };
  // The heads come without their closing blank line. The body column is the declared
  // Content-Length. 5000 is a readable number and gets 413 for its size, while twenty nines do not
  // fit 64 bits and get 400 like any other malformed number. Two equal Content-Length fields are
  // refused as well.
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: x", 0, "GET", "/", "", 0},
      {"GET /state?x=1 HTTP/1.0", 0, "GET", "/state", "x=1", 0},
      {"POST /status HTTP/1.1\r\nContent-Length: 9\r\nContent-Type: text/plain", 0, "POST", "/status", "", 9},
      {"POST /status HTTP/1.1\ncontent-length:  12 ", 0, "POST", "/status", "", 12},  // bare LF, any case
      {"GET / HTTP/2.0", 505, "", "", "", 0},
      {"GET /", 400, "", "", "", 0},
      {"GET  / HTTP/1.1", 400, "", "", "", 0},
      {"get / HTTP/1.1", 400, "", "", "", 0},
      {"GET state HTTP/1.1", 400, "", "", "", 0},
      {"GET /a\x01 HTTP/1.1", 400, "", "", "", 0},
      {"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 400, "", "", "", 0},  // TLS spoken to plain HTTP
      {"GET / HTTP/1.1\r\nno colon here", 400, "", "", "", 0},
      {"GET / HTTP/1.1\r\n: empty name", 400, "", "", "", 0},
      {"POST / HTTP/1.1\r\nContent-Length: 12x", 400, "", "", "", 0},
      {"POST / HTTP/1.1\r\nContent-Length: -1", 400, "", "", "", 0},
      {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999", 400, "", "", "", 0},
      {"POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1", 400, "", "", "", 0},
      {"POST / HTTP/1.1\r\nContent-Length: 5000", 413, "", "", "", 0},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked", 501, "", "", "", 0},
  };
  for (const Case& c : cases) {
    HttpRequest request;
    // No row expects 99, so a parser that leaves the length untouched when there is no
    // Content-Length is caught by the comparison with 0.
    std::size_t body = 99;
    EXPECT_EQ(parse_request_head(c.head, request, body), c.status) << c.head;
    if (c.status != 0) continue;
    EXPECT_EQ(request.method, c.method) << c.head;
    EXPECT_EQ(request.path, c.path) << c.head;
    EXPECT_EQ(request.query, c.query) << c.head;
    EXPECT_EQ(body, c.body) << c.head;
  }
}

TEST(LiveViewHttp, TextGoesIntoJsonAsValidUtf8) {
  EXPECT_EQ(json_string("a\"b\\c\n\t"), R"("a\"b\\c\n\u0009")");
  EXPECT_EQ(json_string("Caf\xC3\xA9 \xE2\x82\xAC"), "\"Caf\xC3\xA9 \xE2\x82\xAC\"");  // kept as it is
  // One replacement character per rejected byte: FF can start no sequence, and C3 needs a
  // continuation byte that the string does not have.
  EXPECT_EQ(json_string("\xFF\xC3"), R"("\ufffd\ufffd")");                             // not UTF-8, nor cut short
  // These three bytes would decode to U+D800, which UTF-8 does not allow, so each byte is replaced
  // separately.
  EXPECT_EQ(json_string("\xED\xA0\x80"), R"("\ufffd\ufffd\ufffd")");                   // a surrogate
  // Escaping the opening angle bracket alone is enough to keep text from closing a script element;
  // the slash and the closing bracket stay as they are.
  EXPECT_EQ(json_string("</script>"), R"("\u003c/script>")");
}

// A directory that lives as long as the object. The process id keeps test programs running side by
// side apart; within one process the path is the same each time, so two of these must not be alive
// at once.
class TempDir {
 public:
  TempDir() {
    path_ = std::filesystem::temp_directory_path() / ("ravo-vp-http-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Opens a blocking connection to the loopback address. The caller owns the descriptor and must
// close it; -1 means nobody accepted.
int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Collects bytes until the time is up, the marker has been seen, or the peer closes or fails. What
// was read so far is returned in every case, so callers judge by the content. With no marker it
// reads until close or time-out.
std::string read_for(int fd, int timeout_ms, const std::string& until = "") {
  std::string out;
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // The marker is looked for between reads, so the result may hold bytes that came after it.
  while (Clock::now() < end && (until.empty() || out.find(until) == std::string::npos)) {
    pollfd p{fd, POLLIN, 0};
    // Short waits of 10 ms bring the loop back to the deadline check even when the peer stays
    // silent.
    if (::poll(&p, 1, 10) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// A status of 0 stands for no usable answer: the connection failed, or what came back was not a
// complete HTTP/1.1 head.
struct Reply {
  int status = 0;
  std::string head;
  std::string body;
};

// One connection for one request. It reads without a marker, so it returns early only when the
// server closes its side; otherwise it waits out the whole time-out.
Reply http_exchange(int port, const std::string& request, int timeout_ms = 3000) {
  Reply r;
  const int fd = connect_to(port);
  if (fd < 0) return r;
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  const std::string all = read_for(fd, timeout_ms);
  ::close(fd);
  const auto split = all.find("\r\n\r\n");
  if (all.starts_with("HTTP/1.1 ") && split != std::string::npos) {
    // "HTTP/1.1 " is nine characters long, so the three status digits start at index 9.
    r.status = std::stoi(all.substr(9, 3));
    r.head = all.substr(0, split);
    r.body = all.substr(split + 4);
  }
  return r;
}

Reply get(int port, const std::string& path) {
  return http_exchange(port, "GET " + path + " HTTP/1.1\r\nHost: t\r\n\r\n");
}
Reply post(int port, const std::string& path, const std::string& body) {
  return http_exchange(port, "POST " + path + " HTTP/1.1\r\nHost: t\r\nContent-Length: " + std::to_string(body.size()) +
                                 "\r\n\r\n" + body);
}

// The size a PNG says it has, from its header.
std::pair<int, int> png_size(const std::string& png) {
  // The signature takes 8 bytes, the first chunk's length and type 4 each, so the width is at 16,
  // the height at 20, and 24 bytes are needed. Byte 0 is not a letter, hence the comparison from
  // 1.
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
  // Big-endian. The casts stop bytes of 80 and above from being sign-extended: 00 00 02 40 gives 2
  // * 256 + 64 = 576.
  auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  return {be32(16), be32(20)};
}

// A fresh printer inside the test process for each test. dir_ is declared before printer_, so the
// printer is destroyed first and its output directory is removed only afterwards.
class LiveViewServer : public ::testing::Test {
 protected:
  void SetUp() override {
    Options o;
    o.out_dir = dir_.str();
    o.log = [](const std::string&) {};
    printer_ = std::make_unique<VirtualPrinter>(o);
    // Port 0 lets the system pick a free port, so the real numbers are asked for after starting.
    // An empty string means success, otherwise it is the error text.
    ASSERT_EQ(printer_->start_tcp("127.0.0.1", 0), "");
    ASSERT_EQ(printer_->start_http("127.0.0.1", 0), "");
    http_ = printer_->http_port();
  }
  // Asks over a new TCP connection on each call, so the answer reflects the printer's condition
  // and not anything held by one connection. The result is empty if no byte arrives within two
  // seconds.
  Bytes status_4() {
    const int fd = connect_to(printer_->tcp_port());
    const Bytes request = hex("10 04 04");  // DLE EOT 4: paper sensors
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string got;
    const auto end = Clock::now() + std::chrono::seconds(2);
    while (got.empty() && Clock::now() < end) got = read_for(fd, 20);
    ::close(fd);
    return Bytes(got.begin(), got.end());
  }

  TempDir dir_;
  std::unique_ptr<VirtualPrinter> printer_;
  int http_ = 0;
};

TEST_F(LiveViewServer, ServesThePageAJobsRecordAndItsPictures) {
  const Reply page = get(http_, "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.head.find("Content-Type: text/html"), std::string::npos);
  EXPECT_NE(page.body.find("<script src=\"/view.js\">"), std::string::npos);
  EXPECT_EQ(get(http_, "/view.js").status, 200);
  EXPECT_EQ(get(http_, "/view.css").status, 200);
  const Reply head = http_exchange(http_, "HEAD /view.js HTTP/1.1\r\n\r\n");
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());

  EXPECT_NE(get(http_, "/state").body.find("\"jobs\":[]"), std::string::npos);
  const int fd = connect_to(printer_->tcp_port());
  // 27 bytes in all: 3 + 1 + 13 for the first line, 3 for the cut, 7 for the second line. Byte 82
  // is not ASCII, so the text check below looks only at what follows it.
  const Bytes job = ascii("Caf") + hex("82") + ascii(" on the view\n") + hex("1D 56 00") + ascii("second\n");
  ::send(fd, job.data(), job.size(), MSG_NOSIGNAL);
  ::close(fd);
  const auto end = Clock::now() + std::chrono::seconds(5);
  std::string state;
  // The job is handled after the client has closed, so the record is polled until it says the job
  // is no longer open. The last body stays in state for the checks that follow.
  while (Clock::now() < end && (state = get(http_, "/state").body).find("\"open\":false") == std::string::npos)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(state.find("\"open\":false"), std::string::npos) << state;
  EXPECT_NE(state.find("\"bytes\":" + std::to_string(job.size())), std::string::npos) << state;
  EXPECT_NE(state.find("on the view"), std::string::npos) << state;
  // Two pages (one at the cut, one at the end), each served at the size the record gives.
  for (int n = 1; n <= 2; ++n) {
    const Reply png = get(http_, "/page/1/" + std::to_string(n));
    ASSERT_EQ(png.status, 200) << n;
    EXPECT_NE(png.head.find("Content-Type: image/png"), std::string::npos);
    // The height is taken from the picture itself and then looked for in the record, so the two
    // are checked against each other without fixing a number here.
    const auto [w, h] = png_size(png.body);
    EXPECT_EQ(w, 576);
    EXPECT_NE(state.find("\"url\":\"/page/1/" + std::to_string(n) + "\",\"width\":576,\"height\":" + std::to_string(h)),
              std::string::npos)
        << state;
  }
  // Jobs and pages count from 1. The list has a page past the end, page 0, an unknown job, a
  // missing part, trailing junk, a climbing path and a number too large for 64 bits; all get a
  // plain 404.
  for (const char* missing : {"/page/1/3", "/page/1/0", "/page/2/1", "/page/1", "/page/1/1x", "/page/../../etc/passwd",
                              "/page/99999999999999999999/1", "/nothing", "/index.htm"})
    EXPECT_EQ(get(http_, missing).status, 404) << missing;
}

TEST_F(LiveViewServer, ThePostedConditionIsWhatTheTcpClientReads) {
  EXPECT_EQ(status_4(), hex("12"));
  const Reply out = post(http_, "/status", "paper-out");
  EXPECT_EQ(out.status, 200);
  EXPECT_NE(out.body.find("\"conditions\":\"paper-out\""), std::string::npos) << out.body;
  // Only the two paper-end bits are tested, which leaves the near-end bits free to be either.
  EXPECT_EQ(status_4()[0] & 0x60, 0x60);  // paper end
  EXPECT_EQ(post(http_, "/status", "cover-open,paper-near-end\n").status, 200);
  // 12 with the near-end bits 0C added is 1E. The paper-end bits are gone, so a post replaces the
  // earlier condition instead of adding to it, and the open cover does not show in this byte.
  EXPECT_EQ(status_4(), hex("1E"));  // near end only
  EXPECT_EQ(post(http_, "/status", "on fire").status, 400);
  EXPECT_EQ(status_4(), hex("1E"));  // unchanged
  EXPECT_EQ(post(http_, "/status", "online").status, 200);
  EXPECT_EQ(status_4(), hex("12"));
  // A known path with the wrong method is 405, not 404.
  EXPECT_EQ(get(http_, "/status").status, 405);
  EXPECT_EQ(post(http_, "/state", "x").status, 405);
}

TEST_F(LiveViewServer, BadRequestsAreAnsweredAndTheServerGoesOn) {
  const struct {
    std::string request;
    int status;
  } cases[] = {
      {"GARBAGE\r\n\r\n", 400},
      {"GET / HTTP/3\r\n\r\n", 505},
      {"GET / HTTP/1.1\r\nX: " + std::string(9000, 'a') + "\r\n\r\n", 431},
      {"GET / HTTP/1.1\r\nX: " + std::string(20000, 'a'), 431},  // never ends its head
      {"POST /status HTTP/1.1\r\nContent-Length: 100000\r\n\r\n", 413},
      {"POST /status HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n9\r\npaper-out\r\n0\r\n\r\n", 501},
      {"DELETE /state HTTP/1.1\r\n\r\n", 405},
      {"POST /status HTTP/1.1\r\nContent-Length: 9\r\n\r\npaper", 408},  // the rest of the body never comes
      {std::string("\0\0\0\0\r\n\r\n", 8), 400},
  };
  // The unfinished body is answered only when the server's request time-out runs out, so the wait
  // must be longer than those 5 seconds.
  for (const auto& c : cases)
    EXPECT_EQ(http_exchange(http_, c.request, 7000).status, c.status) << c.request.substr(0, 40);
  // Noise, and requests cut at every length: each is refused with a 4xx and none takes the server down.
  std::uint32_t seed = 12345;
  // A small generator with a fixed seed gives the same noise on each run. The bytes are taken from
  // the top of the value because the low bits of such a generator repeat quickly.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < 40; ++i) {
    std::string noise(next() % 300, '\0');
    for (char& ch : noise) ch = static_cast<char>(next() >> 24);
    // The blank line ends the head, so the server can answer at once instead of waiting for more.
    noise += "\r\n\r\n";
    const int status = http_exchange(http_, noise, 3000).status;
    EXPECT_TRUE(status >= 400 && status < 500) << i << ": " << status;
  }
  const std::string whole = "POST /status HTTP/1.1\r\nContent-Length: 6\r\n\r\nonline";
  // The text is 50 bytes long, so the cuts run 0, 7 and so on to 49 and never send it whole. Cut
  // 42 lacks the blank line; cut 49 has the full head and five of the six body bytes.
  for (std::size_t cut = 0; cut < whole.size(); cut += 7) {
    const int fd = connect_to(http_);
    ::send(fd, whole.data(), cut, MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);  // its side closed early: answered 400, or nothing when it sent nothing
    const std::string reply = read_for(fd, 2000);
    EXPECT_TRUE(cut == 0 ? reply.empty() : reply.starts_with("HTTP/1.1 400")) << cut << ": " << reply;
    ::close(fd);
  }
  EXPECT_EQ(status_4(), hex("12"));  // the half-sent POST changed nothing
  EXPECT_EQ(get(http_, "/state").status, 200);
}

TEST_F(LiveViewServer, SilentConnectionsAreBoundedAndTimedOut) {
  // Sixteen that say nothing fill the server: the next is told it is busy at once, not left waiting.
  std::vector<int> silent;
  for (int i = 0; i < 16; ++i) silent.push_back(connect_to(http_));
  // A connect succeeds once the system has queued it, so the server gets a moment to take all
  // sixteen before the next one asks.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto asked = Clock::now();
  EXPECT_EQ(get(http_, "/state").status, 503);
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - asked).count(), 1.0);
  // Each silent one is answered 408 after the request time-out (5 s) and closed.
  for (int fd : silent) {
    // The sixteen were opened together and time out together, so the later reads find their answer
    // already waiting and the loop takes about one time-out, not sixteen.
    const std::string reply = read_for(fd, 7000);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 408")) << reply;
    ::close(fd);
  }
  // The timed-out connections have given their places back.
  EXPECT_EQ(get(http_, "/state").status, 200);
}

TEST_F(LiveViewServer, TheEventStreamTellsOfEachChange) {
  const int events = connect_to(http_);
  const std::string request = "GET /events HTTP/1.1\r\nHost: t\r\n\r\n";
  ::send(events, request.data(), request.size(), MSG_NOSIGNAL);
  const std::string seen = read_for(events, 2000, "event: change\ndata: ");
  EXPECT_TRUE(seen.starts_with("HTTP/1.1 200")) << seen;
  EXPECT_NE(seen.find("Content-Type: text/event-stream"), std::string::npos) << seen;
  ASSERT_NE(seen.find("event: change"), std::string::npos) << seen;  // the first comes at once
  // Reads off the rest of the first event, so that the marker found after the post can only belong
  // to a new one.
  read_for(events, 300);
  EXPECT_EQ(post(http_, "/status", "drawer-open").status, 200);
  const std::string next = read_for(events, 2000, "event: change\ndata: ");
  EXPECT_NE(next.find("event: change"), std::string::npos) << next;
  ::close(events);
  // The printer stops although a stream is open.
  const int held = connect_to(http_);
  ::send(held, request.data(), request.size(), MSG_NOSIGNAL);
  // Waits for the first event, so the stream is really being served when stop is called.
  read_for(held, 1000, "data: ");
  const auto stopping = Clock::now();
  printer_->stop();
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - stopping).count(), 2.0);
  ::close(held);
}

}  // namespace
}  // namespace ravo::vprinter::testing
