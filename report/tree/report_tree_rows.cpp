/*
 * Implements the report tree's row item and the text helpers used by painting, export and
 * printing. Both constructors stamp column 0 with the record's generation and the row kind, which
 * sorting and painting read back. Sorting compares hop numbers, or generations for rows without
 * one. TextColorFor picks black or white by weighted brightness. The silent-run helpers choose one
 * of three sentences from a run's first and last TTLs and the tree's end TTL.
 */
#include "report/tree/report_tree_rows.h"

#include <QTreeWidget>
#include <limits>

#include "services/anomaly_kind.h"

ReportTreeRowItem::ReportTreeRowItem(QTreeWidget *tree, int kind, int generation, int type)
    : QTreeWidgetItem(tree, type) {
  setData(HopColumn, GenerationRole, generation);
  setData(HopColumn, RowKindRole, kind);
}

ReportTreeRowItem::ReportTreeRowItem(QTreeWidgetItem *parent, int kind, int generation, int type)
    : QTreeWidgetItem(parent, type) {
  setData(HopColumn, GenerationRole, generation);
  setData(HopColumn, RowKindRole, kind);
}

// Both rows are compared by their own column 0, whichever column the tree sorts by.
bool ReportTreeRowItem::operator<(const QTreeWidgetItem &other) const {
  const QString mine = text(HopColumn);
  if (mine.isEmpty())
    return data(HopColumn, GenerationRole).toInt() < other.data(HopColumn, GenerationRole).toInt();
  // toInt gives 0 for a text that is no number.
  return mine.toInt() < other.text(HopColumn).toInt();
}

QColor TextColorFor(const QColor &background) {
  // 0.59 G + 0.3 R + 0.11 B > 127.5, scaled by 100 so that the boundary is exact.
  const int brightness = 59 * background.green() + 30 * background.red() + 11 * background.blue();
  // For example, pure green scores 59 × 255 = 15045 and gets black text, while pure red scores 30
  // × 255 = 7650 and gets white text.
  return brightness > 12750 ? QColor(0, 0, 0) : QColor(255, 255, 255);
}

QString SilentRunText(const QString &firstTtlText, int lastTtl, int treeLastTtl) {
  // A run ending where the tree ends gets the "after TTL" sentence, a one-TTL run gets "from TTL",
  // and any other run gets the range. For example, "5" with last 5 and tree end 9 reads "from TTL
  // 5".
  if (lastTtl == treeLastTtl)
    return QStringLiteral("No reply packets received after TTL ") + firstTtlText +
           QStringLiteral(".  You may try changing settings");
  if (lastTtl == firstTtlText.toInt())
    return QStringLiteral("No reply packets received from TTL %1").arg(firstTtlText);
  return QStringLiteral("No reply packets received from TTLs %1 through %2")
      .arg(firstTtlText)
      .arg(lastTtl);
}

QString SilentRunRowText(const QTreeWidgetItem *row, bool lastRow) {
  const QString first = row->text(HopColumn);
  // A row that is no silent run has a last TTL equal to its own number, so it reads as a single
  // TTL.
  const int last = row->data(HopColumn, RowKindRole).toInt() == SilentRunRowKind
                       ? row->data(HopColumn, LastTtlRole).toInt()
                       : first.toInt();
  // A tree end that no run can reach keeps a run in the middle from reading as the last.
  return SilentRunText(first, last, lastRow ? last : std::numeric_limits<int>::min());
}

// Each anomaly text starts with four spaces, which indent it within the band.
QString AnomalyText(int anomaly) {
  switch (static_cast<AnomalyKind>(anomaly)) {
    case AnomalyKind::inspfirewall:
      return QStringLiteral("    Firewall - The next gateway may statefully inspect packets");
    case AnomalyKind::filtfirewall:
      return QStringLiteral(
          "    Firewall - The next gateway may implement a flag-based state filter");
    case AnomalyKind::bcdbug:
      return QStringLiteral(
          "    4.2-3 BSD bug - The next gateway may errantly reply with reused TTLs");
    default: return QString();
  }
}
