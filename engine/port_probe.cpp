/*
 * Implements TCP probing where each probe goes to its own destination port taken from a table of
 * slots covering dport upward. Slots are owned by a hop, counted per use and freed when answered,
 * so quoted ICMP errors and target segments are tied to probes by their key. Timed-out last probes
 * and confirmation probes go to dport itself after a few check passes. Pacing and conclusion come
 * from the shared check through PORT_MODE.
 */
#include "engine/port_probe.h"

#include <arpa/inet.h>

#include <new>

#include "engine/clock.h"
#include "engine/codes.h"
#include "engine/conclude.h"
#include "engine/decode.h"
#include "engine/hop_states.h"
#include "engine/pacing.h"
#include "engine/probe_send.h"
#include "engine/receive.h"
#include "engine/reply_match.h"

namespace {

constexpr int BASE_PORT_PATIENCE = 4;  // check passes before a probe to dport

bool create_table(VKTSession *s) {
  // Built once; later calls reuse the table.
  if (!s->port_table.empty()) return true;
  // Slot 0 is dport itself. With 3 probes and a max TTL of 30, there are 91 slots for ports dport
  // to dport + 90.
  const int32_t count = s->max_probes * s->max_ttl + 1;
  try {
    s->port_table.resize(size_t(count));
  } catch (const std::bad_alloc &) {
    vkt_raise_error(s, ERR_OUT_OF_MEMORY);
    return false;
  }
  for (int32_t i = 0; i < count; ++i) s->port_table[size_t(i)].port = s->dport + i;
  s->port_count = count;
  return true;
}

void free_slot(PortSlot &slot) {
  slot.owner = -1;
  slot.uses = 0;
}

// Waits BASE_PORT_PATIENCE check passes, then sends the hop's probe to the
// real destination port. True when it sent.
bool probe_real_port_when_due(VKTSession *s, int hop_index) {
  // The counter is shared by all hops: the first 4 calls return false and the 5th resets it and
  // sends.
  s->base_port_wait += 1;
  if (s->base_port_wait <= BASE_PORT_PATIENCE) return false;
  s->base_port_wait = 0;
  // Freeing slot 0 lets port_table_next, scanning from 0, hand out dport.
  if (!s->port_table.empty()) free_slot(s->port_table[0]);
  tcp_port_send(s, hop_index, false);
  return true;
}

void probe_hop(VKTSession *s, int hop_index) {
  tcp_port_send(s, hop_index, true);
}

void resend_timed_out(VKTSession *s, int hop_index) {
  // With max_probes 3, probes at sent 0 and 1 use fresh ports; from sent 2 on, the hop waits for a
  // probe to dport.
  if (s->hops[hop_index].sent < s->max_probes - 1) {
    tcp_port_send(s, hop_index, true);
  } else {
    probe_real_port_when_due(s, hop_index);
  }
}

bool needs_confirmation(const VKTSession *s, const HopEntry &hop) {
  if (!hop.target_probe) return false;
  const uint16_t port = ntohs(hop.target_probe->image.tcp.destination_port);
  // Confirmation is needed until min_probes probes went to dport. It is also needed, up to
  // max_probes, while the target probe on record went to another port.
  return s->base_port_probes < s->min_probes ||
         (s->base_port_probes < s->max_probes && port != uint16_t(s->dport));
}

bool final_probes(VKTSession *s) {
  for (int i = s->first_ttl_index; i < s->hops_opened; ++i) {
    const HopEntry &hop = s->hops[i];
    if (hop.sent < s->min_probes) {
      tcp_port_send(s, i, true);
      return true;
    }
    if (needs_confirmation(s, hop)) {
      const int before = s->probes_sent;
      // Counted only when a probe actually went out.
      if (probe_real_port_when_due(s, i) && s->probes_sent > before) s->base_port_probes += 1;
      // True even while waiting, so the conclusion is held off.
      return true;
    }
  }
  return false;
}

const ProbeMode PORT_MODE = {probe_hop, resend_timed_out, true, final_probes, true};

}  // namespace

