/*
 * Maps each hop's TCP flag state to probe flags, steps a hop from FIN to SYN and ACK to SYN, and
 * copies a hop's state onto later hops.
 */
#include "engine/hop_states.h"

#include "engine/codes.h"

bool vkt_flags_for_state(uint16_t state, uint8_t *flags) {
  switch (state) {
    case TCP_STATE_FIN: *flags = TCP_FIN; return true;
    case TCP_STATE_SYN_ACK: *flags = TCP_SYN | TCP_ACK; return true;
    case TCP_STATE_SYN: *flags = TCP_SYN; return true;
    default: return false;
  }
}

int vkt_escalate_state(VKTSession *s, int hop_index) {
  HopEntry &hop = s->hops[hop_index];
  switch (hop.tcp_state) {
    case TCP_STATE_FIN: hop.tcp_state = TCP_STATE_SYN_ACK; break;
    case TCP_STATE_SYN_ACK: hop.tcp_state = TCP_STATE_SYN; break;
    default: return -1;
  }
  // Resetting sent makes the pacing check give this hop fresh probes before anything else.
  hop.sent = 0;
  return 0;
}

void vkt_propagate_state(VKTSession *s, int hop_index) {
  int16_t index = int16_t(hop_index);
  // A handler returning false cancels the propagation.
  if (s->verbosity > 4 && !vkt_raise_event(s, EVT_STATES_RAISED, &index)) return;
  const uint16_t state = s->hops[hop_index].tcp_state;
  for (int i = hop_index + 1; i < VKT_HOP_COUNT; ++i) {
    if (s->hops[i].tcp_state < state) {
      s->hops[i].tcp_state = state;
      s->hops[i].sent = 0;
    }
  }
}
