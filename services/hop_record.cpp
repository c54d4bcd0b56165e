#include "services/hop_record.h"

#include <cmath>

HopRecord::HopRecord(CRVRepModel *owner, int ttl) : owner(owner), ttl(ttl) {
  responders.reserve(kInitialResponders);
}

void HopRecord::AddUnanswered() {
  ++probes;
  UpdateLoss();
}

void HopRecord::AddReply(double ms) {
  const unsigned n = replies;
  sum += ms;
  sumSquares += ms * ms;
  if (n == 0 || ms < minLatency) minLatency = ms;
  if (n == 0 || ms > maxLatency) maxLatency = ms;
  avgLatency = (ms + n * avgLatency) / (n + 1);
  ++probes;
  replies = n + 1;
  UpdateLoss();

  // Equal extremes mean equal samples: exactly 0, where the sums could leave a rounding residue.
  // A variance rounded below zero is 0 as well, never NaN.
  if (minLatency == maxLatency) {
    stdDev = 0.0;
  } else {
    const double variance = (sumSquares - sum * sum / replies) / replies;
    stdDev = variance > 0.0 ? std::sqrt(variance) : 0.0;
  }
}

void HopRecord::UpdateLoss() {
  // The difference times 100 in integers first, then divided as doubles.
  lossPercent = double((probes - replies) * 100) / double(probes);
}

ResponderRecord *HopRecord::FindResponder(const QString &ip) const {
  for (const auto &responder : responders)
    if (responder->ip == ip) return responder.get();
  return nullptr;
}

ResponderRecord *HopRecord::InsertNewest(std::unique_ptr<ResponderRecord> responder) {
  if (responders.size() == responders.capacity())
    responders.reserve(responders.capacity() + kResponderGrowth);
  responder->owner = this;
  return responders.insert(responders.begin(), std::move(responder))->get();
}
