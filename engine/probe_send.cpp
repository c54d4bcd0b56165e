/*
 * Creates, sends and records TCP and UDP probes. vkt_send_probe derives the destination port, and
 * vkt_send_probe_to builds the record with vkt_make_probe, stamps the time, serializes and sends
 * it, then links it with vkt_record_probe. Until a send succeeds the record belongs to the caller
 * and is deleted on any failure; after vkt_record_probe it lives on the session's probe list,
 * newest first, and on its hop's list. vkt_probe_hop chooses the flags from the hop's adaptive
 * state before sending.
 */
#include "engine/probe_send.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <new>

#include "engine/clock.h"
#include "engine/codes.h"
#include "engine/hop_states.h"
#include "engine/keys.h"
#include "engine/probe_build.h"

bool vkt_send_datagram(VKTSession *s, const std::vector<uint8_t> &datagram) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = s->target_address;
  ssize_t sent;
  do {
    // A send that is interrupted is retried; a short count counts as a failure, the same as an
    // error.
    sent = sendto(s->send_socket, datagram.data(), datagram.size(), 0,
                  reinterpret_cast<const sockaddr *>(&to), sizeof to);
  } while (sent < 0 && errno == EINTR);
  if (sent != ssize_t(datagram.size())) {
    vkt_raise_error(s, ERR_SENDTO_FAILED);
    return false;
  }
  return true;
}

void vkt_record_probe(VKTSession *s, ProbeRecord *probe) {
  // Pushing onto the front keeps the list newest first, which the timeout scan in vkt_wait_us
  // relies on when it stops at the first expired probe.
  probe->next_probe = s->probes;
  s->probes = probe;
  s->probes_sent += 1;
  if (probe->hop_index >= 0) {
    HopEntry &hop = s->hops[probe->hop_index];
    probe->next_in_hop = hop.hop_probes;
    hop.hop_probes = probe;
    hop.sent += 1;
    hop.sent_total += 1;
    hop.hop_last_send = s->now;
  }
}

ProbeRecord *vkt_make_probe(VKTSession *s, int hop_index, int ttl, uint32_t key, uint8_t flags,
                            uint16_t dport) {
  auto *probe = new (std::nothrow) ProbeRecord();
  if (!probe) {
    vkt_raise_error(s, ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  probe->image = s->packet_template;
  // A probe in the hop table always takes TTL hop index + 1, whatever ttl was passed.
  if (hop_index >= 0) ttl = hop_index + 1;
  if (key == 0) key = vkt_next_key(s);
  const bool udp = s->protocol == VKT_PROTO_UDP;
  // A UDP probe is keyed by its destination port, because that is what an ICMP error quotes back
  // to vkt_match.
  if (udp) key = dport;

  if (s->verbosity >= 2) {
    ProbeSendInfo info{int16_t(hop_index), key, uint8_t(udp ? 0 : flags), uint16_t(ttl)};
    // A false return from the event means the session was stopped, so no probe is built.
    if (!vkt_raise_event(s, EVT_PROBE_SENDING, &info)) {
      delete probe;
      return nullptr;
    }
  }
  // Every probe carries its own identification: a UDP probe's port is the
  // same for every probe of its TTL, and the quoted IP header tells them apart.
  const uint16_t ip_id = uint16_t(s->ip_id_base + uint16_t(s->probes_sent));
  probe->image.ip.id = htons(ip_id);
  vkt_fill_probe_image(s, probe->image, uint8_t(ttl), key, flags, dport);
  if (s->verbosity > 5 &&
      (!vkt_raise_event(s, EVT_PROBE_PAYLOAD, &probe->image) ||
       !vkt_raise_event(s, udp ? EVT_UDP_CHECKSUM : EVT_TCP_CHECKSUM, &probe->image))) {
    delete probe;
    return nullptr;
  }
  probe->hop_index = int16_t(hop_index);
  probe->key = key;
  probe->flags = udp ? 0 : flags;
  probe->ip_id = ip_id;
  return probe;
}

ProbeRecord *vkt_send_probe_to(VKTSession *s, int hop_index, int ttl, uint32_t key, uint8_t flags,
                               uint16_t dport) {
  ProbeRecord *probe = vkt_make_probe(s, hop_index, ttl, key, flags, dport);
  if (!probe) return nullptr;
  // Stamp the send as late as possible so round trips are not inflated by
  // the work above.
  now_timeval(&s->now);
  s->last_send = s->now;
  if (!vkt_send_datagram(s, vkt_serialize_probe(s, probe->image))) {
    delete probe;
    return nullptr;
  }
  probe->sent_at = s->now;
  vkt_record_probe(s, probe);
  return probe;
}

uint32_t vkt_send_probe(VKTSession *s, int hop_index, int ttl, uint32_t key, uint8_t flags) {
  const int effective_ttl = hop_index >= 0 ? hop_index + 1 : ttl;
  // For example, a UDP base port of 33434 at hop index 2 (TTL 3) gives 33437; TCP always uses the
  // base port.
  const uint16_t dport =
      s->protocol == VKT_PROTO_UDP ? uint16_t(s->dport + effective_ttl) : uint16_t(s->dport);
  const ProbeRecord *probe = vkt_send_probe_to(s, hop_index, ttl, key, flags, dport);
  return probe ? probe->key : 0;
}

int vkt_probe_hop(VKTSession *s, int hop_index) {
  uint8_t flags = s->tcp_flags;
  if (s->adaptive) {
    HopEntry &hop = s->hops[hop_index];
    if (!vkt_flags_for_state(hop.tcp_state, &flags)) {
      BadStateInfo info{&hop, int16_t(hop_index)};
      vkt_raise_error(s, ERR_BAD_ADAPTIVE_STATE, &info);
      return -1;
    }
  }
  // The send result is ignored, so a failed send still returns 0 here, after ERR_SENDTO_FAILED was
  // raised.
  vkt_send_probe(s, hop_index, hop_index + 1, 0, flags);
  return 0;
}
