/*
 * Implements ICMP echo probing. Each probe is an echo request whose TTL is its hop index plus one
 * and whose sequence carries the match key. Probes are recorded in the session, and incoming echo
 * replies, or errors quoting one of this session's echo requests, are matched back to them by that
 * key. Pacing and conclusion come from the shared check through ICMP_MODE, and the loop alternates
 * receive and check.
 */
#include "engine/icmp_probe.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstring>
#include <new>

#include "engine/checksum.h"
#include "engine/clock.h"
#include "engine/codes.h"
#include "engine/conclude.h"
#include "engine/keys.h"
#include "engine/pacing.h"
#include "engine/probe_send.h"
#include "engine/receive.h"
#include "engine/reply_match.h"
#include "engine/target_hop.h"

namespace {

// Payload bytes cycle through these 7 characters.
const char FILLER[] = "HALVICK";

void probe_hop(VKTSession *s, int hop_index) {
  icmp_send_probe(s, hop_index);
}

bool final_probes(VKTSession *s) {
  for (int i = s->first_ttl_index; i < s->hops_opened; ++i) {
    const HopEntry &hop = s->hops[i];
    // Hops below min_probes get one more probe, one hop per check pass, which holds the conclusion
    // off.
    if (hop.sent < s->min_probes && hop.sent <= s->max_probes) {
      icmp_send_probe(s, i);
      return true;
    }
  }
  return false;
}

// Echo has no flag states: a hop gives up without event 25.
const ProbeMode ICMP_MODE = {probe_hop, probe_hop, false, final_probes, true};

}  // namespace

int32_t icmp_build_packet(VKTSession *s, VKTIcmpPacket *packet, int ttl, uint16_t identifier,
                          uint16_t sequence) {
  const int gateways = int(s->gateways.size());
  // Each gateway adds 4 bytes to the route option, plus 4 more for the option itself. With 2
  // gateways the option is 12 bytes and the IHL becomes 5 + 3 = 8.
  const int option = gateways ? 4 * gateways + 4 : 0;
  const int header = int(sizeof(IpHeader)) + option + int(sizeof(IcmpHeader));
  int payload = 0;
  if (s->packet_length != 0) {
    // packet_length counts the headers, and the rest is rounded up to whole 4-byte words. For
    // example, a length of 50 with a 28-byte header leaves 22, which rounds up to 24, so the total
    // is 52. A length of 0, or one not above the header, gives no payload.
    payload = s->packet_length > header ? s->packet_length - header : 0;
    payload = (payload + 3) / 4 * 4;
  }
  const int total = header + payload;
  try {
    // The zero fill leaves both checksum fields at zero until they are computed below.
    packet->buffer.assign(size_t(total), 0);
  } catch (const std::bad_alloc &) {
    vkt_raise_error(s, ERR_OUT_OF_MEMORY);
    return 0;
  }
  uint8_t *bytes = packet->buffer.data();

  IpHeader ip{};
  ip.version_ihl = uint8_t(0x40 | (5 + option / 4));
  ip.tos = s->low_delay ? TOS_LOW_DELAY : 0;
  ip.id = htons(identifier);
  ip.fragment = htons(IP_FLAG_DF);
  ip.total_length = htons(uint16_t(total));
  ip.protocol = IPPROTO_NUM_ICMP;
  ip.source = s->source_address;
  ip.destination = s->target_address;
  ip.ttl = uint8_t(ttl);
  std::memcpy(bytes, &ip, sizeof ip);
  packet->route_option = -1;
  if (option) {
    // The loose source route was resolved into the template's option area.
    std::memcpy(bytes + sizeof(IpHeader), s->packet_template.ip_options, size_t(option));
    packet->route_option = int32_t(sizeof(IpHeader));
  }
  // Covers the header and its options, computed while the checksum field is still zero.
  const uint16_t ip_sum = inet_checksum(bytes, sizeof(IpHeader) + size_t(option));
  std::memcpy(bytes + offsetof(IpHeader, checksum), &ip_sum, 2);

  const size_t icmp_at = sizeof(IpHeader) + size_t(option);
  IcmpHeader echo{ICMP_ECHO_REQUEST, 0, 0, htons(identifier), htons(sequence)};
  uint8_t *data = bytes + icmp_at + sizeof(IcmpHeader);
  // The payload and the header with a zero checksum are in place before the ICMP checksum is taken
  // over both.
  for (int i = 0; i < payload; ++i) data[i] = uint8_t(FILLER[i % 7]);
  std::memcpy(bytes + icmp_at, &echo, sizeof echo);
  const uint16_t sum = inet_checksum(bytes + icmp_at, sizeof(IcmpHeader) + size_t(payload));
  std::memcpy(bytes + icmp_at + 2, &sum, 2);

  packet->total_length = total;
  packet->rfc1393_option = -1;
  packet->icmp_header = int32_t(icmp_at);
  // Offsets index into buffer, and -1 marks a part the packet lacks.
  packet->payload = payload ? int32_t(icmp_at + sizeof(IcmpHeader)) : -1;
  packet->payload_length = payload;
  s->payload_length = payload;
  s->packet_template.payload = nullptr;
  return total;
}

