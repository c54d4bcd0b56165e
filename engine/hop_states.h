// Adaptive TCP flag states of the hops: FIN (0), then SYN and ACK (18),
// then SYN (1), each tried for max_probes probes before the next.
#pragma once

#include <cstdint>

#include "engine/session.h"

// Flags a probe in `state` carries; false for an unknown state.
bool vkt_flags_for_state(uint16_t state, uint8_t *flags);

// Moves a hop to its next state and asks for fresh probes: 0 when raised,
// -1 when the hop was already in its last state.
int vkt_escalate_state(VKTSession *session, int hop_index);

// Later hops whose state is numerically lower take this hop's state.
void vkt_propagate_state(VKTSession *session, int hop_index);
