/*
 * Turns the report tree and the statistics table into HTML tables for printing. Each table's
 * headers and rows are first read into a QStringList and PrintedRow values, then PrintedTableHtml
 * wraps them in fixed table, row and cell markup. Every cell text and row colour is escaped on the
 * way in.
 */
#include "report/output/print_html.h"

#include <QTreeWidget>

#include "report/graph/latency_graph_rows.h"
#include "report/tree/report_tree_rows.h"

namespace {

constexpr int kReportColumns = 11;     // 0 to 10; the filler column is not printed
constexpr int kStatisticsColumns = 8;  // 0 to 7; the untitled filler is not printed

const QString kTableStart = QStringLiteral(
    "<table border=\"1\" cellSpacing=\"0\" cellPadding=\"0\" style=\"border-top: solid black "
    "1px;border-left: solid black 1px\" width=\"100%\">\n");
const QString kHeaderRowStart = QStringLiteral("<tr bgcolor=\"#cccccc\">\n");
const QString kCellStart =
    QStringLiteral("<td style=\"border-bottom: solid black 1px;border-right: solid black 1px\">");
// The colspan of 11 must stay equal to kReportColumns, or a silent-run row would no longer span
// the whole report table.
const QString kSpanningCellStart = QStringLiteral(
    "<td colspan=\"11\" style=\"border-bottom: solid black 1px;border-right: solid black 1px\">");
const QString kCellEnd = QStringLiteral("</td>\n");
const QString kRowEnd = QStringLiteral("</tr>\n");
const QString kTableEnd = QStringLiteral("</table>\n");

QString Cell(const QString &start, const QString &text) {
  return start + text.toHtmlEscaped() + kCellEnd;
}

// Masks to the low byte and pads to two lower-case hexadecimal digits: 10 gives "0a", 255 gives
// "ff".
QString Hex2(int value) {
  return QStringLiteral("%1").arg(value & 0xff, 2, 16, QLatin1Char('0'));
}

}  // namespace

QString PrintedRowColor(const QColor &color) {
  // "white" matches PrintedRow's default, so a report row without a background prints like a
  // statistics row.
  if (!color.isValid()) return QStringLiteral("white");
  return QStringLiteral("#") + Hex2(color.red()) + Hex2(color.green()) + Hex2(color.blue());
}

QString PrintedTableHtml(const QStringList &headers, const QList<PrintedRow> &rows) {
  QString html = kTableStart + kHeaderRowStart;
  for (const QString &title : headers) html += Cell(kCellStart, title);
  html += kRowEnd;
  for (const PrintedRow &row : rows) {
    // The colour is escaped as well, since it sits inside a quoted attribute.
    html += QStringLiteral("<tr bgcolor=\"") + row.color.toHtmlEscaped() + QStringLiteral("\">\n");
    for (const QString &text : row.cells)
      html += Cell(row.spanning ? kSpanningCellStart : kCellStart, text);
    html += kRowEnd;
  }
  return html + kTableEnd;
}

QStringList PrintedReportHeaders(const QTreeWidget *tree) {
  QStringList headers;
  const QTreeWidgetItem *header = tree->headerItem();
  // Without a header item the titles are 11 empty strings, so the header row still has as many
  // cells as the body rows.
  for (int c = 0; c < kReportColumns; ++c) headers << (header ? header->text(c) : QString());
  return headers;
}

QList<PrintedRow> PrintedReportRows(const QTreeWidget *tree) {
  QList<PrintedRow> rows;
  const int count = tree->topLevelItemCount();
  for (int i = 0; i < count; ++i) {
    const QTreeWidgetItem *item = tree->topLevelItem(i);
    PrintedRow row;
    // The printed colour is the background that the hop column holds for the row.
    row.color = PrintedRowColor(BackgroundColorOf(item->data(HopColumn, Qt::BackgroundRole)));
    // An empty address marks a silent run; whether it is the tree's last row is passed on to build
    // its message.
    if (item->text(AddressColumn).isEmpty()) {
      row.spanning = true;
      row.cells << SilentRunRowText(item, i == count - 1);
    } else {
      for (int c = 0; c < kReportColumns; ++c) row.cells << item->text(c);
    }
    rows << row;
  }
  return rows;
}

QString ReportTableHtml(const QTreeWidget *tree) {
  return PrintedTableHtml(PrintedReportHeaders(tree), PrintedReportRows(tree));
}

QString StatisticsTableHtml(const QTreeWidget *table) {
  QStringList headers;
  const QTreeWidgetItem *header = table->headerItem();
  for (int c = 0; c < kStatisticsColumns; ++c) headers << (header ? header->text(c) : QString());
  QList<PrintedRow> rows;
  for (int i = 0; i < table->topLevelItemCount(); ++i) {
    PrintedRow row;
    // Statistics rows keep the default white colour and never span.
    for (int c = 0; c < kStatisticsColumns; ++c) row.cells << table->topLevelItem(i)->text(c);
    rows << row;
  }
  return PrintedTableHtml(headers, rows);
}
