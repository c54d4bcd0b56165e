#include "engine/pacing.h"

#include "engine/clock.h"
#include "engine/codes.h"
#include "engine/conclude.h"
#include "engine/hop_states.h"
#include "engine/probe_send.h"
#include "engine/target_hop.h"

namespace {

void tcp_udp_probe(VKTSession *s, int hop_index) {
  vkt_probe_hop(s, hop_index);
}

// Adaptive flags may reach the target with FIN or SYN and ACK only, whose
// answers say nothing about the port: the target hop then gets plain SYN
// probes until the target has shown the port open or closed.
bool adaptive_port_probe(VKTSession *s) {
  const int target = vkt_target_index(s);
  if (!s->adaptive || s->protocol != VKT_PROTO_TCP || target < 0 || s->target_state != 0) {
    return false;
  }
  int syn_probes = 0;
  for (const ProbeRecord *p = s->hops[target].hop_probes; p; p = p->next_in_hop) {
    if (p->flags == TCP_SYN) syn_probes += 1;
  }
  if (syn_probes >= s->max_probes) return false;
  vkt_send_probe(s, target, target + 1, 0, TCP_SYN);
  return true;
}

bool tcp_udp_final_probes(VKTSession *s) {
  for (int i = s->first_ttl_index; i < s->hops_opened; ++i) {
    const HopEntry &hop = s->hops[i];
    if (hop.sent < s->min_probes && hop.sent <= s->max_probes) {
      vkt_probe_hop(s, i);
      return true;
    }
  }
  return !vkt_probes_in_flight(s) && adaptive_port_probe(s);
}

bool reached(VKTTime since, VKTTime now, double ms) {
  return timediff_ms(since, now) >= ms;
}

}  // namespace

const ProbeMode VKT_TCP_UDP_MODE = {
    tcp_udp_probe, tcp_udp_probe, true, tcp_udp_final_probes, false,
};

bool vkt_probes_in_flight(const VKTSession *s) {
  for (const ProbeRecord *p = s->probes; p; p = p->next_probe) {
    if (!reached(p->sent_at, s->now, s->timeout_ms)) {
      if (p->replied_at.seconds == 0) return true;
    } else {
      return false;  // newest first: every older probe has timed out too
    }
  }
  return false;
}

int vkt_check(VKTSession *s) {
  return vkt_check_mode(s, VKT_TCP_UDP_MODE);
}

int vkt_check_mode(VKTSession *s, const ProbeMode &mode) {
  if (s->concluded) return 1;
  now_timeval(&s->now);
  if (!reached(s->last_send, s->now, s->send_interval_ms)) return 0;

  // A hop that asked for fresh probes (new state) comes first.
  for (int i = s->first_ttl_index; i < s->hops_opened; ++i) {
    if (s->hops[i].sent == 0) {
      mode.probe_hop(s, i);
      return 0;
    }
  }

  CheckCounters counters{0, 0, 0};
  for (int i = s->first_ttl_index; i < s->hops_opened; ++i) {
    HopEntry &hop = s->hops[i];
    if (hop.last_reply.seconds != 0 || hop.sent > s->max_probes) {
      counters.last_finished = i;
      continue;
    }
    if (s->verbosity > 4 && !vkt_raise_event(s, EVT_TTL_NO_REPLY, &i)) return 0;
    if (!reached(hop.hop_last_send, s->now, s->timeout_ms)) {
      counters.waiting += 1;
      continue;
    }
    if (hop.sent < s->max_probes) {
      if (s->verbosity == 0 && !s->quiet && !vkt_raise_event(s, EVT_TIMEOUT_MARK)) return 0;
      if (s->verbosity > 2 && !vkt_raise_event(s, EVT_TTL_RESEND, &i)) return 0;
      mode.resend_timed_out(s, i);
      return 0;
    }
    if (mode.adaptive_states && s->adaptive && vkt_escalate_state(s, i) == 0) {
      continue;  // asks for fresh probes in its new state
    }
    if (mode.adaptive_states && s->verbosity > 3 && !vkt_raise_event(s, EVT_TTL_GIVE_UP, &i)) {
      return 0;
    }
    counters.given_up += 1;
  }
  if (s->verbosity > 4 && !vkt_raise_event(s, EVT_CHECK_STATE, &counters)) return 0;

  // Early end: many hops gave up close to the start. Replies still on
  // their way are waited for first.
  if (counters.given_up >= s->ahead_limit && 2 * counters.last_finished + 6 < s->hops_opened) {
    if (vkt_probes_in_flight(s)) return 0;
    if (counters.waiting < 3 && s->replies < 2 && !vkt_raise_event(s, EVT_CLOSE_PROXIMITY)) {
      return 0;
    }
    vkt_conclude(s, mode);
    return 1;
  }

  const int target = vkt_target_index(s);
  if ((target < 0 || s->hops_opened <= target || counters.waiting > 0) &&
      s->hops_opened < s->max_ttl) {
    if (s->verbosity > 4 && !vkt_raise_event(s, EVT_UNANSWERED_HOPS)) return 0;
    if (counters.waiting >= s->ahead_limit) {
      if (s->verbosity > 4) vkt_raise_event(s, EVT_TOO_FAR_AHEAD);
      return 0;
    }
    if (target >= 0 && s->hops_opened > target) {
      if (s->verbosity > 3) vkt_raise_event(s, EVT_GAPS_TO_FILL);
      return 0;
    }
    const int next = s->hops_opened;
    s->hops_opened += 1;
    mode.probe_hop(s, next);
    return 0;
  }

  if (s->verbosity > 3 && !vkt_raise_event(s, EVT_ALL_DONE_CHECK)) return 0;
  if (mode.final_probes(s)) return 0;
  // Every probe sent is answered or has timed out before the route is told.
  if (vkt_probes_in_flight(s)) return 0;
  vkt_conclude(s, mode);
  return 1;
}
