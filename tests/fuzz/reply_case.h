// One reply case for the receive harnesses: a session set up as a run prepares it, probes
// made by the senders' own code for a few hops, then a script of replies fed to the mode's
// parser (routers' errors quoting a probe, the target's answers, echo replies, raw bytes,
// each possibly damaged), and the conclusion. After every reply and at the end the counts
// the matchers keep are checked against the probe table.
//
// Script (every value from the input, missing bytes read as zero):
//   settings: verbosity, switches, hops, probes per hop, packet length, ports, isn
//   replies until the input ends, each an opcode and its values (see feedOne)
#pragma once

#include <arpa/inet.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/codes.h"
#include "engine/conclude.h"
#include "engine/decode.h"
#include "engine/hop_states.h"
#include "engine/icmp_probe.h"
#include "engine/keys.h"
#include "engine/port_probe.h"
#include "engine/printers.h"
#include "engine/probe_build.h"
#include "engine/probe_send.h"
#include "engine/reply_match.h"
#include "engine/session.h"
#include "engine/target_hop.h"
#include "fuzz_support.h"

namespace reply_case {

constexpr uint32_t kUs = 0x010012C6;      // 198.18.0.1, network order
constexpr uint32_t kTarget = 0x020312C6;  // 198.18.3.2, network order
constexpr int kMaxReplies = 48;

inline uint32_t router(int hop) {
  return htonl(0xC6120001u | uint32_t(hop & 0xFF) << 8);  // 198.18.hop.1
}

// The handlers print every event and error through the default wording into nothing, so
// the printers read each event's data as a window would, and check what the events carry.
inline VKTSession *&current() {
  static VKTSession *session = nullptr;
  return session;
}

inline void onError(VKTSession *s, int32_t code, void *data) {
  (void)vkt_error_text(s, code, data, 0);
}

inline int32_t onEvent(VKTSession *s, int32_t event, void *data) {
  if (event == EVT_HOP_START) {
    const int index = *static_cast<int *>(data);
    FUZZ_CHECK(index >= s->first_ttl_index && index < VKT_HOP_COUNT);
  }
  if (event == EVT_TRACE_BANNER || event == EVT_TARGET_NO_REPLY) {
    const int last = *static_cast<int *>(data);
    FUZZ_CHECK(last >= -1 && last < VKT_HOP_COUNT);
  }
  if (event == EVT_HOP_REPLY) {
    const auto *info = static_cast<HopReplyInfo *>(data);
    FUZZ_CHECK(info->probe != nullptr);
  }
  const std::string text = vkt_event_text(s, event, data);
  FUZZ_CHECK(text.find('\0') == std::string::npos);
  return 0;
}

// The template of the TCP and UDP probes as the socket setup builds it (no route option).
inline void buildTemplate(VKTSession *s) {
  VKTPacketTemplate &t = s->packet_template;
  t = VKTPacketTemplate{};
  const bool tcp = s->protocol == VKT_PROTO_TCP || s->protocol == VKT_PROTO_TCP_PORTS;
  const int32_t headers = tcp ? 40 : 28;
  int32_t payload =
      s->packet_length == 0 ? (tcp ? 0 : 10) : std::max(0, s->packet_length - headers);
  s->payload.assign(size_t(payload) + 4, 0);
  s->payload_length = payload;
  t.payload = s->payload.data();
  t.payload_length = payload;
  t.ip.version_ihl = 0x45;
  t.ip.total_length = htons(uint16_t(payload + headers));
  t.ip.fragment = htons(IP_FLAG_DF);
  t.ip.ttl = 64;
  t.ip.protocol = tcp ? IPPROTO_NUM_TCP : IPPROTO_NUM_UDP;
  if (tcp) {
    t.tcp.window = htons(uint16_t(s->tcp_window));
    t.tcp.data_offset = 5 << 4;
  }
}

struct Sent {
  ProbeRecord *probe;
  std::vector<uint8_t> datagram;  // as it went on the wire
};

class Case {
 public:
  Case(int protocol, FuzzInput &in) : m_in(in) {
    current() = s = vkt_session_new();
    s->protocol = protocol;
    s->source_address = kUs;
    s->target_address = kTarget;
    s->resolve_names = 0;  // the printers would ask the resolver
    const uint8_t switches = in.u8();
    s->verbosity = switches & 7;
    s->quiet = switches >> 3 & 1;
    s->stop_on_any_reply = switches >> 4 & 1;
    s->timestamps = switches >> 5 & 1;
    s->local_time = switches >> 6 & 1;
    const bool tcp = protocol == VKT_PROTO_TCP || protocol == VKT_PROTO_TCP_PORTS;
    s->adaptive = tcp && (switches >> 7 & 1);
    const uint8_t shape = in.u8();
    const int hops = 1 + shape % 12;
    s->max_probes = 1 + (shape >> 4) % 3;
    s->min_probes = std::min(s->max_probes, 2);
    s->first_ttl_index = (shape >> 6) == 3 ? 1 : 0;
    static const int kLengths[] = {0, 0, 60, 64, 100, 1500, 41, 29};
    s->packet_length = kLengths[in.below(8)];
    s->sport = in.bit() ? 53 : 1024 + in.u16() % 60000;
    s->dport = protocol == VKT_PROTO_UDP ? 33433 : 80;
    s->isn = int32_t(in.u32() | 1);
    s->ip_id_base = in.u16();
    s->payload_length = 0;
    s->hops.reset(new HopEntry[VKT_HOP_COUNT]());
    // The next send far ahead: the check step never sends, so a case replays the same way.
    now_timeval(&s->now);
    s->last_send = {s->now.seconds + 3600, 0};
    if (protocol == VKT_PROTO_ICMP) {
      do {
        s->icmp_identifier = in.u16();
      } while (s->icmp_identifier == 0 && !in.empty());
      if (s->icmp_identifier == 0) s->icmp_identifier = 0x4242;
      icmp_build_packet(s, &s->icmp, 1, s->icmp_identifier, 1);
    } else {
      buildTemplate(s);
    }
    s->hops_opened = s->first_ttl_index + hops;
    for (int hop = s->first_ttl_index; hop < s->hops_opened; ++hop) {
      for (int k = 0; k < s->max_probes; ++k) send(hop);
    }
  }

