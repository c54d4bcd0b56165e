#pragma once
// The printed tables as HTML for a rich-text document: the report table (columns 0 to 10 of
// the report tree in column-number order, one row per top-level row) and the statistics table
// (columns 0 to 7 of "Session Statistics"). Every text in a cell comes from outside (host and
// network names, targets, headers) and is escaped, so it prints as it reads on the screen.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

class QTreeWidget;

struct PrintedRow {
  QString color = QStringLiteral("white");  // the row's bgcolor
  QStringList cells;                        // plain texts
  bool spanning = false;                    // one cell across all 11 report columns
};

// "#rrggbb" in lower-case hexadecimal; "white" for an invalid colour (a row without one).
QString PrintedRowColor(const QColor &color);

// A table: its start, the header row, the rows and its end.
QString PrintedTableHtml(const QStringList &headers, const QList<PrintedRow> &rows);

// The report tree's header titles of columns 0 to 10, in column-number order whatever the
// user's order and hidden columns.
QStringList PrintedReportHeaders(const QTreeWidget *tree);
// One row per top-level row of the report tree: the texts of columns 0 to 10, or, for a row
// without an address, the silent run's message in one spanning cell.
QList<PrintedRow> PrintedReportRows(const QTreeWidget *tree);
QString ReportTableHtml(const QTreeWidget *tree);

// The header titles of columns 0 to 7 and one white row per table row in its current order.
QString StatisticsTableHtml(const QTreeWidget *table);
