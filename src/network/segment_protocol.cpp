#include "network/segment_protocol.h"

#include <cstdio>

#include "network/address_text.h"

namespace ravo::network {

namespace {

constexpr char reply_text[] = "QM0001FOUND";
constexpr std::size_t reply_text_length = sizeof reply_text - 1;

char upper(std::uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

}  // namespace

bool append_reply_entry(std::string& list, const std::uint8_t* d, std::size_t length) {
  if (length != reply_size) return false;
  for (std::size_t i = 0; i < reply_text_length; ++i) {
    if (upper(d[i]) != reply_text[i]) return false;
  }
  // At most 6*3 + 4*(3*4+3) + 5 + 3 + separators: well under 96 characters.
  char entry[96];
  const int written =
      std::snprintf(entry, sizeof entry, "%02X-%02X-%02X-%02X-%02X-%02X|%d.%d.%d.%d|%d.%d.%d.%d|%d.%d.%d.%d|%d|%d;",
                    d[11], d[12], d[13], d[14], d[15], d[16], d[19], d[20], d[21], d[22], d[23], d[24], d[25], d[26],
                    d[27], d[28], d[29], d[30], d[31] + 256 * d[32], d[33]);
  list.append(entry, static_cast<std::size_t>(written));
  return true;
}

std::optional<std::array<std::uint8_t, settings_size>> settings_datagram(const char* mac_text, const char* ip_text,
                                                                         const char* mask_text,
                                                                         const char* gateway_text, int setting) {
  const auto mac = mac_from_text(mac_text);
  const auto ip = dotted_numbers(ip_text);
  const auto mask = dotted_numbers(mask_text);
  const auto gateway = dotted_numbers(gateway_text);
  if (!mac || !ip || !mask || !gateway) return std::nullopt;

  std::array<std::uint8_t, settings_size> datagram{'Q', 'M', '0', '0', '0', '1', 'S', 'A', 'V', 'E'};
  for (std::size_t i = 0; i < 6; ++i) datagram[10 + i] = (*mac)[i];
  // Bytes 16 and 17 stay 00. Each number travels as its low byte.
  for (std::size_t i = 0; i < 4; ++i) {
    datagram[18 + i] = static_cast<std::uint8_t>((*ip)[i]);
    datagram[22 + i] = static_cast<std::uint8_t>((*mask)[i]);
    datagram[26 + i] = static_cast<std::uint8_t>((*gateway)[i]);
  }
  // The printer's port is always 9100 (8C 23, low byte first).
  datagram[30] = 0x8C;
  datagram[31] = 0x23;
  datagram[32] = static_cast<std::uint8_t>(setting);
  return datagram;
}

}  // namespace ravo::network
