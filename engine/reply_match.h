// Matching replies to probes, and the receive and parse steps of the TCP
// and UDP modes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/decode.h"
#include "engine/session.h"

// Reply codes: -2 TTL exceeded, -1 the target itself, >= 0 unreachable code.
constexpr int32_t REPLY_TTL_EXCEEDED = -2;
constexpr int32_t REPLY_TARGET = -1;

// Records a reply to the probe it answers (TCP and UDP modes). A UDP error
// also gives the IP identification of the probe it quotes (-1: none).
void vkt_match(VKTSession *session, uint32_t key, uint32_t replier, int32_t code,
               int32_t quoted_ip_id = -1);

// Handles one received datagram (TCP and UDP modes).
void vkt_parse(VKTSession *session, const uint8_t *frame, size_t length);

// Waits for and handles at most one datagram (TCP and UDP modes).
void vkt_receive(VKTSession *session);

// --- pieces shared with the other modes ---

// Last-resort search for a TCP reply of the target: the first unanswered
// probe sent with SYN and ACK. Marks a sequence anomaly when any unanswered
// probe is met on the way.
ProbeRecord *vkt_last_resort_probe(VKTSession *session, uint32_t replier);

// Raises the duplicate events; true when the probe already had its reply.
bool vkt_already_answered(VKTSession *session, const ProbeRecord *probe);

// Raises the "no probe" events.
void vkt_no_probe_found(VKTSession *session);

// Records the reply time, counts it on the hop and raises events 41/42.
// Returns false when the session was stopped.
bool vkt_record_reply(VKTSession *session, ProbeRecord *probe, uint32_t replier, uint32_t key);

// Sets the target hop when this reply marks it (TCP rules).
void vkt_mark_target(VKTSession *session, ProbeRecord *probe, int32_t code);

// Adapts the send interval to the round trip of an answered probe.
void vkt_adapt_interval(VKTSession *session, const ProbeRecord *probe);

// A TCP segment of the target toward our source port with SYN, RST or ACK.
bool vkt_is_target_segment(const VKTSession *session, const DecodedPacket &packet);

// Updates target_state from the flags of a target's TCP answer.
void vkt_note_target_flags(VKTSession *session, uint8_t flags);

// The probe key a target's TCP answer refers to.
uint32_t vkt_target_reply_key(const TcpHeader &tcp);

// Whether a quoted datagram left from our source address toward the target.
bool vkt_quote_is_ours(const VKTSession *session, const DecodedPacket &packet);
