// Wire layouts of the IPv4, TCP, UDP and ICMP headers the engine builds.
// Multi-byte fields hold network byte order. These are only used for
// packets the engine builds itself; received bytes are decoded with
// bounds-checked readers, never by laying these over the buffer.
#pragma once

#include <cstdint>

struct IpHeader {
  uint8_t version_ihl;  // version (high nibble), header length in words
  uint8_t tos;          // type of service
  uint16_t total_length;
  uint16_t id;
  uint16_t fragment;  // flags and fragment offset
  uint8_t ttl;
  uint8_t protocol;
  uint16_t checksum;
  uint32_t source;
  uint32_t destination;
};
static_assert(sizeof(IpHeader) == 20);

struct TcpHeader {
  uint16_t source_port;
  uint16_t destination_port;
  uint32_t sequence;
  uint32_t acknowledgement;
  uint8_t data_offset;  // header length in words, high nibble
  uint8_t flags;
  uint16_t window;
  uint16_t checksum;
  uint16_t urgent;
};
static_assert(sizeof(TcpHeader) == 20);

struct UdpHeader {
  uint16_t source_port;
  uint16_t destination_port;
  uint16_t length;
  uint16_t checksum;
};
static_assert(sizeof(UdpHeader) == 8);

struct IcmpHeader {
  uint8_t type;
  uint8_t code;
  uint16_t checksum;
  uint16_t id;
  uint16_t sequence;
};
static_assert(sizeof(IcmpHeader) == 8);

enum : uint8_t {
  TCP_FIN = 0x01,
  TCP_SYN = 0x02,
  TCP_RST = 0x04,
  TCP_PSH = 0x08,
  TCP_ACK = 0x10,
};

enum : uint8_t {
  IPPROTO_NUM_ICMP = 1,
  IPPROTO_NUM_TCP = 6,
  IPPROTO_NUM_UDP = 17,
};

constexpr uint16_t IP_FLAG_DF = 0x4000;
constexpr uint8_t TOS_LOW_DELAY = 0x10;
