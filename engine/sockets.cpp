#include "engine/sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/codes.h"
#include "engine/icmp_probe.h"
#include "engine/keys.h"
#include "engine/resolve.h"
#include "engine/setters.h"

namespace {

// A raw receive socket for one protocol, bound to the source address. On
// Linux a raw socket of a protocol sees every datagram of that protocol
// addressed to the host, which stands in for a receive-all mode.
bool open_receive_socket(VKTSession *s, int protocol, int &fd) {
  fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, protocol);
  if (fd < 0) {
    fd = VKT_NO_SOCKET;
    vkt_raise_error(s, ERR_RAW_SOCKET_FAILED);
    return false;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = s->source_address;
  if (bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
    vkt_raise_error(s, ERR_BIND_FAILED);
    return false;
  }
  return true;
}

bool is_tcp_protocol(int32_t protocol) {
  return protocol == VKT_PROTO_TCP || protocol == VKT_PROTO_TCP_PORTS;
}

// Loose source route option after the IP header; returns its length in
// bytes padded to whole words, or -1 when a gateway did not resolve.
int build_route_option(VKTSession *s, uint8_t *option) {
  const int count = std::min<int>(int(s->gateways.size()), VKT_MAX_GATEWAYS);
  if (count == 0) {
    return 0;
  }
  option[0] = 1;  // NOP keeps the addresses word-aligned
  option[1] = 131;
  option[2] = uint8_t(4 * count + 3);
  option[3] = 4;
  for (int i = 0; i < count; ++i) {
    const uint32_t address = vkt_resolve(s, s->gateways[size_t(i)]);
    if (s->status < 0 || address == 0) {
      return -1;
    }
    std::memcpy(option + 4 + 4 * i, &address, 4);
  }
  return 4 + 4 * count;
}

bool build_template(VKTSession *s) {
  VKTPacketTemplate &t = s->packet_template;
  t = VKTPacketTemplate{};
  const bool tcp = is_tcp_protocol(s->protocol);
  const int32_t headers = tcp ? 40 : 28;

  int32_t payload = 0;
  if (s->packet_length == 0) {
    payload = tcp ? 0 : 10;
  } else {
    payload = std::max(0, s->packet_length - headers);
    s->packet_length = payload;
  }
  try {
    s->payload.assign(size_t(payload) + 4, 0);
  } catch (const std::bad_alloc &) {
    vkt_raise_error(s, ERR_OUT_OF_MEMORY);
    return false;
  }
  s->payload_length = payload;
  t.payload = s->payload.data();
  t.payload_length = payload;

  const int option_length = build_route_option(s, t.ip_options);
  if (option_length < 0) {
    s->payload.clear();
    t.payload = nullptr;
    t.payload_length = 0;
    return false;
  }

  t.ip.version_ihl = uint8_t(0x40 | (5 + option_length / 4));
  t.ip.total_length = htons(uint16_t(payload + headers + option_length));
  t.ip.fragment = htons(IP_FLAG_DF);
  t.ip.ttl = 64;
  t.ip.protocol = tcp ? IPPROTO_NUM_TCP : IPPROTO_NUM_UDP;
  if (tcp) {
    t.ip.tos = s->low_delay ? TOS_LOW_DELAY : 0;
    t.tcp.window = htons(uint16_t(s->tcp_window));
    t.tcp.data_offset = 5 << 4;
  }
  return true;
}

// The session's echo request for TTL 1 with a fresh identifier: random per
// session, so two traces running at once never take each other's replies.
bool build_icmp_packet(VKTSession *s) {
  s->packet_template = VKTPacketTemplate{};
  if (build_route_option(s, s->packet_template.ip_options) < 0) return false;
  do {
    s->icmp_identifier = uint16_t(vkt_random32());
  } while (s->icmp_identifier == 0);
  return icmp_build_packet(s, &s->icmp, 1, s->icmp_identifier, 1) != 0;
}

}  // namespace

bool vkt_open_sockets(VKTSession *s) {
  vkt_clamp_max_ttl(s);
  const bool icmp = s->protocol == VKT_PROTO_ICMP || s->protocol == VKT_PROTO_RFC1393;
  const bool tcp = is_tcp_protocol(s->protocol);

  // Send socket: header included. IPPROTO_RAW implies IP_HDRINCL; the ICMP
  // socket needs the option set.
  s->send_socket = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, icmp ? IPPROTO_ICMP : IPPROTO_RAW);
  if (s->send_socket < 0) {
    s->send_socket = VKT_NO_SOCKET;
  }

  bool ok = open_receive_socket(s, IPPROTO_ICMP, s->recv_socket);
  if (ok && tcp) {
    ok = open_receive_socket(s, IPPROTO_TCP, s->recv_tcp_socket);
  }
  if (ok && s->send_socket == VKT_NO_SOCKET) {
    vkt_raise_error(s, ERR_RAW_SOCKET_FAILED);
    ok = false;
  }
  if (ok) {
    const int on = 1;
    if (setsockopt(s->send_socket, IPPROTO_IP, IP_HDRINCL, &on, sizeof on) != 0) {
      vkt_raise_error(s, ERR_HDRINCL_FAILED);
      ok = false;
    }
  }
  if (ok && !icmp) {
    ok = build_template(s);
  }
  if (ok && icmp) {
    ok = build_icmp_packet(s);
  }
  if (ok) {
    s->hops.reset(new (std::nothrow) HopEntry[VKT_HOP_COUNT]());
    if (!s->hops) {
      vkt_raise_error(s, ERR_OUT_OF_MEMORY);
      ok = false;
    }
  }
  if (!ok) {
    vkt_close_sockets(s);
    return false;
  }
  return true;
}
