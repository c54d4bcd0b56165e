/*
 * Records probe results per TTL in a vector kept sorted by TTL, groups replies under per-address
 * responder records, and tracks the overall latency range. Each new responder asks the shared
 * resolver for its host name and AS number. A miss leaves the record unknown, and a later reply
 * from the same address asks again.
 */
#include "services/crv_rep_model.h"

#include "services/address_class.h"
#include "services/asn_resolver.h"
#include "services/report_generation.h"

CRVRepModel::CRVRepModel(QObject *parent, VKTSession *lookupSession)
    : QObject(parent), lookupSession(lookupSession), generation(AdvanceReportGeneration()) {
  hops.reserve(kInitialHops);
}

CRVRepModel::~CRVRepModel() = default;

void CRVRepModel::AddProbeResult(int ttl, const QString &ip, bool replied, double ms, int anomaly) {
  HopRecord &hop = FindOrInsertHop(ttl);
  hop.generation = generation;

  if (!replied) {
    hop.AddUnanswered();
    return;
  }

  ResponderRecord *responder = hop.FindResponder(ip);
  if (responder)
    RefreshLookups(*responder);
  else
    responder = NewResponder(hop, ip);
  hop.current = responder;
  responder->generation = hop.generation;
  responder->anomaly = anomaly;
  hop.AddReply(ms);

  // A minLatency above maxLatency marks that no reply has been recorded yet: a first reply of 12.5
  // ms sets both to 12.5.
  if (maxLatency < minLatency) {
    minLatency = ms;
    maxLatency = ms;
  } else {
    if (ms < minLatency) minLatency = ms;
    if (ms > maxLatency) maxLatency = ms;
  }
}

void CRVRepModel::Clear() {
  hops.clear();  // keeps the capacity
  minLatency = 1.0;
  maxLatency = 0.0;
}

void CRVRepModel::RefreshLookups(ResponderRecord &responder) const {
  if (!responder.hostKnown) responder.hostKnown = LookupHostName(responder);
  if (!responder.asnKnown) responder.asnKnown = LookupAsn(responder);
}

HopRecord &CRVRepModel::FindOrInsertHop(int ttl) {
  auto at = hops.begin();
  while (at != hops.end() && (*at)->ttl < ttl) ++at;
  if (at != hops.end() && (*at)->ttl == ttl) return **at;

  if (hops.size() == hops.capacity()) {
    const auto index = at - hops.begin();
    // Reserving moves the stored pointers and invalidates at, so its position is kept as an index.
    // The hops themselves live on the heap, so references to them stay valid. For example, at 40
    // hops the capacity grows to 80.
    hops.reserve(hops.capacity() + kHopGrowth);
    at = hops.begin() + index;
  }
  return **hops.insert(at, std::make_unique<HopRecord>(this, ttl));
}

ResponderRecord *CRVRepModel::NewResponder(HopRecord &hop, const QString &ip) const {
  auto record = std::make_unique<ResponderRecord>();
  record->ip = ip;
  record->generation = hop.generation;
  ResponderRecord *responder = hop.InsertNewest(std::move(record));
  responder->hostKnown = LookupHostName(*responder);
  responder->asnKnown = LookupAsn(*responder);
  return responder;
}

bool CRVRepModel::LookupHostName(ResponderRecord &responder) const {
  ASNResolver *resolver = ASNResolver::instance;
  return resolver && resolver->lookupHostName(responder.ip, responder.host);
}

bool CRVRepModel::LookupAsn(ResponderRecord &responder) const {
  ASNResolver *resolver = ASNResolver::instance;
  if (!responder.ip.isEmpty() && IsNonPublicAddress(responder.ip)) {
    // Entered with AS 0 so that the address is never sent to a whois server.
    if (resolver)
      resolver->lookupAsn(sessId, responder.ip, lookupSession, responder.asn, responder.netName,
                          true);
    responder.reserved = true;
    return true;
  }
  // An empty address is never looked up and stays unknown. The empty test in the branch above
  // keeps it from being taken as reserved, since any text that is not an address counts as
  // non-public.
  if (responder.ip.isEmpty()) return false;
  return resolver && resolver->lookupAsn(sessId, responder.ip, lookupSession, responder.asn,
                                         responder.netName, false);
}
