/*
 * Computes Internet one's-complement checksums. add_words sums a buffer as big-endian 16-bit words
 * into a 32-bit accumulator, and fold wraps the carries back in, complements the sum and returns
 * it in network byte order. The TCP and UDP checksums chain the pseudo-header, header and payload
 * sums before folding once.
 */
#include "engine/checksum.h"

#include <arpa/inet.h>

namespace {

// Adds 16-bit words in memory order; folding and complementing happen last,
// so partial sums over several pieces combine (each piece but the last
// must have an even length).
uint32_t add_words(uint32_t sum, const void *buffer, size_t length) {
  const auto *bytes = static_cast<const uint8_t *>(buffer);
  size_t i = 0;
  for (; i + 1 < length; i += 2) {
    sum += uint32_t(bytes[i]) << 8 | bytes[i + 1];
  }
  if (i < length) {
    // An odd trailing byte becomes the high half of a word whose low half is zero.
    sum += uint32_t(bytes[i]) << 8;
  }
  return sum;
}

uint16_t fold(uint32_t sum) {
  while (sum >> 16) {
    // Each pass adds the carries back in; for example, 0x1FFFE becomes 0xFFFF after one pass.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return htons(uint16_t(~sum & 0xFFFF));
}

uint32_t pseudo_header_sum(const IpHeader *ip, uint8_t protocol, size_t length) {
  uint32_t sum = 0;
  sum = add_words(sum, &ip->source, 4);
  sum = add_words(sum, &ip->destination, 4);
  sum += protocol;
  // Protocol and length form the last pseudo-header words, and the length is taken modulo 65536.
  sum += uint32_t(length & 0xFFFF);
  return sum;
}

}  // namespace

uint16_t inet_checksum(const void *buffer, size_t length) {
  return fold(add_words(0, buffer, length));
}

uint16_t ip_header_checksum(const IpHeader *ip) {
  const size_t length = size_t(ip->version_ihl & 0x0F) * 4;
  if (length == 0) {
    return 0xFFFF;
  }
  return inet_checksum(ip, length);
}

uint16_t tcp_checksum(const IpHeader *ip, const TcpHeader *tcp, const void *payload,
                      size_t payload_length) {
  uint32_t sum = pseudo_header_sum(ip, IPPROTO_NUM_TCP, sizeof(TcpHeader) + payload_length);
  sum = add_words(sum, tcp, sizeof(TcpHeader));
  sum = add_words(sum, payload, payload_length);
  return fold(sum);
}

uint16_t udp_checksum(const IpHeader *ip, const UdpHeader *udp, const void *payload,
                      size_t payload_length) {
  uint32_t sum = pseudo_header_sum(ip, IPPROTO_NUM_UDP, sizeof(UdpHeader) + payload_length);
  sum = add_words(sum, udp, sizeof(UdpHeader));
  sum = add_words(sum, payload, payload_length);
  const uint16_t result = fold(sum);
  return result == 0 ? 0xFFFF : result;
}
