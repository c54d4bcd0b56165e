// Session parameter setters. Each returns 1 when it accepts and 0 when it
// refuses; refusals and clamps are reported as warnings. The order of calls
// matters: a refusal depends on flags that earlier calls set.
#pragma once

#include <string>

#include "engine/session.h"

int vkt_set_fin_only(VKTSession *session);
int vkt_set_adaptive(VKTSession *session);
int vkt_set_dport(VKTSession *session, const std::string &text);
int vkt_set_packet_length(VKTSession *session, int32_t length);
int vkt_disable_name_resolution(VKTSession *session);
int vkt_set_sport(VKTSession *session, int32_t port);
int vkt_use_utc_timestamps(VKTSession *session);
int vkt_set_udp(VKTSession *session);

// Port of a service name ("udp" when protocol is UDP, else "tcp") in host
// order; for an unknown name the text's leading decimal number, 0 if none.
int32_t vkt_service_port(const VKTSession *session, const std::string &text);

// Chooses ports from the target's name (mail, ftp, dns, ...). Lower-cases
// the session's own copy of the target text. Raises event 1 when verbose
// and the destination port changed from `dport_before`.
void vkt_autoconfigure_ports(VKTSession *session, int32_t dport_before);

// Keeps max_ttl within 1..255 so every hop index fits the hop table.
void vkt_clamp_max_ttl(VKTSession *session);

constexpr int32_t VKT_MIN_PACKET_LENGTH = 60;
constexpr int32_t VKT_MAX_PACKET_LENGTH = 16384;
