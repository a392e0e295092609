#pragma once
// The datagrams by which printers on the local segment are found and given new network settings: all
// travel by UDP broadcast to 255.255.255.255 on the printers' port 9000, from a socket bound to it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ravo::network {

inline constexpr std::uint16_t segment_port = 9000;
// How long the segment must stay silent before a discovery ends; every datagram starts it again.
inline constexpr int segment_silence_ms = 200;
// However busy the segment, a discovery ends this long after its request, and with this many entries:
// a stream of datagrams cannot hold the caller, nor grow the text, without end.
inline constexpr int segment_search_limit_ms = 3000;
inline constexpr std::size_t segment_entry_limit = 256;
inline constexpr std::size_t receive_buffer_size = 256;

// The discovery request, "QM0001FIND": 10 bytes, no terminator.
inline constexpr std::array<char, 10> find_request{'Q', 'M', '0', '0', '0', '1', 'F', 'I', 'N', 'D'};

// A printer's reply: exactly 34 bytes, starting with "QM0001FOUND" in any letter case, then MAC (6),
// 2 unused, address (4), mask (4), gateway (4), port (2, low byte first), setting byte (1).
inline constexpr std::size_t reply_size = 34;

// The longest entry, "FF-FF-FF-FF-FF-FF|255.255.255.255|255.255.255.255|255.255.255.255|65535|255;", and
// so the longest text a discovery returns (the terminating zero not counted).
inline constexpr std::size_t longest_entry = 77;
inline constexpr std::size_t longest_segment_text = segment_entry_limit * longest_entry;  // 19712

// What a printer's reply says about it.
struct SegmentReply {
  std::array<std::uint8_t, 6> mac;
  std::array<std::uint8_t, 4> address, mask, gateway;
  std::uint16_t port;
  std::uint8_t setting;
};

// The reply a datagram holds; none when it is not one (wrong length or leading text).
std::optional<SegmentReply> parse_reply(const std::uint8_t* datagram, std::size_t length);

// "00-11-22-AA-BB-CC" and "192.0.2.10", NUL-terminated.
inline constexpr std::size_t mac_text_size = 18;
inline constexpr std::size_t address_text_size = 16;
void format_mac(const std::array<std::uint8_t, 6>& mac, char (&text)[mac_text_size]);
void format_address(const std::array<std::uint8_t, 4>& address, char (&text)[address_text_size]);

// Appends the reply's entry to the list, "MAC|address|mask|gateway|port|setting;", and returns true; a
// datagram that is not a reply adds nothing and gives false.
bool append_reply_entry(std::string& list, const std::uint8_t* datagram, std::size_t length);

// The settings datagram, "QM0001SAVE", MAC, 00 00, address, mask, gateway, 8C 23 (port 9100), setting:
// 33 bytes. None when a text does not hold all its numbers.
inline constexpr std::size_t settings_size = 33;
std::optional<std::array<std::uint8_t, settings_size>> settings_datagram(const char* mac_text, const char* ip_text,
                                                                         const char* mask_text,
                                                                         const char* gateway_text, int setting);
// The same datagram from numbers already checked; each address number travels as its low byte.
std::array<std::uint8_t, settings_size> settings_datagram(const std::array<std::uint8_t, 6>& mac,
                                                          const std::array<std::int32_t, 4>& ip,
                                                          const std::array<std::int32_t, 4>& mask,
                                                          const std::array<std::int32_t, 4>& gateway, int setting);

}  // namespace ravo::network
