// Builds TCP and UDP probe datagrams from the session's template. Pure:
// no sockets, no events, so it can be tested on bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/session.h"

// Fills a copy of the template for one probe: TTL, addresses, ports,
// sequence and flags (TCP), and every checksum. `dport` is the destination
// port the probe carries (UDP: base + TTL).
void vkt_fill_probe_image(const VKTSession *session, VKTPacketTemplate &image, uint8_t ttl,
                          uint32_t key, uint8_t flags, uint16_t dport);

// The datagram as it goes on the wire: IP header, options, transport
// header and payload.
std::vector<uint8_t> vkt_serialize_probe(const VKTSession *session, const VKTPacketTemplate &image);
