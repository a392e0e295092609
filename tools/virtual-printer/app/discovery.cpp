/*
 * Builds and reads the fixed-layout discovery datagrams and converts identities from and to text.
 * It keeps no state: the caller owns the NetworkIdentity, and a matching save request overwrites
 * it, so the next find reply carries the new settings.
 */
#include "discovery.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ravo::vprinter {

namespace {
// These are compared and copied without their terminating zero, as 10, 11 and 10 bytes.
constexpr char find_text[] = "QM0001FIND";
constexpr char found_text[] = "QM0001FOUND";
constexpr char save_text[] = "QM0001SAVE";
}  // namespace

std::vector<std::uint8_t> found_reply(const NetworkIdentity& id) {
  // Zero filling matters for bytes 17 and 18, which lie between the MAC and the address and are
  // not written below.
  std::vector<std::uint8_t> r(found_reply_size, 0);
  std::memcpy(r.data(), found_text, 11);
  std::copy(id.mac.begin(), id.mac.end(), r.begin() + 11);
  std::copy(id.ip.begin(), id.ip.end(), r.begin() + 19);
  std::copy(id.mask.begin(), id.mask.end(), r.begin() + 23);
  std::copy(id.gateway.begin(), id.gateway.end(), r.begin() + 27);
  // Port 9100 is 0x238C and goes out as 8C 23.
  r[31] = static_cast<std::uint8_t>(id.port & 0xFF);
  r[32] = static_cast<std::uint8_t>(id.port >> 8);
  r[33] = id.setting;
  return r;
}

std::vector<std::uint8_t> answer_datagram(std::span<const std::uint8_t> d, NetworkIdentity& id, bool& changed) {
  changed = false;
  // The size is tested first, so memcmp never reads past a short datagram.
  if (d.size() == find_request_size && std::memcmp(d.data(), find_text, 10) == 0) return found_reply(id);
  // The MAC is at bytes 10 to 15 and the settings start at 18. A save gets no reply; changed is
  // what tells the caller of it.
  if (d.size() == save_request_size && std::memcmp(d.data(), save_text, 10) == 0 &&
      std::equal(id.mac.begin(), id.mac.end(), d.begin() + 10)) {
    std::copy(d.begin() + 18, d.begin() + 22, id.ip.begin());
    std::copy(d.begin() + 22, d.begin() + 26, id.mask.begin());
    std::copy(d.begin() + 26, d.begin() + 30, id.gateway.begin());
    id.port = static_cast<std::uint16_t>(d[30] | (d[31] << 8));
    id.setting = d[32];
    changed = true;
  }
  return {};
}

std::optional<std::array<std::uint8_t, 6>> parse_mac(const std::string& text) {
  unsigned v[6];
  char end = 0;
  // The final %c catches trailing text: it would make the count 7 instead of 6.
  if (std::sscanf(text.c_str(), "%2x-%2x-%2x-%2x-%2x-%2x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &end) != 6)
    return std::nullopt;
  std::array<std::uint8_t, 6> mac;
  for (int i = 0; i < 6; ++i) mac[i] = static_cast<std::uint8_t>(v[i]);
  return mac;
}

std::optional<std::array<std::uint8_t, 4>> parse_ipv4(const std::string& text) {
  unsigned v[4];
  char end = 0;
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &v[0], &v[1], &v[2], &v[3], &end) != 4) return std::nullopt;
  std::array<std::uint8_t, 4> a;
  for (int i = 0; i < 4; ++i) {
    // Checked before narrowing, since 256 would otherwise become 0.
    if (v[i] > 255) return std::nullopt;
    a[i] = static_cast<std::uint8_t>(v[i]);
  }
  return a;
}

std::string format_identity(const NetworkIdentity& id) {
  // The longest result is 75 characters.
  char text[160];
  std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X|%d.%d.%d.%d|%d.%d.%d.%d|%d.%d.%d.%d|%d|%d", id.mac[0],
                id.mac[1], id.mac[2], id.mac[3], id.mac[4], id.mac[5], id.ip[0], id.ip[1], id.ip[2], id.ip[3],
                id.mask[0], id.mask[1], id.mask[2], id.mask[3], id.gateway[0], id.gateway[1], id.gateway[2],
                id.gateway[3], id.port, id.setting);
  return text;
}

}  // namespace ravo::vprinter
