// Sending probes and keeping their records.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/session.h"

// Sends a TCP or UDP probe. hop_index -1 is a probe outside the hop table
// (then `ttl` is used as given; otherwise TTL = hop index + 1). key 0 asks
// for vkt_next_key. Returns the key used, or 0 on failure.
uint32_t vkt_send_probe(VKTSession *session, int hop_index, int ttl, uint32_t key, uint8_t flags);

// The record of a TCP or UDP probe as vkt_send_probe_to sends it (key, IP
// identification, ports, flags, checksums), not sent and not recorded yet;
// null when the session was stopped or memory ran out. The receive tests
// build their probe tables with it.
ProbeRecord *vkt_make_probe(VKTSession *session, int hop_index, int ttl, uint32_t key,
                            uint8_t flags, uint16_t dport);

// Like vkt_send_probe with an explicit destination port; returns the
// record (owned by the session) or null.
ProbeRecord *vkt_send_probe_to(VKTSession *session, int hop_index, int ttl, uint32_t key,
                               uint8_t flags, uint16_t dport);

// Sends the hop's next probe with the flags of its adaptive state (or
// tcp_flags). Returns 0, or -1 after ERR_BAD_ADAPTIVE_STATE.
int vkt_probe_hop(VKTSession *session, int hop_index);

// Sends a datagram to the target, retrying on EINTR. Raises
// ERR_SENDTO_FAILED and returns false when it cannot be sent.
bool vkt_send_datagram(VKTSession *session, const std::vector<uint8_t> &datagram);

// Puts a sent probe on the session's list and, for a hop, on the hop's.
void vkt_record_probe(VKTSession *session, ProbeRecord *probe);