int icmp_send_probe(VKTSession *s, int hop_index) {
  // Only 16 bits fit the echo sequence field. That truncated value is both what icmp_match
  // searches for and what the record keeps.
  const uint16_t key = uint16_t(vkt_next_key(s));
  const int ttl = hop_index + 1;
  if (s->verbosity >= 2) {
    ProbeSendInfo info{int16_t(hop_index), key, 0, uint16_t(ttl)};
    // A handler returning false cancels this send.
    if (!vkt_raise_event(s, EVT_PROBE_SENDING, &info)) return 0;
  }
  auto *probe = new (std::nothrow) ProbeRecord();
  if (!probe) {
    vkt_raise_error(s, ERR_OUT_OF_MEMORY);
    return 0;
  }
  if (icmp_build_packet(s, &probe->icmp_image, ttl, s->icmp_identifier, key) == 0) {
    // The record is freed on each failure; only after a successful send does vkt_record_probe take
    // it.
    delete probe;
    return 0;
  }
  now_timeval(&s->now);
  // Stamped before the send, so pacing waits a full interval even when the send fails.
  s->last_send = s->now;
  if (!vkt_send_datagram(s, probe->icmp_image.buffer)) {
    delete probe;
    return 0;
  }
  probe->hop_index = int16_t(hop_index);
  probe->key = key;
  probe->sent_at = s->now;
  vkt_record_probe(s, probe);
  return 1;
}

int icmp_match(VKTSession *s, uint16_t key, uint32_t replier, uint8_t type, uint8_t code) {
  now_timeval(&s->now);
  ProbeRecord *probe = nullptr;
  // Takes the first record whose key matches; duplicate keys resolve to the one nearer the head of
  // the list.
  for (ProbeRecord *p = s->probes; p && !probe; p = p->next_probe) {
    if (p->key == key) probe = p;
  }
  if (!probe) {
    vkt_no_probe_found(s);
    return 0;
  }
  // A second reply to the same probe changes nothing and returns 0.
  if (vkt_already_answered(s, probe)) return 0;
  if (!vkt_record_reply(s, probe, replier, key)) return 0;
  // Bit 0 marks a TTL at which the target itself answered, as in the
  // other modes: that is what the reused-TTL note looks for.
  if (probe->hop_index >= 0 && type == ICMP_ECHO_REPLY && replier == s->target_address) {
    s->hops[probe->hop_index].hop_flags |= 1;
  }
  probe->replier = replier;
  // Time exceeded marks a router hop. Unreachable keeps the ICMP code as the reply code. An echo
  // reply counts as the target answering.
  if (type == ICMP_TIME_EXCEEDED) {
    probe->reply_code = REPLY_TTL_EXCEEDED;
  } else if (type == ICMP_UNREACHABLE) {
    probe->reply_code = code;
    // "Stop on ICMP" holds here as in the other modes: a prohibited or
    // unreachable answer ends the route instead of repeating to max_ttl.
    vkt_mark_target(s, probe, code);
  } else {
    probe->reply_code = REPLY_TARGET;
    // Replies may arrive out of order: the lowest hop the target answered
    // from is its distance.
    const int index = probe->hop_index;
    const int known = vkt_target_index(s);
    // For example, if the target answers from index 7 and then from index 5, known becomes 5, and
    // a later answer from 9 is left unmarked.
    if (replier == s->target_address && index >= 0 && (known < 0 || known > index)) {
      vkt_set_target_index(s, index);
      probe->is_target = 1;
    }
  }
  return 1;
}

