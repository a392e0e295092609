#pragma once
// The printer's side of network discovery over UDP: it answers "QM0001FIND" with its identity and takes
// a "QM0001SAVE" datagram addressed to its MAC address as new settings.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ravo::vprinter {

struct NetworkIdentity {
  std::array<std::uint8_t, 6> mac{0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC};
  std::array<std::uint8_t, 4> ip{192, 0, 2, 10};
  std::array<std::uint8_t, 4> mask{255, 255, 255, 0};
  std::array<std::uint8_t, 4> gateway{192, 0, 2, 1};
  std::uint16_t port = 9100;
  std::uint8_t setting = 0;
};

inline constexpr std::size_t find_request_size = 10;
inline constexpr std::size_t found_reply_size = 34;
inline constexpr std::size_t save_request_size = 33;

// The 34-byte reply: "QM0001FOUND", MAC, two unused bytes, address, mask, gateway, port (low byte first),
// setting byte.
std::vector<std::uint8_t> found_reply(const NetworkIdentity& identity);

// What a datagram asks of the printer: the reply to send (empty for none); a settings datagram for this
// printer's MAC changes identity.
std::vector<std::uint8_t> answer_datagram(std::span<const std::uint8_t> datagram, NetworkIdentity& identity,
                                          bool& changed);

std::optional<std::array<std::uint8_t, 6>> parse_mac(const std::string& text);
std::optional<std::array<std::uint8_t, 4>> parse_ipv4(const std::string& text);
std::string format_identity(const NetworkIdentity& identity);

}  // namespace ravo::vprinter
