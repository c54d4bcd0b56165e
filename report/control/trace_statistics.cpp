/*
 * Turns one pass's summary and its rebuilt report tree into the texts and sort values of the Stats
 * tab's tables. The summary helpers build the title, source and target strings, adding ports for
 * every protocol code except the two ICMP ones. TraceTimeMoment turns a time text into epoch
 * milliseconds, so StatisticsRowItem can compare times by moment and not by text. CountPass makes
 * one walk over the report tree's top-level rows, and MeanTargetLatency reads back the sort values
 * already stored in a vital table. After cells change, ResortStatistics puts a sorting table in
 * order at once.
 */
#include "report/control/trace_statistics.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <QTreeWidget>
#include <cmath>

#include "report/graph/latency_graph_rows.h"
#include "report/tree/report_tree_rows.h"

namespace {

// A number of the report tree; anything else (and what is not finite) reads as 0.
double CellNumber(const QString &text) {
  const double v = text.toDouble();
  return std::isfinite(v) ? v : 0.0;
}

QString Decimal(int value) {
  return QString::number(value);
}

}  // namespace

// IsIcmpProtocol tests the same two codes as the ICMP case here. If one of them changes without
// the other, ports would appear on ICMP texts or vanish from TCP and UDP ones.
QString ProtocolName(int protocol) {
  switch (protocol) {
    case 0:
    case 4: return QStringLiteral("TCP");
    case 1: return QStringLiteral("UDP");
    case 2:
    case 3: return QStringLiteral("ICMP");
    default: return QString();
  }
}

bool IsIcmpProtocol(int protocol) {
  return protocol == 2 || protocol == 3;
}

// The placeholders are filled at once, so a % in a name is never read as one.
QString ReportTitle(const TraceSummary &s) {
  const QString p = ProtocolName(s.protocol);
  if (IsIcmpProtocol(s.protocol))
    return QStringLiteral("Corvane %1 trace from %2 to %3").arg(p, s.sourceIp, s.target);
  // Five placeholders are filled by one multi-argument arg call. For example, protocol 1 with
  // source port 40000 and target port 53 gives "… UDP trace from SOURCE:40000 to TARGET:53".
  return QStringLiteral("Corvane %1 trace from %2:%3 to %4:%5")
      .arg(p, s.sourceIp, Decimal(s.sourcePort), s.target, Decimal(s.targetPort));
}

QString StatisticsSourceText(const TraceSummary &s) {
  // With no local host name the ": " is left out too, so the text ends "(DEVICE)" with no trailing
  // colon.
  const QString host =
      s.localHostName.isEmpty() ? QString() : QStringLiteral(": ") + s.localHostName;
  if (IsIcmpProtocol(s.protocol))
    return QStringLiteral("%1 (%2%3)").arg(s.sourceIp, s.deviceName, host);
  return QStringLiteral("%1:%2 (%3%4)").arg(s.sourceIp, Decimal(s.sourcePort), s.deviceName, host);
}

QString StatisticsTargetText(const TraceSummary &s) {
  if (IsIcmpProtocol(s.protocol)) return s.target;
  return QStringLiteral("%1:%2").arg(s.target, Decimal(s.targetPort));
}

QString StatisticsLatencyText(double ms) {
  // The general format with six significant digits gives 12.3457 for 12.34567, and switches to
  // exponent form for large values, so 1000000 reads 1e+06.
  return QString::number(ms, 'g', 6);
}

std::optional<double> TraceTimeMoment(const QString &text) {
  QString t = text.trimmed();
  // Only a trailing " UTC" selects UTC. Any other text is read as the system time zone's wall
  // clock.
  const bool utc = t.endsWith(QLatin1String(" UTC"));
  if (utc) t.chop(4);
  // The engine writes two-digit years; every pass of this program lies after 1999. The
  // century goes in before parsing, so 29 February 2000 is a day like any other.
  static const QRegularExpression engineForm(
      QStringLiteral("^(\\d{2}-[A-Za-z]{3}-)(\\d{2} \\d{2}:\\d{2}:\\d{2})$"));
  QDateTime moment;
  // The pattern splits "dd-Mon-" from "yy hh:mm:ss" so that "20" can go between them. "15-Dec-07
  // 21:10:05" then parses as a four-digit year.
  if (const QRegularExpressionMatch m = engineForm.match(t); m.hasMatch()) {
    // English month names whatever the locale.
    moment = QLocale::c().toDateTime(m.captured(1) + QStringLiteral("20") + m.captured(2),
                                     QStringLiteral("dd-MMM-yyyy HH:mm:ss"));
  } else {
    // Text outside the engine's form is tried as ISO 8601. Anything that fails both parses gives
    // an invalid moment.
    moment = QDateTime::fromString(t, Qt::ISODate);
  }
  // No moment means SetTimeCell stores no sort value, so the cell sorts below every real time.
  if (!moment.isValid()) return std::nullopt;
  // Only the parsed date and wall-clock time are kept, and the zone is set afresh from the suffix,
  // so an offset written in an ISO text is not applied.
  moment =
      QDateTime(moment.date(), moment.time(), utc ? QTimeZone::utc() : QTimeZone::systemTimeZone());
  return double(moment.toMSecsSinceEpoch());
}

