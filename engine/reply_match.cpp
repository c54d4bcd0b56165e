/*
 * Turns received datagrams into replies for TCP and UDP probes. vkt_receive reads one datagram and
 * strips the link header. vkt_parse keeps ICMP errors that quote one of our probes, plus the
 * target's own TCP segments toward our source port, and extracts a probe key from each. vkt_match
 * looks that key up in the session's probe list (newest first), records the reply, updates the
 * hop's adaptive state, may mark the target hop and adapts the send interval. Any raised event may
 * stop the session; a false return or a negative status ends the work on that datagram.
 */
#include "engine/reply_match.h"

#include <arpa/inet.h>

#include "engine/clock.h"
#include "engine/codes.h"
#include "engine/hop_states.h"
#include "engine/pacing.h"
#include "engine/receive.h"
#include "engine/target_hop.h"

namespace {

// The list is newest first, so the newest probe with this key wins.
ProbeRecord *find_key(VKTSession *s, uint32_t key) {
  for (ProbeRecord *p = s->probes; p; p = p->next_probe) {
    if (p->key == key) return p;
  }
  return nullptr;
}

// The probe a UDP error quotes: its port and its IP identification. A
// translator that rewrote the identification leaves only the port.
ProbeRecord *find_quoted(VKTSession *s, uint32_t key, int32_t ip_id) {
  // -1 means no identification was given. UDP probes of the same TTL share a key, and the
  // identification tells them apart.
  if (ip_id >= 0) {
    for (ProbeRecord *p = s->probes; p; p = p->next_probe) {
      if (p->key == key && p->ip_id == uint16_t(ip_id)) return p;
    }
  }
  return find_key(s, key);
}

// True when the event is not wanted; false only when a raised event reports that the session
// stopped.
bool verbose_event(VKTSession *s, bool when, int32_t event, void *data = nullptr) {
  return !when || vkt_raise_event(s, event, data);
}

}  // namespace

ProbeRecord *vkt_last_resort_probe(VKTSession *s, uint32_t replier) {
  for (ProbeRecord *p = s->probes; p; p = p->next_probe) {
    // Answered probes are skipped. Meeting any unanswered probe while the target itself replies
    // flags a sequence anomaly, even when no SYN+ACK probe is then found.
    if (p->replied_at.seconds != 0) continue;
    if (replier == s->target_address) s->sequence_anomaly = 1;
    if (p->flags == (TCP_SYN | TCP_ACK)) return p;
  }
  return nullptr;
}

bool vkt_already_answered(VKTSession *s, const ProbeRecord *probe) {
  // A zero seconds field in replied_at marks a probe as unanswered.
  if (probe->replied_at.seconds == 0) return false;
  if (s->verbosity > 0) {
    vkt_raise_event(s, EVT_DUPLICATE);
  } else if (!s->quiet) {
    vkt_raise_event(s, EVT_DUPLICATE_MARK);
  }
  return true;
}

void vkt_no_probe_found(VKTSession *s) {
  if (s->verbosity > 0) {
    vkt_raise_event(s, EVT_NOT_MEANT_FOR_US);
  } else if (!s->quiet) {
    vkt_raise_event(s, EVT_UNMATCHED_MARK);
  }
}

bool vkt_record_reply(VKTSession *s, ProbeRecord *probe, uint32_t replier, uint32_t key) {
  if (s->verbosity > 1) {
    ReplyMatchInfo info{replier, probe, key};
    if (!vkt_raise_event(s, EVT_REPLY_MATCHED, &info)) return false;
  } else if (!s->quiet && !vkt_raise_event(s, EVT_REPLY_MARK)) {
    return false;
  }
  // The counters and times change only after the event succeeded, so a stop leaves the probe
  // unanswered.
  s->replies += 1;
  probe->replied_at = s->now;
  if (probe->hop_index >= 0) {
    HopEntry &hop = s->hops[probe->hop_index];
    hop.last_reply = s->now;
    hop.answered += 1;
  }
  return true;
}

void vkt_mark_target(VKTSession *s, ProbeRecord *probe, int32_t code) {
  const int index = probe->hop_index;
  // A time-exceeded reply never marks the target, and neither does a probe outside the hop table.
  if (code == REPLY_TTL_EXCEEDED || index < 0) return;
  const int known = vkt_target_index(s);
  // The nearest target hop is kept. For example, with the target known at 5, a reply from index 7
  // changes nothing, while one from index 3 moves it to 3.
  if (known >= 0 && known <= index) return;
  // An unreachable sent by the target itself (a UDP probe's port
  // unreachable above all) is the target's answer, whatever "stop on ICMP"
  // says about the routers' unreachables.
  const bool from_target = probe->replier == s->target_address;
  // A router's unreachable marks the target only when stop_on_any_reply is set.
  if (!s->stop_on_any_reply && code != REPLY_TARGET && !from_target) return;
  vkt_set_target_index(s, index);
  probe->is_target = 1;
  if (s->verbosity > 1) {
    // target_state -1 means closed and > 0 means open, as set by vkt_note_target_flags.
    if (s->target_state == -1) {
      vkt_raise_event(s, EVT_TARGET_CLOSED);
    } else if (s->target_state > 0) {
      vkt_raise_event(s, EVT_TARGET_OPEN);
    }
  }
}

