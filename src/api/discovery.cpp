#include "api/discovery.h"

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_set>

#include "api/results.h"
#include "network/segment_listen.h"
#include "platform/clock.h"
#include "platform/sockets.h"

namespace ravo::api {

namespace {

// A UDP socket for the segment, with the system's sockets started for it, both let go of on every path
// out (an allocation failure in the middle of a search included).
class SegmentSocket {
 public:
  SegmentSocket() : started_(platform::start_sockets()) {
    if (started_) socket_ = platform::open_udp_socket();
    if (socket_ != platform::no_socket) platform::allow_broadcast(socket_);
  }
  ~SegmentSocket() {
    if (socket_ != platform::no_socket) platform::close_socket(socket_);
    if (started_) platform::stop_sockets();
  }
  SegmentSocket(const SegmentSocket&) = delete;
  SegmentSocket& operator=(const SegmentSocket&) = delete;

  bool usable() const { return socket_ != platform::no_socket; }
  platform::Socket get() const { return socket_; }

 private:
  bool started_;
  platform::Socket socket_ = platform::no_socket;
};

bool decimal_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
  if (decimal_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly "a.b.c.d", each 0 to 255 in one to three digits, and nothing after. The compatibility export
// takes any four numbers and sends their low bytes; a caller of libravo gets a refusal instead.
std::optional<std::array<std::int32_t, 4>> strict_address(const char* text) {
  if (text == nullptr) return std::nullopt;
  std::array<std::int32_t, 4> numbers{};
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0 && *text++ != '.') return std::nullopt;
    int value = 0, digits = 0;
    for (; decimal_digit(*text) && digits < 3; ++text, ++digits) value = value * 10 + (*text - '0');
    if (digits == 0 || value > 255) return std::nullopt;
    numbers[i] = value;
  }
  if (*text != '\0') return std::nullopt;
  return numbers;
}

// Exactly six pairs of hexadecimal digits, either case, joined all by '-' or all by ':'.
std::optional<std::array<std::uint8_t, 6>> strict_mac(const char* text) {
  if (text == nullptr) return std::nullopt;
  const char separator = text[0] != '\0' && text[1] != '\0' ? text[2] : '\0';
  if (separator != '-' && separator != ':') return std::nullopt;
  std::array<std::uint8_t, 6> mac{};
  for (std::size_t i = 0; i < mac.size(); ++i) {
    if (i > 0 && *text++ != separator) return std::nullopt;
    const int high = hex_digit(text[0]);
    const int low = high < 0 ? -1 : hex_digit(text[1]);
    if (low < 0) return std::nullopt;
    mac[i] = static_cast<std::uint8_t>(high * 16 + low);
    text += 2;
  }
  if (*text != '\0') return std::nullopt;
  return mac;
}

std::uint64_t mac_key(const std::array<std::uint8_t, 6>& mac) {
  std::uint64_t key = 0;
  for (const std::uint8_t byte : mac) key = (key << 8) | byte;
  return key;
}

}  // namespace

int discover(int wait_ms, std::vector<network::SegmentReply>& printers) {
  printers.clear();
  if (wait_ms < 0) return Result::err_argument;
  const SegmentSocket socket;
  if (!socket.usable()) return Result::err_io;
  // Printers answer to port 9000: from any other port the search would hear none of them, and an empty
  // answer would say "no printers" when it means "could not listen".
  if (!platform::bind_any(socket.get(), network::segment_port)) return Result::err_io;
  const auto& request = network::find_request;
  if (platform::send_broadcast(socket.get(), request.data(), static_cast<int>(request.size()), network::segment_port) <
      0)
    return Result::err_io;

  std::unordered_set<std::uint64_t> seen;
  const network::ListenLimits limits{platform::monotonic_us() + wait_ms * 1000LL, -1};
  network::listen_for_replies(socket.get(), limits, [&](const std::uint8_t* datagram, std::size_t length) {
    const auto reply = network::parse_reply(datagram, length);
    if (reply && printers.size() < discovery_printer_limit && seen.insert(mac_key(reply->mac)).second)
      printers.push_back(*reply);
    return true;  // listen on until the wait is over, whatever comes
  });
  return Result::ok;
}

int set_network(const char* mac_text, const char* ip_text, const char* mask_text, const char* gateway_text,
                int setting) {
  const auto mac = strict_mac(mac_text);
  const auto ip = strict_address(ip_text);
  const auto mask = strict_address(mask_text);
  const auto gateway = strict_address(gateway_text);
  if (!mac || !ip || !mask || !gateway || setting < 0 || setting > 255) return Result::err_argument;
  const auto datagram = network::settings_datagram(*mac, *ip, *mask, *gateway, setting);
  const SegmentSocket socket;
  if (!socket.usable()) return Result::err_io;
  // From the discovery port where it is free, as the discovery request goes; from any other port
  // while a discovery holds it.
  platform::bind_any(socket.get(), network::segment_port);
  if (platform::send_broadcast(socket.get(), datagram.data(), static_cast<int>(datagram.size()),
                               network::segment_port) < 0)
    return Result::err_io;
  return Result::ok;
}

}  // namespace ravo::api
