/*
 * Builds the bytes of one TCP or UDP probe from a copy of the session's packet template.
 * vkt_fill_probe_image writes the per-probe fields (TTL, addresses, ports, TCP sequence and flags)
 * and then every checksum. vkt_serialize_probe lays the finished image out as IP header, options,
 * transport header and payload. Both pick the transport from the session's protocol, and fill must
 * run before serialize so the copied checksums match the fields.
 */
#include "engine/probe_build.h"

#include <arpa/inet.h>

#include <cstring>

#include "engine/checksum.h"

namespace {

bool is_udp(const VKTSession *s) {
  return s->protocol == VKT_PROTO_UDP;
}

size_t option_length(const VKTPacketTemplate &image) {
  // The low nibble of version_ihl counts 32-bit words, and 5 words is the bare header. For
  // example, IHL 6 gives (6 - 5) * 4 = 4 option bytes.
  return (size_t(image.ip.version_ihl & 0x0F) - 5) * 4;
}

}  // namespace

void vkt_fill_probe_image(const VKTSession *s, VKTPacketTemplate &image, uint8_t ttl, uint32_t key,
                          uint8_t flags, uint16_t dport) {
  image.ip.ttl = ttl;
  image.ip.source = s->source_address;
  image.ip.destination = s->target_address;
  // The field is zeroed first because the checksum is computed over the header that contains it.
  image.ip.checksum = 0;
  image.ip.checksum = ip_header_checksum(&image.ip);

  const size_t payload = size_t(image.payload_length);
  if (is_udp(s)) {
    image.udp.source_port = htons(uint16_t(s->sport));
    image.udp.destination_port = htons(dport);
    image.udp.length = htons(uint16_t(sizeof(UdpHeader) + payload));
    // The UDP and TCP checksums cover a pseudo header taken from image.ip, so the addresses above
    // must already be set.
    image.udp.checksum = 0;
    image.udp.checksum = udp_checksum(&image.ip, &image.udp, image.payload, payload);
  } else {
    image.tcp.source_port = htons(uint16_t(s->sport));
    image.tcp.destination_port = htons(dport);
    image.tcp.sequence = htonl(key);
    // A reset answering a segment with ACK echoes this as its sequence
    // number, which lets it be matched to its probe.
    image.tcp.acknowledgement = (flags & TCP_ACK) ? htonl(key) : 0;
    image.tcp.flags = flags;
    image.tcp.checksum = 0;
    image.tcp.checksum = tcp_checksum(&image.ip, &image.tcp, image.payload, payload);
  }
}

std::vector<uint8_t> vkt_serialize_probe(const VKTSession *s, const VKTPacketTemplate &image) {
  const size_t options = option_length(image);
  const size_t payload = size_t(image.payload_length);
  const size_t transport = is_udp(s) ? sizeof(UdpHeader) : sizeof(TcpHeader);
  // For example, a UDP probe with no options and a 12-byte payload is 20 + 0 + 8 + 12 = 40 bytes,
  // given those header sizes.
  std::vector<uint8_t> out(sizeof(IpHeader) + options + transport + payload);
  uint8_t *at = out.data();
  std::memcpy(at, &image.ip, sizeof(IpHeader));
  at += sizeof(IpHeader);
  std::memcpy(at, image.ip_options, options);
  at += options;
  if (is_udp(s)) {
    std::memcpy(at, &image.udp, sizeof(UdpHeader));
  } else {
    std::memcpy(at, &image.tcp, sizeof(TcpHeader));
  }
  at += transport;
  if (payload) {
    std::memcpy(at, image.payload, payload);
  }
  return out;
}
