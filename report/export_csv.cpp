/*
 * Writes a report tree or a statistics table as CSV text, with the columns in the order the user
 * sees them in the header rather than in model order. HeaderFields and RowFields map each visual
 * position to its logical column, and Line quotes the fields and joins them with commas. Report
 * rows that have an address are written cell by cell. A silent run becomes one text field followed
 * by empty fields, so every line has the header's width.
 */
#include "report/export_csv.h"

#include <QHeaderView>
#include <QStringList>
#include <QTreeWidget>

#include "report/report_tree_rows.h"

namespace {

// Report columns 0 to 10 by visual position; the filler stays last and is not written.
constexpr int kReportFields = FillerColumn;

QString Line(const QStringList &fields) {
  QString line;
  for (int i = 0; i < fields.size(); ++i) {
    if (i) line += QLatin1Char(',');
    // Every field goes through CsvField, so a comma inside an address or header title cannot split
    // it into two columns.
    line += CsvField(fields[i]);
  }
  return line + QLatin1Char('\n');
}

QStringList HeaderFields(const QTreeWidget *tree, int count) {
  const QHeaderView *header = tree->header();
  const QTreeWidgetItem *titles = tree->headerItem();
  QStringList fields;
  for (int visual = 0; visual < count; ++visual)
    fields << titles->text(header->logicalIndex(visual));
  return fields;
}

QStringList RowFields(const QTreeWidget *tree, const QTreeWidgetItem *row, int count) {
  const QHeaderView *header = tree->header();
  QStringList fields;
  for (int visual = 0; visual < count; ++visual) fields << row->text(header->logicalIndex(visual));
  return fields;
}

}  // namespace

// A field holding a comma, a double quote, CR or LF is wrapped in quotes, with inner quotes
// doubled: a"b,c becomes "a""b,c". Any other field, leading spaces included, is written unchanged.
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
  QString out = Line(HeaderFields(tree, kReportFields));
  const int rows = tree->topLevelItemCount();
  for (int i = 0; i < rows; ++i) {
    const QTreeWidgetItem *row = tree->topLevelItem(i);
    if (!row->text(AddressColumn).isEmpty()) {
      out += Line(RowFields(tree, row, kReportFields));
      continue;
    }
    // The last row's run ends the trace; -1 is never a run's last TTL.
    const int lastTtl = row->data(HopColumn, LastTtlRole).toInt();
    // Only the last row passes its own last TTL as the third argument. Every other row passes -1,
    // which never matches a run's end.
    const QString text = SilentRunText(row->text(HopColumn), lastTtl, i == rows - 1 ? lastTtl : -1);
    // Appends kReportFields - 1 commas after the run's text, so the line has exactly as many
    // fields as the header.
    out += CsvField(text) + QString(kReportFields - 1, QLatin1Char(',')) + QLatin1Char('\n');
  }
  return out;
}

QString StatisticsCsv(const QTreeWidget *table) {
  const int columns = table->columnCount();
  // Every column of the statistics table is written, the blank filler included, in visual order.
  QString out = Line(HeaderFields(table, columns));
  for (int i = 0; i < table->topLevelItemCount(); ++i)
    out += Line(RowFields(table, table->topLevelItem(i), columns));
  return out;
}
