#include "engine/conclude.h"

#include "engine/clock.h"
#include "engine/codes.h"
#include "engine/pacing.h"

namespace {

bool has_reply(const HopEntry &hop) {
  return hop.last_reply.seconds != 0;
}

void give_target_probes_the_target_hop(VKTSession *s, bool newest_only) {
  for (ProbeRecord *p = s->probes; p; p = p->next_probe) {
    if (p->is_target) {
      p->hop_index = int16_t(s->target_hop);
      if (newest_only) return;
    }
  }
}

// One hop line: event 16, event 17 per probe (newest first), event 18.
// Returns false when the session was stopped.
bool hop_line(VKTSession *s, int index, bool *answered) {
  if (!vkt_raise_event(s, EVT_HOP_START, &index)) return false;
  HopReplyInfo info{0, nullptr, 0, nullptr};
  uint32_t previous = 0;
  for (ProbeRecord *p = s->hops[index].hop_probes; p; p = p->next_in_hop) {
    const bool replied = p->replied_at.seconds != 0;
    if (replied && p->replier != previous) {
      // AS numbers and network names come with the whois lookups.
      info.asn = 0;
      info.netname = nullptr;
    }
    info.previous_replier = previous;
    info.probe = p;
    if (!vkt_raise_event(s, EVT_HOP_REPLY, &info)) return false;
    if (replied) {
      previous = p->replier;
      *answered = true;
    }
  }
  return vkt_raise_event(s, EVT_HOP_END);
}

}  // namespace

int32_t vkt_conclude(VKTSession *s, const ProbeMode &mode) {
  if (s->concluded) return 0;
  s->concluded = 1;

  now_timeval(&s->finish_time);
  if (s->verbosity > 3 && !vkt_raise_event(s, EVT_CONCLUDING)) return 0;
  int32_t last = s->target_hop ? s->target_hop : s->hops_opened - 1;
  if (s->target_hop) give_target_probes_the_target_hop(s, mode.newest_target_only);
  if (!vkt_raise_event(s, EVT_PROGRESS_END)) return 0;
  if (s->protocol == VKT_PROTO_UDP) s->dport += 1;  // from here on: the port of TTL 1
  if (!vkt_raise_event(s, EVT_TRACE_BANNER, &last)) return 0;

  int run = 0;  // silent hops since the last answering one
  for (int i = s->first_ttl_index; i <= last && i < VKT_HOP_COUNT; ++i) {
    const HopEntry &hop = s->hops[i];
    const HopEntry *next = i + 1 < VKT_HOP_COUNT ? &s->hops[i + 1] : nullptr;
    if (hop.answered > 0 && run > 0) {
      NeglectedRun neglected{i, run};
      if (!vkt_raise_event(s, EVT_NEGLECTED_TTLS, &neglected)) return 0;
    }
    if (next && hop.tcp_state == TCP_STATE_FIN && next->tcp_state == TCP_STATE_SYN &&
        has_reply(*next) && !vkt_raise_event(s, EVT_STATEFUL_FIREWALL)) {
      return 0;
    }
    if (next && hop.tcp_state != TCP_STATE_SYN_ACK && next->tcp_state == TCP_STATE_SYN_ACK &&
        i + 1 == s->target_hop && !vkt_raise_event(s, EVT_FLAG_FILTER_FIREWALL)) {
      return 0;
    }
    if ((hop.hop_flags & 1) && run >= (last - s->first_ttl_index) / 2 && s->target_hop > 3 &&
        !vkt_raise_event(s, EVT_REUSED_TTL_BUG)) {
      return 0;
    }
    bool answered = false;
    if (hop.answered > 0 && !hop_line(s, i, &answered)) return 0;
    run = answered ? 0 : run + 1;
  }

  if (s->target_hop == 0 && !vkt_raise_event(s, EVT_TARGET_NO_REPLY, &last)) return 0;
  if (s->timestamps && !vkt_raise_event(s, EVT_TRACE_FINISHED_AT)) return 0;

  return vkt_event_result(s, EVT_TRACE_DONE);
}

int32_t vkt_finish(VKTSession *s) {
  return vkt_conclude(s, VKT_TCP_UDP_MODE);
}
