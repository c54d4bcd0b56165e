#pragma once
// The pieces of the Stats tab: the texts a pass's summary gives (title, source, target,
// protocol), what the rebuilt report tree says about the pass (distance, answering and
// filtered rows, the target's latency), and the rows of the two statistics tables, which sort
// by the values of their cells (times as moments, numbers as numbers), not by their texts.

#include <QString>
#include <QTreeWidgetItem>
#include <optional>

#include "report/control/trace_summary.h"

class QTreeWidget;

// The columns of "Vital Statistics" and "Session Statistics"; 8 is a blank filler.
enum StatisticsColumn : int {
  SourceStatColumn = 0,
  TargetStatColumn = 1,
  ProtocolStatColumn = 2,
  DistanceStatColumn = 3,
  AvgLatencyStatColumn = 4,
  BeganStatColumn = 5,
  EndedStatColumn = 6,
  FiltersStatColumn = 7,
};

// The value a statistics cell sorts by (double): the moment of a time in ms since the epoch,
// the number of a distance, latency or count. Above the report tree's roles 33 to 40.
inline constexpr int StatisticsSortRole = 41;

// "TCP" for codes 0 and 4, "UDP" for 1, "ICMP" for 2 and 3, empty for any other code.
QString ProtocolName(int protocol);
// ICMP (codes 2 and 3) has no ports; every other code is written with them.
bool IsIcmpProtocol(int protocol);

// "Corvane ICMP trace from SOURCE to TARGET", or with ":PORT" after both ends.
QString ReportTitle(const TraceSummary &summary);
// "SOURCE[:PORT] (DEVICE[: LOCAL HOST NAME])".
QString StatisticsSourceText(const TraceSummary &summary);
// "TARGET[:PORT]".
QString StatisticsTargetText(const TraceSummary &summary);
// A latency in the general format with six significant digits, as in 12.3457.
QString StatisticsLatencyText(double ms);
// The moment a pass's time text names ("15-Dec-07 21:10:05", with " UTC" unless local), in
// ms since the epoch; none for a text that is no such time.
std::optional<double> TraceTimeMoment(const QString &text);

// What the report tree of a pass says, read from its top-level rows.
struct PassCounts {
  int avgcnt = 0;              // rows with an address
  int anomcnt = 0;             // silent runs and rows with an anomaly colour
  int distance = 0;            // the largest hop number
  double targetLatency = 0.0;  // Avg Latency of the target's row (the last one)
  bool targetFound = false;
};
PassCounts CountPass(const QTreeWidget *tree, const QString &targetIp);

// The mean Avg Latency of the rows of a "Vital Statistics" table that have one (the passes in
// which the target answered); none when no row has one.
std::optional<double> MeanTargetLatency(const QTreeWidget *vital);

// A row of a statistics table. A cell with a value under StatisticsSortRole sorts by it, and
// below every cell with one when it has none; cells without values on both sides sort by text.
class StatisticsRowItem : public QTreeWidgetItem {
 public:
  explicit StatisticsRowItem(QTreeWidget *table);
  bool operator<(const QTreeWidgetItem &other) const override;

  // Sets a cell's text and its sort value (none removes it).
  void SetCell(int column, const QString &text, std::optional<double> sortValue);
  // A time cell: the text, sorted by its moment.
  void SetTimeCell(int column, const QString &text);
};

// Puts the rows of a sorted table in order again after cells changed (the table would only
// do so later, from its event loop).
void ResortStatistics(QTreeWidget *table);
