#include "engine/decode.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace {

// A bounded view over received bytes.
class Bytes {
 public:
  Bytes(const uint8_t *data, size_t length) : m_data(data), m_length(length) {}
  size_t size() const { return m_length; }
  bool has(size_t offset, size_t count) const {
    return offset <= m_length && count <= m_length - offset;
  }
  // Copies `count` bytes at `offset` into `out`, zero-filling what is missing.
  template <typename T>
  void copy(size_t offset, T *out, size_t count = sizeof(T)) const {
    std::memset(out, 0, sizeof(T));
    if (offset < m_length) {
      std::memcpy(out, m_data + offset, std::min({count, sizeof(T), m_length - offset}));
    }
  }
  uint8_t at(size_t offset) const { return m_data[offset]; }
  uint16_t be16(size_t offset) const { return uint16_t(m_data[offset] << 8 | m_data[offset + 1]); }

 private:
  const uint8_t *m_data;
  size_t m_length;
};

// Header length of an IPv4 header at `offset`, or 0 when it is not sound.
size_t header_length(const Bytes &b, size_t offset) {
  if (!b.has(offset, sizeof(IpHeader))) return 0;
  const uint8_t first = b.at(offset);
  if ((first >> 4) != 4) return 0;
  const size_t ihl = size_t(first & 0x0F) * 4;
  if (ihl < sizeof(IpHeader) || !b.has(offset, ihl)) return 0;
  return ihl;
}

bool decode_quote(const Bytes &b, size_t offset, DecodedPacket *out) {
  const size_t ihl = header_length(b, offset);
  if (ihl == 0) return false;
  b.copy(offset, &out->quoted_ip);
  const size_t transport = offset + ihl;
  // RFC 792 quotes at least the first 8 bytes of the transport header:
  // ports and the TCP sequence, the whole UDP header, the echo header.
  if (!b.has(transport, 8)) return false;
  out->quoted_transport_length = std::min<size_t>(b.size() - transport, sizeof(TcpHeader));
  b.copy(transport, &out->quoted_tcp, out->quoted_transport_length);
  b.copy(transport, &out->quoted_udp);
  b.copy(transport, &out->quoted_icmp);
  out->has_quote = true;
  return true;
}

}  // namespace

bool vkt_decode(const uint8_t *bytes, size_t length, DecodedPacket *out) {
  *out = DecodedPacket{};
  Bytes whole(bytes, length);
  const size_t ihl = header_length(whole, 0);
  if (ihl == 0) return false;
  // Trust the smaller of what arrived and what the header says it holds.
  const size_t total = whole.be16(2);
  if (total >= ihl && total < length) length = total;
  const Bytes b(bytes, length);
  out->length = length;
  b.copy(0, &out->ip);

  switch (out->ip.protocol) {
    case IPPROTO_NUM_ICMP: {
      if (!b.has(ihl, sizeof(IcmpHeader))) return false;
      b.copy(ihl, &out->icmp);
      const uint8_t type = out->icmp.type;
      if (type == ICMP_UNREACHABLE || type == ICMP_TIME_EXCEEDED) {
        return decode_quote(b, ihl + sizeof(IcmpHeader), out);
      }
      if (type == ICMP_TRACEROUTE) {
        if (!b.has(ihl, 12)) return false;
        out->trace_id = b.be16(ihl + 4);
        out->trace_outbound = b.be16(ihl + 8);
        out->trace_return = b.be16(ihl + 10);
      }
      return true;
    }
    case IPPROTO_NUM_TCP:
      if (!b.has(ihl, sizeof(TcpHeader))) return false;
      b.copy(ihl, &out->tcp);
      return true;
    default: return true;
  }
}
