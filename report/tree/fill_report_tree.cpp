// The rebuild of the report tree from the report model.
#include <QScrollBar>
#include <QSet>
#include <QTreeWidget>

#include "report/tree/report_tree_delegate.h"
#include "report/tree/report_tree_rows.h"
#include "services/crv_rep_model.h"
#include "services/report_generation.h"

namespace {

// Two decimals, for example 3.5 becomes "3.50".
QString Number(double value) {
  return QStringLiteral("%1").arg(value, 0, 'f', 2);
}

// Whois servers answer "NULL" for a network without a name.
QString NetworkNameText(const QString &name) {
  // The comparison ignores case and surrounding spaces, so " null " gives an empty cell. Any other
  // name is returned untrimmed.
  return name.trimmed().compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 ? QString() : name;
}

// The colours of a silent run (index 0) or an anomaly (its kind) on all columns; nothing for an
// index without colours.
void ApplyColors(QTreeWidgetItem *row, const ReportTreeDelegate *delegate, int index) {
  // textColors has the same four entries as backColors, so one bound check covers both lists.
  if (!delegate || index < 0 || index >= static_cast<int>(delegate->backColors.size())) return;
  const auto at = static_cast<std::size_t>(index);
  for (int column = 0; column < kReportTreeColumnCount; ++column) {
    row->setData(column, Qt::BackgroundRole, delegate->backColors[at]);
    row->setData(column, Qt::ForegroundRole, delegate->textColors[at]);
  }
}

// Columns 1 to 4 and the reserved-address flag, shared by hop and responder rows.
void FillResponderColumns(QTreeWidgetItem *row, const ResponderRecord &responder) {
  row->setText(AddressColumn, responder.ip);
  row->setText(HostNameColumn, responder.host);
  // ASN 0 leaves the column blank rather than showing "0".
  row->setText(AsnColumn, responder.asn == 0 ? QString() : QString::number(responder.asn));
  row->setText(NetworkNameColumn, NetworkNameText(responder.netName));
  row->setData(NetworkNameColumn, ReservedAddressRole, responder.reserved);
}

// first is the run's first silent hop, which gives the row its TTL and generation. lastTtl is the
// TTL of the latest silent hop added.
struct SilentRun {
  const HopRecord *first = nullptr;
  int lastTtl = 0;
};

void AddSilentRun(QTreeWidget *tree, const ReportTreeDelegate *delegate, const SilentRun &run) {
  auto *row = new ReportTreeRowItem(tree, SilentRunRowKind, run.first->generation);
  row->setText(HopColumn, QString::number(run.first->ttl));
  row->setData(HopColumn, LastTtlRole, run.lastTtl);
  ApplyColors(row, delegate, 0);
}

}  // namespace

void CRVRepModel::FillReportTree(QTreeWidget *tree, ReportTreeDelegate *delegate,
                                 bool keepExpanded) {
  // clear() deletes the rows, so the expanded ones are remembered by their column 0 text and
  // matched again after the rebuild. A silent-run row is matched by its first TTL.
  QSet<QString> expanded;
  if (keepExpanded) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      const QTreeWidgetItem *row = tree->topLevelItem(i);
      if (row->isExpanded()) expanded.insert(row->text(HopColumn));
    }
  }
  tree->clear();

  const QString target = targetIp.trimmed();
  SilentRun pending;
  const HopRecord *stoppedAt = nullptr;
  for (const auto &record : hops) {
    HopRecord &hop = *record;
    // Hops below firstTtl get no row and do not break a silent run.
    if (hop.ttl < firstTtl) continue;
    // A hop with no replies or no current responder extends the pending run, so consecutive silent
    // TTLs merge into one row.
    if (hop.replies == 0 || !hop.current) {
      if (!pending.first) pending.first = &hop;
      pending.lastTtl = hop.ttl;
      continue;
    }
    // The run is flushed before the replying hop's row, so the rows stay in TTL order.
    if (pending.first) {
      AddSilentRun(tree, delegate, pending);
      pending = SilentRun();
    }

    ResponderRecord &current = *hop.current;
    // The lookups are refreshed before the columns are filled, so the row shows the latest answers
    // available.
    RefreshLookups(current);
    auto *row = new ReportTreeRowItem(tree, HopRowKind, hop.generation);
    row->setText(HopColumn, QString::number(hop.ttl));
    row->setData(HopColumn, IpRole, current.ip);
    FillResponderColumns(row, current);
    row->setText(LossColumn, Number(hop.lossPercent));
    row->setText(MinLatencyColumn, Number(hop.minLatency));
    row->setText(AvgLatencyColumn, Number(hop.avgLatency));
    row->setText(MaxLatencyColumn, Number(hop.maxLatency));
    row->setText(StdDevColumn, Number(hop.stdDev));
    row->setData(LatencyBarColumn, MinLatencyRole, hop.minLatency);
    row->setData(LatencyBarColumn, MaxLatencyRole, hop.maxLatency);
    if (current.anomaly != 0) ApplyColors(row, delegate, current.anomaly);

    // Child rows appear when a hop has several responders or its current responder is flagged. A
    // flagged child gets the double-height row kind.
    if (hop.responders.size() > 1 || current.anomaly != 0) {
      for (const auto &entry : hop.responders) {
        ResponderRecord &responder = *entry;
        RefreshLookups(responder);
        const int kind = responder.anomaly != 0 ? FlaggedResponderRowKind : ResponderRowKind;
        auto *child = new ReportTreeRowItem(row, kind, responder.generation);
        FillResponderColumns(child, responder);
        child->setData(HopColumn, AnomalyRole, responder.anomaly);
        if (responder.anomaly != 0) ApplyColors(child, delegate, responder.anomaly);
      }
    }

    // Hops after the one answered by the target get no rows. Any pending run was already flushed
    // above, so none is lost by the break.
    if (current.ip.trimmed() == target) {
      stoppedAt = &hop;
      break;
    }
  }
  // This adds a run that reaches the end of the hop list.
  if (pending.first) AddSilentRun(tree, delegate, pending);

  // The delegate's end TTL is the target's hop, or else the last hop record even when it was
  // skipped. SilentRunText compares a run's last TTL with it.
  if (!hops.empty() && delegate)
    delegate->lastTtl = (stoppedAt ? stoppedAt : hops.back().get())->ttl;

  if (keepExpanded) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      QTreeWidgetItem *row = tree->topLevelItem(i);
      if (expanded.contains(row->text(HopColumn))) row->setExpanded(true);
    }
  }

  // The scroll connection is made only when the delegate first sees this tree. UniqueConnection
  // keeps a repeat from doubling it.
  if (delegate) {
    const bool firstTree = delegate->tree != tree;
    delegate->tree = tree;
    delegate->maxLatency = maxLatency;
    if (firstTree)
      QObject::connect(tree->horizontalScrollBar(), &QScrollBar::valueChanged, delegate,
                       &ReportTreeDelegate::HorzScroll, Qt::UniqueConnection);
  }

  // Rows stamped during this rebuild carry generations from before the advance.
  generation = AdvanceReportGeneration();
}
