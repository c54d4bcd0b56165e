#pragma once
// The records of the report model: one per TTL, and under it one per answering address.

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

class CRVRepModel;
struct HopRecord;

struct ResponderRecord {
  HopRecord *owner = nullptr;
  QString ip;              // dotted
  bool hostKnown = false;  // the host name lookup has answered
  QString host;            // "" until known
  bool asnKnown = false;   // the AS lookup has answered
  quint32 asn = 0;         // 0 until known; unsigned 32-bit
  QString netName;         // "" until known
  int anomaly = 0;         // AnomalyKind of this responder's latest reply
  bool reserved = false;   // not a public IPv4 address
  int generation = 0;
};

struct HopRecord {
  static constexpr std::size_t kInitialResponders = 20;
  static constexpr std::size_t kResponderGrowth = 10;

  HopRecord(CRVRepModel *owner, int ttl);

  // Statistics over all probes of the hop: an unanswered probe only counts toward the loss.
  void AddUnanswered();
  void AddReply(double ms);

  ResponderRecord *FindResponder(const QString &ip) const;
  // Puts the record first, so the responders stay newest first.
  ResponderRecord *InsertNewest(std::unique_ptr<ResponderRecord> responder);

  CRVRepModel *owner = nullptr;
  ResponderRecord *current = nullptr;  // responder of the latest reply
  int ttl = 0;
  double sum = 0.0;         // of reply latencies, ms
  double sumSquares = 0.0;  // of squared reply latencies
  unsigned replies = 0;
  unsigned probes = 0;  // answered or not
  double lossPercent = 0.0;
  double minLatency = 0.0;
  double avgLatency = 0.0;
  double maxLatency = 0.0;
  double stdDev = 0.0;  // population standard deviation of the replies
  int generation = 0;
  std::vector<std::unique_ptr<ResponderRecord>> responders;  // newest first

 private:
  void UpdateLoss();
};