  ~Case() {
    vkt_session_free(s);
    current() = nullptr;
  }

  // Feeds the replies, checking after each, then concludes.
  void run() {
    for (int n = 0; n < kMaxReplies && !m_in.empty(); ++n) {
      std::vector<uint8_t> datagram = buildReply();
      if (m_in.bit()) damage(datagram);
      m_last = datagram;
      parse(datagram);
      checkCounts(true);
    }
    const int32_t replies = s->replies;
    switch (s->protocol) {
      case VKT_PROTO_ICMP: icmp_finish(s); break;
      case VKT_PROTO_TCP_PORTS: tcp_port_finish(s); break;
      default: vkt_finish(s); break;
    }
    FUZZ_CHECK(s->concluded == 1);
    FUZZ_CHECK(s->replies == replies);  // the conclusion credits nothing
    checkCounts(false);
  }

 private:
  // Makes and records one probe of a hop the way the mode's sender does, without the socket.
  void send(int hop) {
    now_timeval(&s->now);
    ProbeRecord *probe = nullptr;
    std::vector<uint8_t> datagram;
    if (s->protocol == VKT_PROTO_ICMP) {
      probe = new ProbeRecord();
      const uint16_t key = uint16_t(vkt_next_key(s));
      if (icmp_build_packet(s, &probe->icmp_image, hop + 1, s->icmp_identifier, key) == 0) {
        delete probe;
        return;
      }
      probe->hop_index = int16_t(hop);
      probe->key = key;
      datagram = probe->icmp_image.buffer;
    } else {
      uint8_t flags = s->tcp_flags;
      if (s->adaptive && !vkt_flags_for_state(s->hops[hop].tcp_state, &flags)) return;
      int32_t port = s->protocol == VKT_PROTO_UDP ? s->dport + hop + 1 : s->dport;
      if (s->protocol == VKT_PROTO_TCP_PORTS) port = port_table_next(s, true);
      probe = vkt_make_probe(s, hop, hop + 1, 0, flags, uint16_t(port));
      if (!probe) return;
      datagram = vkt_serialize_probe(s, probe->image);
      if (s->protocol == VKT_PROTO_TCP_PORTS) port_table_claim(port, s, hop);
    }
    probe->sent_at = s->now;
    vkt_record_probe(s, probe);
    m_sent.push_back(Sent{probe, std::move(datagram)});
  }