// Rows with an empty address always add to anomcnt. Addressed rows add to avgcnt, and also to
// anomcnt when their hop cell has a background colour. When several rows carry targetIp, the last
// one's latency wins. Hop text that is not a number reads as 0 and cannot raise distance.
PassCounts CountPass(const QTreeWidget *tree, const QString &targetIp) {
  PassCounts counts;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem *row = tree->topLevelItem(i);
    const QString ip = row->text(AddressColumn);
    if (ip.isEmpty()) {
      ++counts.anomcnt;
    } else {
      // Silent runs and rows with an anomaly carry the colours of the report tree.
      if (BackgroundColorOf(row->data(HopColumn, Qt::BackgroundRole)).isValid()) ++counts.anomcnt;
      if (ip == targetIp) {
        counts.targetLatency = CellNumber(row->text(AvgLatencyColumn));
        counts.targetFound = true;
      }
      ++counts.avgcnt;
    }
    counts.distance = std::max(counts.distance, row->text(HopColumn).toInt());
  }
  return counts;
}

// Rows whose latency cell has no sort value are skipped. For example, values 10, none and 20 give
// (10 + 20) / 2 = 15, and a table with no values gives none.
std::optional<double> MeanTargetLatency(const QTreeWidget *vital) {
  double sum = 0.0;
  int passes = 0;
  for (int i = 0; i < vital->topLevelItemCount(); ++i) {
    const QVariant latency = vital->topLevelItem(i)->data(AvgLatencyStatColumn, StatisticsSortRole);
    if (!latency.isValid()) continue;  // the target did not answer in that pass
    sum += latency.toDouble();
    ++passes;
  }
  if (passes == 0) return std::nullopt;
  return sum / passes;
}

StatisticsRowItem::StatisticsRowItem(QTreeWidget *table) : QTreeWidgetItem(table) {}

bool StatisticsRowItem::operator<(const QTreeWidgetItem &other) const {
  // Outside a tree widget there is no sort column, so column 0 is compared.
  const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
  const QVariant mine = data(column, StatisticsSortRole);
  const QVariant theirs = other.data(column, StatisticsSortRole);
  if (mine.isValid() && theirs.isValid()) {
    const double a = mine.toDouble();
    const double b = theirs.toDouble();
    // Equal values fall through to the text comparison, so two cells with the same number still
    // get a stable order by text.
    if (a != b) return a < b;
  } else if (mine.isValid() != theirs.isValid()) {
    return !mine.isValid();  // an empty or unreadable cell sorts below every value
  }
  // Cells with no value on either side, or with equal values, are compared by the base class on
  // the sort column's text.
  return QTreeWidgetItem::operator<(other);
}

void StatisticsRowItem::SetCell(int column, const QString &text, std::optional<double> sortValue) {
  // Passing nullopt stores an invalid QVariant, which operator< places below every cell that has a
  // value.
  setData(column, StatisticsSortRole, sortValue ? QVariant(*sortValue) : QVariant());
  setText(column, text);
}

void StatisticsRowItem::SetTimeCell(int column, const QString &text) {
  SetCell(column, text, TraceTimeMoment(text));
}

void ResortStatistics(QTreeWidget *table) {
  // Nothing happens for an unsorted table. A sorted one reuses the header's current column and
  // direction, so the user's choice is kept.
  if (table->isSortingEnabled())
    table->sortItems(table->sortColumn(), table->header()->sortIndicatorOrder());
}