void vkt_adapt_interval(VKTSession *s, const ProbeRecord *probe) {
  const double rtt = timediff_ms(probe->sent_at, probe->replied_at);
  // This is a running average that gives the new round trip a weight of 1 / ahead_limit. For
  // example, with ahead_limit 4, an interval of 40 ms and a round trip of 80 ms, it becomes (80 +
  // 3 * 40) / 4 = 50 ms.
  s->send_interval_ms = (rtt + (s->ahead_limit - 1) * s->send_interval_ms) / s->ahead_limit;
}

void vkt_match(VKTSession *s, uint32_t key, uint32_t replier, int32_t code, int32_t quoted_ip_id) {
  now_timeval(&s->now);
  const bool target_reply = code == REPLY_TARGET;
  const bool deep = s->verbosity > 3;
  int pass = 1;
  ProbeRecord *probe = find_quoted(s, key, quoted_ip_id);
  if (!probe && !verbose_event(s, deep, EVT_MATCH_TRY_SEQ_MINUS)) return;
  if (!probe && target_reply) {
    // The target acknowledged the sequence itself instead of sequence + 1.
    pass = 2;
    // The reply key is the acknowledgement minus 1. A target that acknowledged sequence 1000
    // itself gives key 999, and 999 + 1 finds the probe with key 1000.
    probe = find_key(s, key + 1u);
    if (!probe && !verbose_event(s, deep, EVT_MATCH_TRY_SEQ_PLUS_LEN)) return;
    if (!probe) {
      pass = 3;  // an RST that counts the payload
      // A reset acknowledging sequence + payload + 1 gives key + payload length. For example, with
      // key 1000 and a 12-byte payload, the acknowledgement 1013 gives 1012, and 1012 - 12 = 1000.
      probe = find_key(s, key - uint32_t(s->payload_length));
      if (!probe && !verbose_event(s, deep, EVT_MATCH_TRY_LAST_RESORT)) return;
    }
    if (!probe) {
      pass = 4;
      probe = vkt_last_resort_probe(s, replier);
    }
  }
  if (!probe) {
    vkt_no_probe_found(s);
    return;
  }
  if (pass > 1 && s->verbosity > 1) {
    ReplySource source{replier, probe};
    const int32_t event = pass == 2   ? EVT_ACK_NOT_INCREMENTED
                          : pass == 3 ? EVT_RST_ISN_PLUS_LEN
                                      : EVT_ACK_WAY_OFF;
    // The last-resort event is raised only for a reply from the target, while the events of passes
    // 2 and 3 are raised for any replier.
    if ((pass < 4 || replier == s->target_address) && !vkt_raise_event(s, event, &source)) {
      return;
    }
  }
  if (vkt_already_answered(s, probe)) return;
  if (!vkt_record_reply(s, probe, replier, key)) return;
  if (probe->hop_index >= 0) {
    vkt_propagate_state(s, probe->hop_index);
    if (s->status < 0) return;
    // Bit 1 of hop_flags records that the target answered this hop's probe.
    if (target_reply) s->hops[probe->hop_index].hop_flags |= 1;
  }
  // The replier is stored before vkt_mark_target, which compares it with the target address.
  probe->replier = replier;
  probe->reply_code = code;
  vkt_mark_target(s, probe, code);
  if (s->status < 0) return;
  // This uses the replied_at set by vkt_record_reply, so it must come after it.
  vkt_adapt_interval(s, probe);
}

void vkt_note_target_flags(VKTSession *s, uint8_t flags) {
  const bool ack = flags & TCP_ACK, syn = flags & TCP_SYN, rst = flags & TCP_RST;
  // One handshake answer proves the port open. A later reset of the same
  // address and port pair (the target refusing a second SYN while the first
  // is half open) does not close it again.
  if (ack && syn && !rst) s->target_state = s->target_state > 0 ? s->target_state + 1 : 1;
  if (ack && rst && !syn && s->target_state <= 0) s->target_state = -1;
}

uint32_t vkt_target_reply_key(const TcpHeader &tcp) {
  // A reset without ACK answers a segment that carried ACK and takes its
  // sequence number from that acknowledgement, which our probes set to
  // their key. Every other answer acknowledges the probe's sequence + 1.
  if ((tcp.flags & TCP_RST) && !(tcp.flags & TCP_ACK)) return ntohl(tcp.sequence);
  // The subtraction wraps: an acknowledgement of 0 gives key 0xFFFFFFFF.
  return ntohl(tcp.acknowledgement) - 1u;
}

