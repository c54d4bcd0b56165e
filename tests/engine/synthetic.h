// Sessions and packets built in memory, for testing the engine's decisions
// without sockets.
#pragma once

#include <arpa/inet.h>

#include <cstring>
#include <vector>

#include "engine/clock.h"
#include "engine/decode.h"
#include "engine/probe_send.h"
#include "engine/session.h"

inline uint32_t ipv4(const char *dotted) {
  return inet_addr(dotted);
}

constexpr const char *US = "198.18.0.1";
constexpr const char *TARGET = "198.18.3.2";

// A session that looks prepared: addresses set, hop table allocated, and
// the next send far away so the check step never sends.
inline VKTSession *syntheticSession(int32_t protocol) {
  VKTSession *s = vkt_session_new();
  s->protocol = protocol;
  s->source_address = ipv4(US);
  s->target_address = ipv4(TARGET);
  s->isn = 1000;
  s->hops.reset(new HopEntry[VKT_HOP_COUNT]());
  s->hops_opened = 8;
  now_timeval(&s->now);
  s->last_send = {s->now.seconds + 3600, 0};
  s->quiet = 1;
  return s;
}

// A probe as if sent `ms` milliseconds ago on a hop.
inline ProbeRecord *addProbe(VKTSession *s, int hop, uint32_t key, uint8_t flags = 0,
                             uint16_t dport = 0, double ms = 10) {
  auto *p = new ProbeRecord();
  p->hop_index = int16_t(hop);
  p->key = key;
  p->flags = flags;
  p->image.tcp.destination_port = htons(dport);
  VKTTime now;
  now_timeval(&now);
  const int64_t us = int64_t(now.seconds) * 1000000 + now.microseconds - int64_t(ms * 1000);
  p->sent_at = {int32_t(us / 1000000), int32_t(us % 1000000)};
  VKTTime keep = s->now;
  s->now = p->sent_at;
  vkt_record_probe(s, p);
  s->now = keep;
  return p;
}

// Marks a probe answered `us` microseconds after it was sent, as the
// matcher would.
inline void answerProbe(VKTSession *s, ProbeRecord *p, const char *from, int32_t code, int32_t us) {
  p->replied_at = p->sent_at;
  p->replied_at.microseconds += us;
  while (p->replied_at.microseconds >= 1000000) {
    p->replied_at.microseconds -= 1000000;
    p->replied_at.seconds += 1;
  }
  p->replier = ipv4(from);
  p->reply_code = code;
  s->hops[p->hop_index].last_reply = p->replied_at;
  s->hops[p->hop_index].answered += 1;
  if (code == -1) s->hops[p->hop_index].hop_flags |= 1;
}

// Builds raw IPv4 datagrams as a router or target would send them.
class Packet {
 public:
  std::vector<uint8_t> bytes;

  static Packet ip(const char *from, const char *to, uint8_t protocol, uint8_t ihlWords = 5) {
    Packet p;
    p.bytes.assign(size_t(ihlWords) * 4, 0);
    p.bytes[0] = uint8_t(0x40 | ihlWords);
    p.bytes[8] = 64;
    p.bytes[9] = protocol;
    const uint32_t a = ipv4(from), b = ipv4(to);
    std::memcpy(&p.bytes[12], &a, 4);
    std::memcpy(&p.bytes[16], &b, 4);
    return p;
  }
  Packet &u8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  Packet &u16(uint16_t v) { return u8(uint8_t(v >> 8)).u8(uint8_t(v)); }
  Packet &u32(uint32_t v) { return u16(uint16_t(v >> 16)).u16(uint16_t(v)); }
  Packet &append(const Packet &other) {
    bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
    return *this;
  }
  Packet &truncate(size_t n) {
    bytes.resize(n);
    return *this;
  }
  // Writes the total length field from the current size.
  Packet &sealed() {
    bytes[2] = uint8_t(bytes.size() >> 8);
    bytes[3] = uint8_t(bytes.size());
    return *this;
  }
};

// The datagram our probe was: IP header and the first transport bytes.
inline Packet udpProbe(uint16_t sport, uint16_t dport, const char *from = US,
                       const char *to = TARGET, uint16_t ipId = 0) {
  Packet p = Packet::ip(from, to, 17).u16(sport).u16(dport).u16(18).u16(0);
  p.bytes[4] = uint8_t(ipId >> 8);
  p.bytes[5] = uint8_t(ipId);
  return p;
}
inline Packet tcpProbe(uint16_t sport, uint16_t dport, uint32_t seq, const char *from = US,
                       const char *to = TARGET) {
  return Packet::ip(from, to, 6).u16(sport).u16(dport).u32(seq).u32(0).u16(0x5002).u16(0);
}
inline Packet echoProbe(uint16_t id, uint16_t seq) {
  return Packet::ip(US, TARGET, 1).u8(8).u8(0).u16(0).u16(id).u16(seq);
}
inline Packet icmpError(const char *from, uint8_t type, uint8_t code, const Packet &quote) {
  return Packet::ip(from, US, 1).u8(type).u8(code).u16(0).u32(0).append(quote).sealed();
}
inline Packet tcpSegment(uint16_t sport, uint16_t dport, uint32_t seq, uint32_t ack, uint8_t flags,
                         const char *from = TARGET) {
  return Packet::ip(from, US, 6)
      .u16(sport)
      .u16(dport)
      .u32(seq)
      .u32(ack)
      .u8(0x50)
      .u8(flags)
      .u16(0)
      .u16(0)
      .u16(0)
      .sealed();
}
inline Packet echoReply(const char *from, uint16_t id, uint16_t seq) {
  return Packet::ip(from, US, 1).u8(0).u8(0).u16(0).u16(id).u16(seq).sealed();
}
