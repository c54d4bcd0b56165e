/*
 * Builds CSV text from a report tree or a statistics table. The columns are taken in the header's
 * visual order, and the header titles form the first line. Each top-level row then becomes one
 * line whose cells pass through CsvField and are joined by commas. The report leaves out its
 * filler column and writes a row without an address as a single explanation field padded with
 * empty fields.
 */
#include "report/output/export_csv.h"

#include <QHeaderView>
#include <QStringList>
#include <QTreeWidget>

#include "report/tree/report_tree_rows.h"

namespace {

// Report columns 0 to 10, in the user's order; the blank filler is not written, wherever the
// user has dragged it.
constexpr int kReportFields = FillerColumn;

// Commas go only between fields, so n fields give n-1 commas; e.g. {"a", "b,c"} becomes a,"b,c"
// and a newline.
QString Line(const QStringList &fields) {
  QString line;
  for (int i = 0; i < fields.size(); ++i) {
    if (i) line += QLatin1Char(',');
    line += CsvField(fields[i]);
  }
  return line + QLatin1Char('\n');
}

// The tree's columns in visual order, without `skipped` (-1: none).
QList<int> ColumnsInVisualOrder(const QTreeWidget *tree, int skipped) {
  const QHeaderView *header = tree->header();
  QList<int> columns;
  // logicalIndex maps each visual position back to the column it shows; a negative result is
  // dropped.
  for (int visual = 0; visual < tree->columnCount(); ++visual) {
    const int logical = header->logicalIndex(visual);
    if (logical >= 0 && logical != skipped) columns << logical;
  }
  return columns;
}

QStringList HeaderFields(const QTreeWidget *tree, const QList<int> &columns) {
  const QTreeWidgetItem *titles = tree->headerItem();
  QStringList fields;
  for (int column : columns) fields << titles->text(column);
  return fields;
}

QStringList RowFields(const QTreeWidgetItem *row, const QList<int> &columns) {
  QStringList fields;
  for (int column : columns) fields << row->text(column);
  return fields;
}

}  // namespace

// The whole text is scanned for any of the four characters; e.g. a"b becomes "a""b", while ab
// comes back unchanged.
QString CsvField(const QString &text) {
  static const QString kSpecial = QStringLiteral(",\"\r\n");
  bool special = false;
  for (const QChar c : text) special = special || kSpecial.contains(c);
  if (!special) return text;
  QString quoted = text;
  quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString ReportCsv(const QTreeWidget *tree) {
  const QList<int> columns = ColumnsInVisualOrder(tree, FillerColumn);
  QString out = Line(HeaderFields(tree, columns));
  const int rows = tree->topLevelItemCount();
  for (int i = 0; i < rows; ++i) {
    const QTreeWidgetItem *row = tree->topLevelItem(i);
    // A row with an address writes its cells like any other; a row without one is a silent run.
    if (!row->text(AddressColumn).isEmpty()) {
      out += Line(RowFields(row, columns));
      continue;
    }
    // The explanation plus kReportFields - 1 commas gives kReportFields fields on the line; the
    // flag tells SilentRunRowText whether this is the tree's last row.
    out += CsvField(SilentRunRowText(row, i == rows - 1)) +
           QString(kReportFields - 1, QLatin1Char(',')) + QLatin1Char('\n');
  }
  return out;
}

QString StatisticsCsv(const QTreeWidget *table) {
  // -1 matches no column, so every column is written.
  const QList<int> columns = ColumnsInVisualOrder(table, -1);
  QString out = Line(HeaderFields(table, columns));
  for (int i = 0; i < table->topLevelItemCount(); ++i)
    out += Line(RowFields(table->topLevelItem(i), columns));
  return out;
}
