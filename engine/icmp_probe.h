// ICMP echo probing: one echo request per hop with rising TTL.
#pragma once

#include <cstdint>

#include "engine/decode.h"
#include "engine/session.h"

// Builds an echo request for `ttl` into `packet`; returns its total length,
// or 0 after ERR_OUT_OF_MEMORY.
int32_t icmp_build_packet(VKTSession *session, VKTIcmpPacket *packet, int ttl, uint16_t identifier,
                          uint16_t sequence);
// Sends the hop's next echo request: 1 sent, 0 failed.
int icmp_send_probe(VKTSession *session, int hop_index);
// Records a reply; 1 when a new reply was recorded.
int icmp_match(VKTSession *session, uint16_t key, uint32_t replier, uint8_t type, uint8_t code);
void icmp_parse(VKTSession *session, const uint8_t *frame, size_t length);
void icmp_receive(VKTSession *session);
int icmp_check(VKTSession *session);
int32_t icmp_finish(VKTSession *session);
void icmp_loop(VKTSession *session);