  const Sent *pick() {
    if (m_sent.empty()) return nullptr;
    return &m_sent[m_in.u8() % m_sent.size()];
  }

  uint32_t source() {
    switch (m_in.below(4)) {
      case 0: return kTarget;
      case 1: return router(m_in.u8());
      case 2: return m_in.u32();
      default: return kUs;
    }
  }

  static void put16(std::vector<uint8_t> &b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
  }
  static void put32(std::vector<uint8_t> &b, uint32_t v) {
    put16(b, uint16_t(v >> 16));
    put16(b, uint16_t(v));
  }

  // An IPv4 header toward us; the total length is written by seal().
  static std::vector<uint8_t> ipHeader(uint32_t from, uint8_t protocol) {
    std::vector<uint8_t> b(20, 0);
    b[0] = 0x45;
    b[8] = 64;
    b[9] = protocol;
    std::memcpy(&b[12], &from, 4);
    std::memcpy(&b[16], &kUs, 4);
    return b;
  }
  static void seal(std::vector<uint8_t> &b) {
    b[2] = uint8_t(b.size() >> 8);
    b[3] = uint8_t(b.size());
  }

  std::vector<uint8_t> buildReply() {
    const uint8_t op = m_in.u8();
    switch (op % 6) {
      case 0: {  // bytes as they came
        const std::string_view raw = m_in.bytes(m_in.u16() % 1600);
        return std::vector<uint8_t>(raw.begin(), raw.end());
      }
      case 1: {  // an ICMP error quoting a probe, the quote cut where the input says
        const Sent *sent = pick();
        static const uint8_t kTypes[] = {11, 3, 3, 11, 30, 5, 0, 8};
        const uint8_t type = kTypes[op >> 3 & 7];
        std::vector<uint8_t> b = ipHeader(source(), IPPROTO_NUM_ICMP);
        b.push_back(type);
        b.push_back(m_in.u8() % 16);
        put16(b, 0);
        put32(b, type == 30 ? m_in.u32() : 0);
        if (sent) {
          size_t keep = sent->datagram.size();
          if (const uint8_t cut = m_in.u8()) keep = std::min<size_t>(keep, cut % 48);
          b.insert(b.end(), sent->datagram.begin(), sent->datagram.begin() + long(keep));
        }
        seal(b);
        return b;
      }
      case 2: {  // a TCP segment of the target answering a probe
        const Sent *sent = pick();
        const uint32_t key = sent ? sent->probe->key : m_in.u32();
        const uint16_t port =
            sent ? ntohs(sent->probe->image.tcp.destination_port) : uint16_t(s->dport);
        const uint8_t flags = m_in.u8();
        const int8_t delta = int8_t(m_in.u8() % 5) - 1;  // ack = key + 1 + delta
        std::vector<uint8_t> b = ipHeader(m_in.bit() ? kTarget : source(), IPPROTO_NUM_TCP);
        put16(b, m_in.bit() ? uint16_t(s->dport) : port);
        put16(b, uint16_t(s->sport));
        put32(b, (flags & TCP_RST) && !(flags & TCP_ACK) ? key : m_in.u32());
        put32(b, key + 1u + uint32_t(int32_t(delta) * (m_in.bit() ? 1 : s->payload_length)));
        b.push_back(0x50);
        b.push_back(flags);
        put16(b, 0);
        put16(b, 0);
        put16(b, 0);
        seal(b);
        return b;
      }
      case 3: {  // an echo reply
        const Sent *sent = pick();
        std::vector<uint8_t> b = ipHeader(source(), IPPROTO_NUM_ICMP);
        b.push_back(0);
        b.push_back(0);
        put16(b, 0);
        put16(b, m_in.bit() ? s->icmp_identifier : m_in.u16());
        put16(b, uint16_t((sent ? sent->probe->key : 0) + (m_in.u8() % 3)));
        seal(b);
        return b;
      }
      case 4: return m_last;  // the same datagram again
      default: {              // a probe's own datagram coming back
        const Sent *sent = pick();
        return sent ? sent->datagram : std::vector<uint8_t>();
      }
    }
  }