int32_t port_table_next(VKTSession *s, bool from_cursor) {
  if (!create_table(s)) return 0;
  // Cursor mode resumes after the last slot handed out, so successive probes get rising ports;
  // otherwise the scan starts at slot 0.
  const int32_t start = from_cursor ? s->port_cursor + 1 : 0;
  for (int32_t i = start; i < s->port_count; ++i) {
    if (s->port_table[size_t(i)].owner == -1) {
      if (from_cursor) s->port_cursor = i;
      return s->port_table[size_t(i)].port;
    }
  }
  if (from_cursor) s->port_cursor = s->port_count;  // the cursor has passed the last slot
  // With no free slot, dport is returned. A return of 0 means the table could not be created.
  return s->dport;
}

int32_t port_table_claim(int32_t port, VKTSession *s, int hop_index) {
  const int64_t slot = int64_t(port) - s->dport;
  if (slot < 0 || slot >= s->port_count) {
    vkt_raise_error(s, ERR_PORT_SLOT_RANGE);
    return 0;
  }
  PortSlot &entry = s->port_table[size_t(slot)];
  if (entry.owner != -1 && entry.owner != hop_index) {
    vkt_raise_error(s, ERR_PORT_SLOT_BUSY);
    return 0;
  }
  entry.owner = hop_index;
  entry.uses += 1;
  return entry.uses;
}

uint32_t tcp_port_send(VKTSession *s, int hop_index, bool from_cursor) {
  const int32_t port = port_table_next(s, from_cursor);
  if (port == 0) return 0;
  uint8_t flags = s->tcp_flags;
  // In adaptive mode the hop's state picks the flags. After an unknown-state error that leaves
  // status non-negative, the session's flags are used.
  if (s->adaptive && hop_index >= 0) {
    HopEntry &hop = s->hops[hop_index];
    if (!vkt_flags_for_state(hop.tcp_state, &flags)) {
      BadStateInfo info{&hop, int16_t(hop_index)};
      vkt_raise_error(s, ERR_BAD_ADAPTIVE_STATE, &info);
      if (s->status < 0) return 0;
      flags = s->tcp_flags;  // still sent, with the session's flags
    }
  }
  const ProbeRecord *probe =
      vkt_send_probe_to(s, hop_index, hop_index + 1, 0, flags, uint16_t(port));
  if (!probe) return 0;
  // The slot is claimed only after the send succeeded.
  port_table_claim(port, s, hop_index);
  return probe->key;
}

void tcp_port_match(VKTSession *s, uint32_t key, uint32_t replier, int32_t code) {
  now_timeval(&s->now);
  ProbeRecord *probe = nullptr;
  for (ProbeRecord *p = s->probes; p && !probe; p = p->next_probe) {
    if (p->key == key) probe = p;
  }
  bool last_resort = false;
  if (!probe) {
    if (s->verbosity > 3 && !vkt_raise_event(s, EVT_MATCH_TRY_LAST_RESORT)) return;
    // Only direct target replies are looked up by replier when no key matches.
    if (code == REPLY_TARGET) {
      probe = vkt_last_resort_probe(s, replier);
      last_resort = probe != nullptr;
    }
  }
  if (!probe) {
    vkt_no_probe_found(s);
    return;
  }
  if (last_resort && s->verbosity > 1) {
    ReplySource source{replier, probe};
    if (!vkt_raise_event(s, EVT_ACK_WAY_OFF, &source)) return;
  }
  if (vkt_already_answered(s, probe)) return;

  // The reply frees the probe's port.
  const int64_t slot = int64_t(ntohs(probe->image.tcp.destination_port)) - s->dport;
  if (slot < 0 || slot >= s->port_count) {
    vkt_raise_error(s, ERR_PORT_SLOT_RANGE);
    if (s->status < 0) return;
  } else {
    PortSlot &entry = s->port_table[size_t(slot)];
    if (--entry.uses <= 0) free_slot(entry);
  }

  if (!vkt_record_reply(s, probe, replier, key)) return;
  if (probe->hop_index >= 0) {
    // A reply makes later hops with numerically lower states take this hop's state.
    vkt_propagate_state(s, probe->hop_index);
    if (s->status < 0) return;
    if (code == REPLY_TARGET) s->hops[probe->hop_index].hop_flags |= 1;
  }
  probe->replier = replier;
  probe->reply_code = code;
  // target_probe is set only the first time this probe becomes the target.
  const int32_t marked_before = probe->is_target;
  vkt_mark_target(s, probe, code);
  if (s->status < 0) return;
  if (probe->is_target && !marked_before && probe->hop_index >= 0) {
    s->hops[probe->hop_index].target_probe = probe;
  }
  vkt_adapt_interval(s, probe);
}

