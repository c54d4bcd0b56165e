/*
 * Ends a trace once: it stamps the finish time, moves the target probes to the target hop and
 * looks up AS numbers and network names. It then walks the hops from the first TTL to the last
 * hop, raising the banner, the hop lines and the notes on silent runs and firewall-like gateways.
 * Any raised event can stop the session, and a false result makes vkt_conclude return 0 at once.
 * HopNames carries the lookup results from look_up_names into names_of, which takes the bulk
 * entries in the order of the answered hops.
 */
#include "engine/conclude.h"

#include <memory>

#include "engine/clock.h"
#include "engine/codes.h"
#include "engine/pacing.h"
#include "engine/resolve.h"
#include "engine/target_hop.h"
#include "engine/whois.h"
#include "engine/whois_bulk.h"

namespace {

bool has_reply(const HopEntry &hop) {
  return hop.last_reply.seconds != 0;
}

void give_target_probes_the_target_hop(VKTSession *s, bool newest_only) {
  for (ProbeRecord *p = s->probes; p; p = p->next_probe) {
    if (p->is_target) {
      p->hop_index = int16_t(vkt_target_index(s));
      // With newest_only set, only the first target probe met in the list is moved.
      if (newest_only) return;
    }
  }
}

// AS numbers and network names of the hops, looked up once the route is known.
struct HopNames {
  std::unique_ptr<WhoisContext> whois;
  std::unique_ptr<BulkLookup> bulk;  // one entry per answered hop, in hop order
  int entry = 0;                     // the answered hop the hop lines have reached
  std::string netname;
};

const ProbeRecord *newest_answered(const HopEntry &hop) {
  for (const ProbeRecord *p = hop.hop_probes; p; p = p->next_in_hop) {
    if (p->replied_at.seconds != 0) return p;
  }
  return nullptr;
}

// Returns false when the session was stopped.
bool look_up_names(VKTSession *s, int last, HopNames *names) {
  // Without either lookup no whois context is made, and names_of is never reached.
  if (!s->lookup_asns && !s->lookup_netnames) return true;
  if (s->verbosity > 1 && !vkt_raise_event(s, EVT_LOOKUP_SOURCE)) return false;
  names->whois.reset(whois_context_new());
  names->whois->session = s;
  // RADB answers each replier separately in names_of, so no bulk list is built.
  if (s->use_radb) return true;
  names->bulk = std::make_unique<BulkLookup>();
  BulkLookup &bulk = *names->bulk;
  // Takes one address per hop that has an answered probe and stops at BULK_MAX entries, so a hop
  // beyond the cap gets no bulk entry.
  for (int i = s->first_ttl_index; i <= last && i < VKT_HOP_COUNT && bulk.count < BULK_MAX; ++i) {
    if (const ProbeRecord *p = newest_answered(s->hops[i]))
      bulk.ip[size_t(bulk.count++)] = p->replier;
  }
  if (bulk.count == 0) return true;
  const char app_id[] = "VKT 0.1b1";
  std::copy(std::begin(app_id), std::end(app_id), bulk.app_id.begin());
  int result;
  // Team Cymru is chosen over RIPE RIS; with neither set, Quillnet answers.
  if (s->use_cymru) {
    result = cymru_bulk_lookup(names->whois.get(), &bulk);
  } else if (s->use_ris) {
    result = ris_bulk_lookup(names->whois.get(), &bulk);
  } else {
    result = quillnet_bulk_lookup(names->whois.get(), &bulk);
  }
  // A failed bulk lookup is only reported, and only at verbosity above 0; the trace goes on with
  // whatever the bulk holds.
  if (result != 0 && s->verbosity > 0 && !vkt_raise_error(s, ERR_ASN_LOOKUP_FAILED)) {
    return false;
  }
  return true;
}

void names_of(VKTSession *s, HopNames *names, uint32_t replier, HopReplyInfo *info) {
  // Bulk entries are used only while entry is below the count, so hops past the cap get AS 0 and
  // an empty name.
  const bool bulk = names->bulk && names->entry < names->bulk->count;
  const size_t e = size_t(names->entry);
  info->asn = 0;
  info->netname = nullptr;
  if (s->lookup_asns) {
    if (s->use_radb) {
      info->asn = radb_asn(names->whois.get(), vkt_dotted(replier));
    } else if (bulk) {
      info->asn = names->bulk->asn[e];
    }
  }
  if (s->lookup_netnames) {
    // When AS numbers come from Team Cymru or RADB, the network name is asked of ARIN for each
    // replier; a failed lookup gives the empty name.
    if (s->lookup_asns && (s->use_cymru || s->use_radb)) {
      names->netname = arin_netname(names->whois.get(), vkt_dotted(replier)).value_or("");
    } else {
      names->netname = bulk ? names->bulk->netname[e].data() : "";
    }
    // The pointer aims into names->netname and is replaced at the next lookup.
    info->netname = names->netname.c_str();
  }
}

// One hop line: event 16, event 17 per probe (newest first), event 18.
// Returns false when the session was stopped.
bool hop_line(VKTSession *s, int index, HopNames *names, bool *answered) {
  if (!vkt_raise_event(s, EVT_HOP_START, &index)) return false;
  HopReplyInfo info{0, nullptr, 0, nullptr};
  uint32_t previous = 0;
  for (ProbeRecord *p = s->hops[index].hop_probes; p; p = p->next_in_hop) {
    const bool replied = p->replied_at.seconds != 0;
    // Names are looked up again only when the replier differs from the previous answering one in
    // this line.
    if (replied && p->replier != previous && (s->lookup_asns || s->lookup_netnames)) {
      names_of(s, names, p->replier, &info);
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
  int32_t last = vkt_last_hop_index(s);
  if (s->target_hop) give_target_probes_the_target_hop(s, mode.newest_target_only);
  if (!vkt_raise_event(s, EVT_PROGRESS_END)) return 0;
  HopNames names;
  if (!look_up_names(s, last, &names)) return 0;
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
        i + 1 == vkt_target_index(s) && !vkt_raise_event(s, EVT_FLAG_FILTER_FIREWALL)) {
      return 0;
    }
    // For example, with a first TTL index of 0 and a last hop of 20, a flagged hop needs a silent
    // run of at least 10 before it and a target hop above 3.
    if ((hop.hop_flags & 1) && run >= (last - s->first_ttl_index) / 2 && s->target_hop > 3 &&
        !vkt_raise_event(s, EVT_REUSED_TTL_BUG)) {
      return 0;
    }
    bool answered = false;
    if (hop.answered > 0 && !hop_line(s, i, &names, &answered)) return 0;
    if (answered) names.entry += 1;  // the bulk answers move on with the answered hops
    run = answered ? 0 : run + 1;
  }

  // A target hop of 0 means the target never answered.
  if (s->target_hop == 0 && !vkt_raise_event(s, EVT_TARGET_NO_REPLY, &last)) return 0;
  if (s->timestamps && !vkt_raise_event(s, EVT_TRACE_FINISHED_AT)) return 0;

  return vkt_event_result(s, EVT_TRACE_DONE);
}

int32_t vkt_finish(VKTSession *s) {
  return vkt_conclude(s, VKT_TCP_UDP_MODE);
}