  // Flips a few bytes and possibly cuts the end.
  void damage(std::vector<uint8_t> &b) {
    const int flips = 1 + m_in.below(4);
    for (int i = 0; i < flips && !b.empty(); ++i) {
      const uint16_t at = m_in.u16();
      b[at % b.size()] ^= m_in.u8();
    }
    if (m_in.bit() && !b.empty()) b.resize(m_in.u16() % b.size());
  }

  void parse(const std::vector<uint8_t> &datagram) {
    // Exactly sized, so a read past the received bytes is caught.
    std::vector<uint8_t> exact(datagram);
    const uint8_t *bytes = exact.empty() ? nullptr : exact.data();
    switch (s->protocol) {
      case VKT_PROTO_ICMP: icmp_parse(s, bytes, exact.size()); break;
      case VKT_PROTO_TCP_PORTS: tcp_port_parse(s, bytes, exact.size()); break;
      default: vkt_parse(s, bytes, exact.size()); break;
    }
  }

  // The matchers credit each probe at most once: the reply count is the number of answered
  // probes, a hop's answered count is that of its own probes, and nothing stops the run.
  void checkCounts(bool hopsIntact) {
    FUZZ_CHECK(s->status >= 0);
    int answered = 0, probes = 0;
    for (const ProbeRecord *p = s->probes; p; p = p->next_probe) {
      ++probes;
      if (p->replied_at.seconds == 0) continue;
      ++answered;
      FUZZ_CHECK(p->reply_code >= REPLY_TTL_EXCEEDED && p->reply_code <= 255);
      FUZZ_CHECK(p->hop_index >= -1 && p->hop_index < VKT_HOP_COUNT);
    }
    FUZZ_CHECK(probes == s->probes_sent);
    FUZZ_CHECK(s->replies == answered);
    FUZZ_CHECK(s->replies <= s->probes_sent);
    if (hopsIntact) {  // the conclusion moves target probes to the target hop
      for (int i = 0; i < VKT_HOP_COUNT; ++i) {
        int hopAnswered = 0;
        for (const ProbeRecord *p = s->hops[i].hop_probes; p; p = p->next_in_hop) {
          FUZZ_CHECK(p->hop_index == i);
          if (p->replied_at.seconds != 0) ++hopAnswered;
        }
        FUZZ_CHECK(s->hops[i].answered == hopAnswered);
        FUZZ_CHECK(s->hops[i].answered <= s->hops[i].sent_total);
      }
    }
    const int target = vkt_target_index(s);
    FUZZ_CHECK(target >= -1 && target < s->hops_opened);
    FUZZ_CHECK(s->target_state >= -1);
    FUZZ_CHECK(std::isfinite(s->send_interval_ms) && s->send_interval_ms >= 0);
    for (const PortSlot &slot : s->port_table) {
      FUZZ_CHECK(slot.uses >= 0);
      FUZZ_CHECK(slot.owner >= -1 && slot.owner < VKT_HOP_COUNT);
    }
  }

  FuzzInput &m_in;
  VKTSession *s = nullptr;
  std::vector<Sent> m_sent;
  std::vector<uint8_t> m_last;
};

inline int runCase(int protocol, const uint8_t *data, size_t size) {
  static const bool installed = [] {
    vkt_set_handlers(onError, onEvent);
    return true;
  }();
  (void)installed;
  FuzzInput in(data, size);
  Case(protocol, in).run();
  return 0;
}

}  // namespace reply_case
