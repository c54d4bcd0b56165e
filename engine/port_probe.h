// TCP probing with one destination port per probe: every probe takes its
// own port from a table of consecutive ports after dport, so no two
// outstanding probes share a connection tuple through address translators
// and stateful filters; a target that answered on another port is then
// confirmed with probes to dport itself.
#pragma once

#include <cstdint>

#include "engine/session.h"

// The next port: with `from_cursor`, the first free slot after the cursor
// (which moves there); without, the first free slot from slot 0. dport when
// none is free; 0 after ERR_OUT_OF_MEMORY.
int32_t port_table_next(VKTSession *session, bool from_cursor);
// Claims a port's slot for a hop: the new use count, or 0 after code 60
// (held by another hop) or 61 (outside the table).
int32_t port_table_claim(int32_t port, VKTSession *session, int hop_index);
// Sends a hop's probe; the key, or 0 on failure.
uint32_t tcp_port_send(VKTSession *session, int hop_index, bool from_cursor);
void tcp_port_match(VKTSession *session, uint32_t key, uint32_t replier, int32_t code);
void tcp_port_parse(VKTSession *session, const uint8_t *frame, size_t length);
void tcp_port_receive(VKTSession *session);
int tcp_port_check(VKTSession *session);
int32_t tcp_port_finish(VKTSession *session);
void tcp_port_loop(VKTSession *session);