bool vkt_quote_is_ours(const VKTSession *s, const DecodedPacket &packet) {
  return packet.quoted_ip.source == s->source_address &&
         packet.quoted_ip.destination == s->target_address;
}

bool vkt_is_target_segment(const VKTSession *s, const DecodedPacket &packet) {
  const TcpHeader &tcp = packet.tcp;
  // Replies to our probes come back to our source port; other segments of
  // the target (a browser's connection, say) are not ours.
  return (tcp.flags & (TCP_SYN | TCP_RST | TCP_ACK)) && packet.ip.source == s->target_address &&
         packet.ip.destination == s->source_address &&
         ntohs(tcp.destination_port) == uint16_t(s->sport);
}

void vkt_parse(VKTSession *s, const uint8_t *frame, size_t length) {
  if (s->verbosity > 4 && !vkt_raise_event(s, EVT_PACKET_RECEIVED)) return;
  if (vkt_check(s) == 1 || s->status < 0) return;

  DecodedPacket packet;
  if (!vkt_decode(frame, length, &packet)) return;
  const bool udp = s->protocol == VKT_PROTO_UDP;

  if (packet.ip.protocol == IPPROTO_NUM_ICMP) {
    const uint8_t type = packet.icmp.type;
    if (type != ICMP_UNREACHABLE && type != ICMP_TIME_EXCEEDED) return;
    // Only errors quoting the mode's own transport are considered.
    if (packet.quoted_ip.protocol != (udp ? IPPROTO_NUM_UDP : IPPROTO_NUM_TCP)) return;
    // An unreachable passes its ICMP code through as a non-negative reply code.
    const int32_t code = type == ICMP_TIME_EXCEEDED ? REPLY_TTL_EXCEEDED : packet.icmp.code;
    IcmpQuoteInfo quote{&packet.quoted_ip, &packet.ip, nullptr, &packet.icmp};
    if (udp) {
      // A UDP quote that is not ours raises an event; the TCP path below drops it silently.
      if (ntohs(packet.quoted_udp.source_port) != uint16_t(s->sport) ||
          !vkt_quote_is_ours(s, packet)) {
        vkt_raise_event(s, EVT_NOT_FOR_US);
        return;
      }
      quote.quoted_transport = &packet.quoted_udp;
      if (s->verbosity > 2 && !vkt_raise_event(s, EVT_ICMP_UDP_DETAIL, &quote)) return;
      if (s->verbosity > 1 && !vkt_raise_event(s, EVT_ICMP_UDP_SEQ, &packet.quoted_udp)) return;
      // The key is the quoted destination port (base + TTL). The quoted IP identification
      // separates probes that share that TTL.
      vkt_match(s, ntohs(packet.quoted_udp.destination_port), packet.ip.source, code,
                ntohs(packet.quoted_ip.id));
    } else {
      if (ntohs(packet.quoted_tcp.destination_port) != uint16_t(s->dport) ||
          !vkt_quote_is_ours(s, packet)) {
        return;
      }
      quote.quoted_transport = &packet.quoted_tcp;
      if (s->verbosity > 2 && !vkt_raise_event(s, EVT_ICMP_TCP_DETAIL, &quote)) return;
      if (s->verbosity > 1 && !vkt_raise_event(s, EVT_ICMP_TCP_SEQ, &packet.quoted_tcp)) return;
      // The quoted sequence is the probe key that vkt_fill_probe_image wrote.
      vkt_match(s, ntohl(packet.quoted_tcp.sequence), packet.ip.source, code);
    }
    return;
  }

  if (packet.ip.protocol == IPPROTO_NUM_TCP) {
    if (udp || !vkt_is_target_segment(s, packet)) return;
    // Only answers from the probed port count.
    if (ntohs(packet.tcp.source_port) != uint16_t(s->dport)) return;
    if (s->verbosity > 1 && !vkt_raise_event(s, EVT_TCP_REPLY_DETAIL, &packet.tcp)) return;
    // The flags are noted before matching, so the open or closed events in vkt_mark_target see the
    // updated state.
    vkt_note_target_flags(s, packet.tcp.flags);
    vkt_match(s, vkt_target_reply_key(packet.tcp), s->target_address, REPLY_TARGET);
    return;
  }

  // UDP datagrams are dropped silently; any other protocol is reported only at verbosity 4 and
  // above.
  if (packet.ip.protocol == IPPROTO_NUM_UDP) return;
  if (s->verbosity >= 4) vkt_raise_event(s, EVT_UNSUPPORTED_PROTOCOL, &packet.ip);
}

void vkt_receive(VKTSession *s) {
  uint8_t buffer[VKT_RECEIVE_BUFFER];
  const int n = vkt_receive_datagram(s, buffer, sizeof buffer);
  if (n <= 0) return;
  const size_t skip = size_t(s->link_header_length);
  // A frame no longer than the link header has nothing to parse.
  if (size_t(n) <= skip) return;
  vkt_parse(s, buffer + skip, size_t(n) - skip);
}
