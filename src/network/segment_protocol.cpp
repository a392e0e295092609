/*
 * Turns discovery replies into list text, and settings texts into the datagram that carries them.
 * A reply is checked and split into fields first, then formatted and appended to the caller's list
 * as one entry. Settings go the other way: the texts become numbers, and the numbers are laid out
 * at fixed offsets. Nothing is sent or received here and no state is kept between calls.
 */
#include "network/segment_protocol.h"

#include <cstdio>

#include "network/address_text.h"

namespace ravo::network {

namespace {

constexpr char reply_text[] = "QM0001FOUND";
// sizeof counts the terminating NUL, so 12 - 1 = 11 characters are compared, and the MAC starts at
// offset 11.
constexpr std::size_t reply_text_length = sizeof reply_text - 1;

// Changes ASCII letters only, whatever the locale: 'f' becomes 'F', while digits and bytes from
// 0x80 up pass through and are compared as they are.
char upper(std::uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

template <std::size_t N>
std::array<std::uint8_t, N> bytes_at(const std::uint8_t* d) {
  std::array<std::uint8_t, N> bytes{};
  for (std::size_t i = 0; i < N; ++i) bytes[i] = d[i];
  return bytes;
}

}  // namespace

// The port is put together low byte first: 8C 23 gives 140 + 256 * 35 = 9100. The largest sum is
// 65535, so the cast loses nothing.
std::optional<SegmentReply> parse_reply(const std::uint8_t* d, std::size_t length) {
  // This must come first: it makes every fixed offset below, up to d[33], lie inside the datagram.
  if (length != reply_size) return std::nullopt;
  for (std::size_t i = 0; i < reply_text_length; ++i) {
    if (upper(d[i]) != reply_text[i]) return std::nullopt;
  }
  // Bytes 17 and 18 are unused.
  return SegmentReply{bytes_at<6>(d + 11),
                      bytes_at<4>(d + 19),
                      bytes_at<4>(d + 23),
                      bytes_at<4>(d + 27),
                      static_cast<std::uint16_t>(d[31] + 256 * d[32]),
                      d[33]};
}

void format_mac(const std::array<std::uint8_t, 6>& m, char (&text)[mac_text_size]) {
  std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
}

void format_address(const std::array<std::uint8_t, 4>& a, char (&text)[address_text_size]) {
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
}

// The list is touched only by the final append; if that runs out of memory, the earlier entries
// remain intact.
bool append_reply_entry(std::string& list, const std::uint8_t* d, std::size_t length) {
  const auto reply = parse_reply(d, length);
  if (!reply) return false;
  char mac[mac_text_size], address[address_text_size], mask[address_text_size], gateway[address_text_size];
  format_mac(reply->mac, mac);
  format_address(reply->address, address);
  format_address(reply->mask, mask);
  format_address(reply->gateway, gateway);
  char entry[96];  // at most longest_entry characters and the NUL
  const int written = std::snprintf(entry, sizeof entry, "%s|%s|%s|%s|%d|%d;", mac, address, mask, gateway, reply->port,
                                    reply->setting);
  list.append(entry, static_cast<std::size_t>(written));
  return true;
}

std::array<std::uint8_t, settings_size> settings_datagram(const std::array<std::uint8_t, 6>& mac,
                                                          const std::array<std::int32_t, 4>& ip,
                                                          const std::array<std::int32_t, 4>& mask,
                                                          const std::array<std::int32_t, 4>& gateway, int setting) {
  std::array<std::uint8_t, settings_size> datagram{'Q', 'M', '0', '0', '0', '1', 'S', 'A', 'V', 'E'};
  // Offsets here are one lower than in a reply, because SAVE is a letter shorter than FOUND.
  for (std::size_t i = 0; i < 6; ++i) datagram[10 + i] = mac[i];
  // Bytes 16 and 17 stay 00. Each number travels as its low byte.
  for (std::size_t i = 0; i < 4; ++i) {
    // A number outside 0 to 255 is not refused but wraps: 300 would travel as 44.
    datagram[18 + i] = static_cast<std::uint8_t>(ip[i]);
    datagram[22 + i] = static_cast<std::uint8_t>(mask[i]);
    datagram[26 + i] = static_cast<std::uint8_t>(gateway[i]);
  }
  // The printer's port is always 9100 (8C 23, low byte first).
  datagram[30] = 0x8C;
  datagram[31] = 0x23;
  datagram[32] = static_cast<std::uint8_t>(setting);
  return datagram;
}

std::optional<std::array<std::uint8_t, settings_size>> settings_datagram(const char* mac_text, const char* ip_text,
                                                                         const char* mask_text,
                                                                         const char* gateway_text, int setting) {
  const auto mac = mac_from_text(mac_text);
  const auto ip = dotted_numbers(ip_text);
  const auto mask = dotted_numbers(mask_text);
  const auto gateway = dotted_numbers(gateway_text);
  // One unusable text refuses the whole call, so a partly filled datagram is never returned.
  if (!mac || !ip || !mask || !gateway) return std::nullopt;
  // Arrays, not text pointers, are passed, so this picks the other overload and does not recurse.
  return settings_datagram(*mac, *ip, *mask, *gateway, setting);
}

}  // namespace ravo::network
