// Decodes a received IPv4 datagram into copies of the headers the engine
// needs. Every offset is checked against the received length; nothing is
// ever read past it, and malformed datagrams are rejected.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/wire.h"

struct DecodedPacket {
  IpHeader ip{};      // outer header (first 20 bytes)
  size_t length = 0;  // bytes of the datagram that are trusted

  // ICMP: the message header (8 bytes) and, for errors, the quoted datagram.
  IcmpHeader icmp{};
  bool has_quote = false;
  IpHeader quoted_ip{};
  size_t quoted_transport_length = 0;  // bytes of the quoted transport header present
  TcpHeader quoted_tcp{};              // first 8 bytes always present; the rest zero when cut
  UdpHeader quoted_udp{};
  IcmpHeader quoted_icmp{};

  // RFC 1393 traceroute message (ICMP type 30).
  uint16_t trace_id = 0;
  uint16_t trace_outbound = 0;
  uint16_t trace_return = 0;

  // TCP segment header.
  TcpHeader tcp{};
};

// Returns false for anything that is not a well-formed IPv4 datagram of at
// least the headers the engine looks at: an IHL below 5, a header longer
// than the bytes received, an ICMP error whose quote is cut before its
// first 8 transport bytes, a TCP segment shorter than 20 bytes.
bool vkt_decode(const uint8_t *bytes, size_t length, DecodedPacket *out);

constexpr uint8_t ICMP_ECHO_REPLY = 0;
constexpr uint8_t ICMP_UNREACHABLE = 3;
constexpr uint8_t ICMP_ECHO_REQUEST = 8;
constexpr uint8_t ICMP_TIME_EXCEEDED = 11;
constexpr uint8_t ICMP_TRACEROUTE = 30;
