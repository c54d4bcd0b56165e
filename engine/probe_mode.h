// What differs between the probe modes (TCP/UDP, ICMP echo, TCP with one
// port per probe) in pacing and conclusion. The rules themselves live once,
// in pacing.cpp and conclude.cpp.
#pragma once

#include "engine/session.h"

struct ProbeMode {
  // Sends a hop's next probe: a new hop, a hop asking for fresh probes, or a top-up.
  void (*probe_hop)(VKTSession *session, int hop_index);
  // A hop timed out with fewer than max_probes probes: resends (or waits).
  void (*resend_timed_out)(VKTSession *session, int hop_index);
  // Adaptive states may be raised before a hop gives up; event 25 on giving up.
  bool adaptive_states;
  // After "everyone either responded or timed out": sends what is still
  // needed and returns true, or returns false when the trace may conclude.
  bool (*final_probes)(VKTSession *session);
  // Conclusion: only the newest target probe takes the target hop index
  // (else every target probe does); UDP moves dport to the port of TTL 1.
  bool newest_target_only;
};

extern const ProbeMode VKT_TCP_UDP_MODE;
