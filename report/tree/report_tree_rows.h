#pragma once
// report/tree: the report tree, its rows rebuilt from the model, painted, and given late answers.
//
// The rows of the report tree: one top-level row per replying hop and per run of silent hops,
// child rows for the individual responders of a hop. The latency graphs, the lookup answers,
// the statistics, export and printing read the rows through the columns and item data roles
// below; the rows are built by CRVRepModel::FillReportTree and painted by ReportTreeDelegate.

#include <QColor>
#include <QString>
#include <QTreeWidgetItem>

class QTreeWidget;

// Stored under RowKindRole on column 0.
enum ReportRowKind : int {
  HopRowKind = 0,               // one replying hop
  SilentRunRowKind = 1,         // TTLs without any reply, merged into one row
  ResponderRowKind = 2,         // one responder of a hop
  FlaggedResponderRowKind = 3,  // one responder whose latest reply carried an anomaly
};

// The columns of the report tree; the form sets the headers.
enum ReportTreeColumn : int {
  HopColumn = 0,
  AddressColumn = 1,
  HostNameColumn = 2,
  AsnColumn = 3,
  NetworkNameColumn = 4,
  LossColumn = 5,
  MinLatencyColumn = 6,
  LatencyBarColumn = 7,  // no text: the delegate draws the min-to-max bar
  AvgLatencyColumn = 8,
  MaxLatencyColumn = 9,
  StdDevColumn = 10,
  FillerColumn = 11,  // blank
};
inline constexpr int kReportTreeColumnCount = 12;

// Item data roles of the rows, 33 to 40: above every role that Qt's item views interpret and
// fixed, since other views and the export read them by number.
inline constexpr int RowKindRole = 33;          // column 0, all rows: ReportRowKind
inline constexpr int MinLatencyRole = 34;       // column 7, hop rows: minimum latency (ms)
inline constexpr int MaxLatencyRole = 35;       // column 7, hop rows: maximum latency (ms)
inline constexpr int AnomalyRole = 36;          // column 0, child rows: AnomalyKind
inline constexpr int LastTtlRole = 37;          // column 0, silent runs: last TTL of the run
inline constexpr int IpRole = 38;               // column 0, hop rows: current responder's address
inline constexpr int GenerationRole = 39;       // column 0, all rows: stamp of the row's record
inline constexpr int ReservedAddressRole = 40;  // column 4, hop and child rows: not public

// A row of the report tree (item type 0). Both constructors append the row and set
// GenerationRole, then RowKindRole, on column 0.
class ReportTreeRowItem : public QTreeWidgetItem {
 public:
  ReportTreeRowItem(QTreeWidget *tree, int kind, int generation, int type = 0);
  ReportTreeRowItem(QTreeWidgetItem *parent, int kind, int generation, int type = 0);

  // Rows with a hop number compare by it (a text that is no number counts as 0); a row with
  // an empty column 0 compares by generation, so that rows of records last touched in an
  // earlier pass come first. The sort column is not looked at.
  bool operator<(const QTreeWidgetItem &other) const override;
};

// The text colour for a background: black when 0.59 G + 0.3 R + 0.11 B > 127.5, else white.
QColor TextColorFor(const QColor &background);

// The explanation of a silent run whose column 0 reads firstTtlText and whose last TTL is
// lastTtl; treeLastTtl is the TTL at which the last rebuild stopped (the run then ends the
// trace).
QString SilentRunText(const QString &firstTtlText, int lastTtl, int treeLastTtl);
// The explanation of a top-level row without an address, as export and printing write it:
// lastRow says whether it is the tree's last top-level row, whose run ends the trace.
QString SilentRunRowText(const QTreeWidgetItem *row, bool lastRow);

// The explanation of a responder's AnomalyKind; empty for any value without one.
QString AnomalyText(int anomaly);
