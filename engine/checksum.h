// Internet checksums (RFC 1071) over IP headers, raw buffers and TCP
// segments with their pseudo-header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/wire.h"

// RFC 1071 one's-complement checksum; an odd last byte is padded with zero.
// The result is in network byte order, ready to store in a header field.
uint16_t inet_checksum(const void *buffer, size_t length);

// Checksum over (header length nibble x 4) bytes; 0xFFFF when the nibble is 0.
uint16_t ip_header_checksum(const IpHeader *ip);

// TCP checksum over the pseudo-header, the 20-byte header and the payload.
// The header's own checksum field must be 0.
uint16_t tcp_checksum(const IpHeader *ip, const TcpHeader *tcp, const void *payload,
                      size_t payload_length);

// UDP checksum over the pseudo-header, the header and the payload
// (a computed 0 is sent as 0xFFFF, as RFC 768 asks).
uint16_t udp_checksum(const IpHeader *ip, const UdpHeader *udp, const void *payload,
                      size_t payload_length);
