#pragma once
// The per-window store of a trace's results: one hop record per TTL with its loss and latency
// statistics (milliseconds), and under it the addresses that answered, newest first. Written by
// the report builder on the engine thread while a pass runs, read on the GUI thread after it.

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "services/anomaly_kind.h"
#include "services/hop_record.h"

struct VKTSession;
class QTreeWidget;
class ReportTreeDelegate;

class CRVRepModel final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRVRepModel)

 public:
  static constexpr std::size_t kInitialHops = 40;
  static constexpr std::size_t kHopGrowth = 40;

  CRVRepModel(QObject *parent, VKTSession *lookupSession);
  ~CRVRepModel() override;

  // One probe outcome; an unanswered probe only counts for its TTL (ip, ms and anomaly unused).
  void AddProbeResult(int ttl, const QString &ip, bool replied, double ms, int anomaly);
  // Drops every record before a new trace; stamps, firstTtl, targetIp, sessId and
  // lookupSession stay.
  void Clear();
  // Asks again for the host name and AS number that have not answered yet.
  void RefreshLookups(ResponderRecord &responder) const;
  // Rebuilds the report tree: silent runs merged into one row, rows up to the target, child
  // rows for hops with several responders or an anomaly; keepExpanded keeps the expanded
  // top-level rows (by hop number). Hands the delegate the tree, the maximum latency and the
  // TTL where the rows stop, and advances the generation stamp.
  void FillReportTree(QTreeWidget *tree, ReportTreeDelegate *delegate, bool keepExpanded);

  double minLatency = 1.0;  // above maxLatency: no reply recorded yet
  double maxLatency = 0.0;
  VKTSession *lookupSession = nullptr;  // not owned; passed to AS lookups
  int generation = 0;
  int firstTtl = 0;  // hops below it are not shown
  QString targetIp;  // dotted; the tree ends at the hop that answers for it
  int sessId = 0;    // sent with every AS lookup
  std::vector<std::unique_ptr<HopRecord>> hops;  // ascending TTL, one per TTL

 private:
  HopRecord &FindOrInsertHop(int ttl);
  ResponderRecord *NewResponder(HopRecord &hop, const QString &ip) const;
  bool LookupHostName(ResponderRecord &responder) const;
  bool LookupAsn(ResponderRecord &responder) const;
};