void tcp_port_parse(VKTSession *s, const uint8_t *frame, size_t length) {
  if (s->verbosity > 4 && !vkt_raise_event(s, EVT_PACKET_RECEIVED)) return;
  if (tcp_port_check(s) == 1 || s->status < 0) return;
  DecodedPacket packet;
  if (!vkt_decode(frame, length, &packet)) return;

  if (packet.ip.protocol == IPPROTO_NUM_ICMP) {
    const uint8_t type = packet.icmp.type;
    if (type != ICMP_UNREACHABLE && type != ICMP_TIME_EXCEEDED) return;
    // Ports are not compared: each probe has its own.
    if (packet.quoted_ip.protocol != IPPROTO_NUM_TCP || !vkt_quote_is_ours(s, packet)) return;
    IcmpQuoteInfo quote{&packet.quoted_ip, &packet.ip, &packet.quoted_tcp, &packet.icmp};
    if (s->verbosity > 2 && !vkt_raise_event(s, EVT_ICMP_TCP_DETAIL, &quote)) return;
    if (s->verbosity > 1 && !vkt_raise_event(s, EVT_ICMP_TCP_SEQ, &packet.quoted_tcp)) return;
    // Time exceeded is recorded as a TTL answer, and unreachable keeps its ICMP code.
    const int32_t code = type == ICMP_TIME_EXCEEDED ? REPLY_TTL_EXCEEDED : packet.icmp.code;
    // The quoted sequence lies within the 8 transport bytes decoding guarantees.
    tcp_port_match(s, ntohl(packet.quoted_tcp.sequence), packet.ip.source, code);
    return;
  }
  if (packet.ip.protocol == IPPROTO_NUM_TCP) {
    if (!vkt_is_target_segment(s, packet)) return;
    if (s->verbosity > 1 && !vkt_raise_event(s, EVT_TCP_REPLY_DETAIL, &packet.tcp)) return;
    // Only segments from dport itself report the port's state. Segments from other probe ports
    // still match their probes.
    if (ntohs(packet.tcp.source_port) == uint16_t(s->dport)) {
      vkt_note_target_flags(s, packet.tcp.flags);
    }
    // The key comes from the target's segment, and the reply is attributed to the target address.
    tcp_port_match(s, vkt_target_reply_key(packet.tcp), s->target_address, REPLY_TARGET);
    return;
  }
  if (s->verbosity > 3) vkt_raise_event(s, EVT_UNSUPPORTED_PROTOCOL, &packet.ip);
}

void tcp_port_receive(VKTSession *s) {
  uint8_t buffer[VKT_RECEIVE_BUFFER];
  const int n = vkt_receive_datagram(s, buffer, sizeof buffer);
  if (n > 0) tcp_port_parse(s, buffer, size_t(n));
}

int tcp_port_check(VKTSession *s) {
  return vkt_check_mode(s, PORT_MODE);
}

int32_t tcp_port_finish(VKTSession *s) {
  return vkt_conclude(s, PORT_MODE);
}

void tcp_port_loop(VKTSession *s) {
  while (s->status >= 0) {
    tcp_port_receive(s);
    if (s->status < 0 || tcp_port_check(s) == 1) return;
  }
}