void icmp_parse(VKTSession *s, const uint8_t *frame, size_t length) {
  if (s->verbosity > 4 && !vkt_raise_event(s, EVT_PACKET_RECEIVED)) return;
  // The check runs first; once the trace is concluded the packet is dropped without decoding.
  if (icmp_check(s) == 1 || s->status < 0) return;
  DecodedPacket packet;
  if (!vkt_decode(frame, length, &packet)) return;
  if (packet.ip.protocol != IPPROTO_NUM_ICMP) {
    if (s->verbosity >= 4) vkt_raise_event(s, EVT_UNSUPPORTED_PROTOCOL, &packet.ip);
    return;
  }
  const IcmpHeader &icmp = packet.icmp;
  if (icmp.type == ICMP_ECHO_REPLY) {
    if (ntohs(icmp.id) != s->icmp_identifier) return;  // another program's ping
    IcmpEchoInfo info{&packet.ip, &packet.icmp};
    if (s->verbosity > 2 && !vkt_raise_event(s, EVT_ICMP_ECHO_DETAIL, &info)) return;
    if (s->verbosity > 1 && !vkt_raise_event(s, EVT_ICMP_ECHO_SEQ, &packet.icmp)) return;
    icmp_match(s, ntohs(icmp.sequence), packet.ip.source, icmp.type, icmp.code);
    return;
  }
  if (icmp.type != ICMP_UNREACHABLE && icmp.type != ICMP_TIME_EXCEEDED) return;
  // An error counts only when it quotes an echo request carrying this session's identifier.
  if (packet.quoted_ip.protocol != IPPROTO_NUM_ICMP ||
      packet.quoted_icmp.type != ICMP_ECHO_REQUEST ||
      ntohs(packet.quoted_icmp.id) != s->icmp_identifier) {
    return;
  }
  IcmpErrorInfo info{&packet.ip, &packet.icmp, &packet.quoted_ip, &packet.quoted_icmp};
  if (s->verbosity > 2 && !vkt_raise_event(s, EVT_ICMP_ERROR_DETAIL, &info)) return;
  if (s->verbosity > 1 && !vkt_raise_event(s, EVT_ICMP_TYPE_CODE, &packet.icmp)) return;
  // The quoted request's sequence is the key of the probe that caused the error.
  icmp_match(s, ntohs(packet.quoted_icmp.sequence), packet.ip.source, icmp.type, icmp.code);
}

void icmp_receive(VKTSession *s) {
  uint8_t buffer[VKT_RECEIVE_BUFFER];
  const int n = vkt_receive_datagram(s, buffer, sizeof buffer);
  // Lengths of zero or below are not parsed.
  if (n > 0) icmp_parse(s, buffer, size_t(n));
}

int icmp_check(VKTSession *s) {
  return vkt_check_mode(s, ICMP_MODE);
}

int32_t icmp_finish(VKTSession *s) {
  return vkt_conclude(s, ICMP_MODE);
}

void icmp_loop(VKTSession *s) {
  while (s->status >= 0) {
    icmp_receive(s);
    if (s->status < 0 || icmp_check(s) == 1) return;
  }
}
