// The pieces of printing that need no printer: the page layout of the chart and map printouts,
// the HTML of the printed report and statistics tables, read back through a rich-text document
// as the printout would see it, and the pages a printout prints for a page range and copies.
#include <QApplication>
#include <QHeaderView>
#include <QPageRanges>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTreeWidget>
#include <QtTest>

#include "app/application_setup.h"
#include "report/control/report_tabs_frame.h"
#include "report/control/trace_statistics.h"
#include "report/output/print_document_pages.h"
#include "report/output/print_html.h"
#include "report/output/print_layout.h"
#include "report/output/printed_pages.h"
#include "report/tree/report_tree_rows.h"
#include "tests/settings_sandbox.h"

namespace {

// The opening tag of every printed table cell, header and hop alike; the expected HTML is built
// from it, so its style text must match what the printout writes character for character.
const QString kCell =
    QStringLiteral("<td style=\"border-bottom: solid black 1px;border-right: solid black 1px\">");

// A hop row with the texts of columns 0 to 10 ("" for the bar column 7).
QTreeWidgetItem *AddHop(QTreeWidget *tree, const QStringList &cells, QColor background = {}) {
  // The row is created at the top level of the tree, which owns it; the returned pointer only lets
  // a test change the row further.
  auto *row = new ReportTreeRowItem(tree, HopRowKind, 1);
  // Only as many columns as texts are given get text, so a shorter list leaves the later columns
  // empty.
  for (int c = 0; c < cells.size(); ++c) row->setText(c, cells[c]);
  // An invalid colour (the default) sets no BackgroundRole at all; rowColors shows such a row
  // printing as "white".
  if (background.isValid())
    for (int c = 0; c < kReportTreeColumnCount; ++c)
      row->setData(c, Qt::BackgroundRole, background);
  return row;
}

// A run of silent TTLs: the first TTL is the text of HopColumn and the last is kept under
// LastTtlRole; the grey 192 background prints as #c0c0c0 in reportTableExactly.
QTreeWidgetItem *AddSilentRun(QTreeWidget *tree, int first, int last) {
  auto *row = new ReportTreeRowItem(tree, SilentRunRowKind, 1);
  row->setText(HopColumn, QString::number(first));
  row->setData(HopColumn, LastTtlRole, last);
  for (int c = 0; c < kReportTreeColumnCount; ++c)
    row->setData(c, Qt::BackgroundRole, QColor(192, 192, 192));
  return row;
}

QStringList HopCells(int hop, const QString &ip,
                     const QString &host = QStringLiteral("h.example")) {
  return {
      QString::number(hop), ip, host, "AS64500", "NET-A", "0", "1.00", "", "2.00", "3.00", "0.50"};
}

// The tables of a document, each as rows of cell texts.
QList<QList<QStringList>> TablesOf(QTextDocument &document) {
  // Each table is a list of rows, and each row is a list of cell texts, header row first.
  QList<QList<QStringList>> tables;
  // Only direct child frames of the root frame are visited, so a table nested in another frame is
  // not collected.
  for (QTextFrame *frame : document.rootFrame()->childFrames()) {
    // Frames that are not tables give a null cast and are skipped.
    auto *table = qobject_cast<QTextTable *>(frame);
    if (!table) continue;
    QList<QStringList> rows;
    for (int r = 0; r < table->rows(); ++r) {
      QStringList cells;
      for (int c = 0; c < table->columns(); ++c) {
        // cellAt returns the cell covering (r, c), so a colspan 11 cell answers column 0 for every
        // c; the check below keeps a single entry for it.
        const QTextTableCell cell = table->cellAt(r, c);
        // A spanning cell is read once, at its first column.
        if (cell.column() != c) continue;
        // Selecting from the cell's first to its last cursor position and taking selectedText
        // yields the cell's plain text, with entities already decoded.
        QTextCursor cursor = cell.firstCursorPosition();
        cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        cells << cursor.selectedText();
      }
      rows << cells;
    }
    tables << rows;
  }
  return tables;
}

}  // namespace

// Each private slot is a test; a slot ending in _data supplies the rows for the slot of the same
// name, which reads them with QFETCH.
class TestPrintPieces : public QObject {
  Q_OBJECT

 private slots:
  // Columns: page size, title and times heights, the font ascent, then the expected header height
  // H, both baselines, the picture rectangle and the scale. The expected pictures start at y = 2H
  // and measure W − 2H by P − 2H, for example 1096 − 76 = 1020 and 768 − 76 = 692.
  void layout_data() {
    QTest::addColumn<QSize>("page");
    QTest::addColumn<int>("titleHeight");
    QTest::addColumn<int>("timesHeight");
    QTest::addColumn<int>("ascent");
    QTest::addColumn<int>("h");
    QTest::addColumn<QPoint>("title");
    QTest::addColumn<QPoint>("times");
    QTest::addColumn<QRect>("picture");
    QTest::addColumn<double>("scale");
    // A4 at 96 dpi inside Qt's default PDF margins.
    QTest::newRow("before any pass: H = 5")
        << QSize(768, 1096) << 0 << 0 << 13 << 5 << QPoint(0, 13) << QPoint(0, 16)
        << QRect(0, 10, 758, 1086) << 1.0;
    // With heights 17 and 16 the expected header height is 38, and the times baseline lies at 33,
    // i.e. 17 + 16 below the top.
    QTest::newRow("title and times") << QSize(1096, 768) << 17 << 16 << 13 << 38 << QPoint(0, 13)
                                     << QPoint(0, 33) << QRect(0, 76, 1020, 692) << 1.0;
    // 170 − 10 by 130 − 10 gives 160 by 120, the smallest picture the other rows fall back to.
    QTest::newRow("picture just at the minimum")
        << QSize(170, 130) << 0 << 0 << 13 << 5 << QPoint(0, 13) << QPoint(0, 16)
        << QRect(0, 10, 160, 120) << 1.0;
    // W - 2H and P - 2H are 0 or less: the minimum picture, the layout scaled into the page.
    QTest::newRow("page smaller than the header")
        << QSize(60, 40) << 17 << 16 << 13 << 38 << QPoint(0, 13) << QPoint(0, 33)
        << QRect(0, 76, 160, 120) << 40.0 / 196;
    // The width 85 − 10 = 75 is below the minimum, so the picture widens to 160 and the scale is
    // 0.5: 160 × 0.5 = 80 fits in 85, and (10 + 990) × 0.5 = 500 fits in 1000.
    QTest::newRow("narrow strip") << QSize(85, 1000) << 0 << 0 << 13 << 5 << QPoint(0, 13)
                                  << QPoint(0, 16) << QRect(0, 10, 160, 990) << 0.5;
    // A zero page gives a null rectangle and scale 0, which the scale > 0 guard in layout()
    // exempts from the size checks.
    QTest::newRow("no page at all")
        << QSize(0, 0) << 0 << 0 << 13 << 5 << QPoint(0, 13) << QPoint(0, 16) << QRect() << 0.0;
  }
  void layout() {
    QFETCH(QSize, page);
    QFETCH(int, titleHeight);
    QFETCH(int, timesHeight);
    QFETCH(int, ascent);
    QFETCH(int, h);
    QFETCH(QPoint, title);
    QFETCH(QPoint, times);
    QFETCH(QRect, picture);
    QFETCH(double, scale);
    const PicturePageLayout layout = LayOutPicturePage(page, titleHeight, timesHeight, ascent);
    QCOMPARE(layout.headerHeight, h);
    QCOMPARE(layout.titleBaseline, title);
    QCOMPARE(layout.timesBaseline, times);
    QCOMPARE(layout.pictureRect, picture);
    QCOMPARE(layout.scale, scale);
    // Only a positive scale promises a picture; the zero page has nothing to measure.
    if (scale > 0) {
      QCOMPARE(layout.pictureSize, picture.size());
      // Never a null picture, and the scaled layout stays on the page.
      QVERIFY(!layout.pictureSize.isEmpty());
      // QRect::right() is left + width − 1, hence the + 1; the 1e-9 absorbs rounding in scales
      // such as 40 / 196.
      QVERIFY((picture.right() + 1) * scale <= page.width() + 1e-9);
      QVERIFY((picture.bottom() + 1) * scale <= page.height() + 1e-9);
    }
  }

  // Valid colours print as lowercase two-digit #rrggbb, small components padded with a zero; an
  // invalid colour prints as "white".
  void rowColors_data() {
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("text");
    QTest::newRow("anomaly orange") << QColor(255, 128, 0) << "#ff8000";
    QTest::newRow("small values padded") << QColor(10, 0, 5) << "#0a0005";
    QTest::newRow("pure red") << QColor(255, 0, 0) << "#ff0000";
    QTest::newRow("black") << QColor(0, 0, 0) << "#000000";
    QTest::newRow("no colour") << QColor() << "white";
  }
  void rowColors() {
    QFETCH(QColor, color);
    QFETCH(QString, text);
    QCOMPARE(PrintedRowColor(color), text);
    // A fresh frame per row supplies empty report and statistics trees through its form.
    ReportTabsFrame frame;
    AddHop(frame.form.TraceReportTree, HopCells(1, "198.18.0.1"), color);
    // A brush serves as well as a colour.
    auto *brushed = AddHop(frame.form.TraceReportTree, HopCells(2, "198.18.0.2"));
    // The second row gets its background only on HopColumn and as a QBrush, yet must print the
    // same bgcolor as the first, whose colour is on every column.
    if (color.isValid()) brushed->setData(HopColumn, Qt::BackgroundRole, QBrush(color));
    const QString html = ReportTableHtml(frame.form.TraceReportTree);
    // Exactly two matches: the header row prints #cccccc, so it never adds to the count for these
    // colours.
    QCOMPARE(html.count("<tr bgcolor=\"" + text + "\">\n"), 2);
  }

  // The whole table, piece by piece: header row, a hop row and the silent run that ends it.
  void reportTableExactly() {
    ReportTabsFrame frame;
    QTreeWidget *tree = frame.form.TraceReportTree;
    AddHop(tree, HopCells(1, "198.18.0.1"));
    // A silent run from TTL 2 to 30 that ends the table, so its text names TTL 2 only.
    AddSilentRun(tree, 2, 30);
    QString expected = QStringLiteral(
        "<table border=\"1\" cellSpacing=\"0\" cellPadding=\"0\" style=\"border-top: solid black "
        "1px;border-left: solid black 1px\" width=\"100%\">\n<tr bgcolor=\"#cccccc\">\n");
    for (const char *title : {"Hop", "IP Address", "Hostname", "ASN", "Network Name", "% Loss",
                              "Min Latency", "Latency", "Avg Latency", "Max Latency", "Std Dev"})
      expected += kCell + QString::fromLatin1(title) + "</td>\n";
    // The hop row has no background and so prints as white.
    expected += "</tr>\n<tr bgcolor=\"white\">\n";
    // The bar column 7 prints as an empty cell, not a missing one.
    for (const QString &text : HopCells(1, "198.18.0.1")) expected += kCell + text + "</td>\n";
    // The silent run prints as one cell spanning all 11 columns, in the grey the row carries.
    expected +=
        "</tr>\n<tr bgcolor=\"#c0c0c0\">\n<td colspan=\"11\" style=\"border-bottom: "
        "solid black 1px;border-right: solid black 1px\">No reply packets received "
        "after TTL 2.  You may try changing settings</td>\n</tr>\n</table>\n";
    // The titles the printout uses must each appear as a header cell of the expected text, so
    // changing a title breaks this test as well as the exact comparison.
    const QStringList headers = PrintedReportHeaders(tree);
    QCOMPARE(headers.size(), 11);
    for (int c = 0; c < 11; ++c) QVERIFY(expected.contains(kCell + headers[c] + "</td>"));
    // Whole-string equality, newline after every tag included.
    QCOMPARE(ReportTableHtml(tree), expected);
  }

  // lastRow picks the wording: a run that ends the table says "after TTL first" whatever its last
  // TTL; a run in the middle says "from TTL n" for one TTL, or "from TTLs a through b" for
  // several.
  void silentRuns_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<bool>("lastRow");
    QTest::addColumn<QString>("text");
    QTest::newRow("last row") << 8 << 30 << true
                              << "No reply packets received after TTL 8.  You may try changing "
                                 "settings";
    QTest::newRow("last row, single TTL")
        << 8 << 8 << true
        << "No reply packets received after TTL 8.  You may try changing settings";
    QTest::newRow("single TTL in the middle")
        << 5 << 5 << false << "No reply packets received from TTL 5";
    QTest::newRow("several TTLs in the middle")
        << 5 << 7 << false << "No reply packets received from TTLs 5 through 7";
  }
  void silentRuns() {
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(bool, lastRow);
    QFETCH(QString, text);
    ReportTabsFrame frame;
    QTreeWidget *tree = frame.form.TraceReportTree;
    // The hop before the run is numbered first − 1, and the one after it (when present) last + 1,
    // as a trace would show them.
    AddHop(tree, HopCells(first - 1, "198.18.0.1"));
    AddSilentRun(tree, first, last);
    if (!lastRow) AddHop(tree, HopCells(last + 1, "198.18.0.9"));
    // The printed rows leave out the header, so the run is rows[1] whether or not a hop follows.
    const QList<PrintedRow> rows = PrintedReportRows(tree);
    QCOMPARE(rows.size(), lastRow ? 2 : 3);
    QVERIFY(rows[1].spanning);
    QCOMPARE(rows[1].cells, QStringList{text});
    QVERIFY(!rows[0].spanning);
    QCOMPARE(rows[0].cells.size(), 11);
    // In the document: one cell across the 11 columns.
    QTextDocument document;
    // The two flags choose the report table and the statistics table; only the report is asked for
    // here.
    frame.ComposeReportHtml(&document, true, false);
    const auto tables = TablesOf(document);
    QCOMPARE(tables.size(), 1);
    // The document collapses the two blanks after the full stop, as HTML does.
    QCOMPARE(tables[0][2], QStringList{text.simplified()});
    QCOMPARE(tables[0][1].size(), 11);
  }

  // The user's column order and hidden columns do not change the printout.
  void columnOrderIgnoresTheView() {
    ReportTabsFrame frame;
    QTreeWidget *tree = frame.form.TraceReportTree;
    const QStringList cells = HopCells(3, "198.18.0.3");
    AddHop(tree, cells);
    QStringList titles;
    for (int c = 0; c < 11; ++c) titles << tree->headerItem()->text(c);
    QHeaderView *header = tree->header();
    // moveSection changes only the visual order; the logical column indices the printout reads
    // stay where they were.
    header->moveSection(header->visualIndex(HostNameColumn), 0);
    header->moveSection(header->visualIndex(StdDevColumn), 1);
    header->setSectionHidden(AsnColumn, true);
    // ToggleCol9(false) is also applied, so whatever it changes in the view must leave the
    // printout as before.
    frame.ToggleCol9(false);
    // Confirms the move took effect, so the equalities below are not met by an unchanged view.
    QCOMPARE(header->visualIndex(HostNameColumn), 0);
    // Headers come in logical order 0 to 10, the hidden ASN column included.
    QCOMPARE(PrintedReportHeaders(tree), titles);
    QTextDocument document;
    frame.ComposeReportHtml(&document, true, false);
    const auto tables = TablesOf(document);
    QCOMPARE(tables.size(), 1);
    QCOMPARE(tables[0][0], titles);
    QCOMPARE(tables[0][1], cells);
  }

  // Names from the network print as they read: no markup gets through, no cell is split.
  void hostileNames_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("markup") << "<b>bold</b><img src=\"x\">";
    QTest::newRow("cell and table end") << "x</td></tr></table><table><tr><td>y";
    QTest::newRow("entities and ampersand") << "a&amp;b & c &lt; d";
    QTest::newRow("quotes") << "\"quoted\" 'single'";
    QTest::newRow("script") << "<script>alert(1)</script>";
  }
  void hostileNames() {
    QFETCH(QString, name);
    ReportTabsFrame frame;
    // The same name goes in as host name and network name of a hop and, below, into both
    // statistics columns that show text.
    QStringList cells = HopCells(1, "198.18.0.1", name);
    cells[NetworkNameColumn] = name;
    AddHop(frame.form.TraceReportTree, cells);
    StatisticsRowItem *stat = new StatisticsRowItem(frame.form.StatTreeWidget);
    stat->setText(TargetStatColumn, name);
    stat->setText(SourceStatColumn, "198.18.0.100:1 (eth0: " + name + ")");
    const QString html = ReportTableHtml(frame.form.TraceReportTree) +
                         StatisticsTableHtml(frame.form.StatTreeWidget);
    // toHtmlEscaped turns <, >, & and " into entities; the escaped form must be present in the
    // HTML.
    QVERIFY(html.contains(name.toHtmlEscaped()));
    QVERIFY(!html.contains("<script>") && !html.contains("<b>") && !html.contains("<img"));
    // A name with "<table" or "</td>" would add tables or cells if it got through unescaped; 11 +
    // 11 cells are the report header and hop, 8 + 8 the statistics header and row.
    QCOMPARE(html.count("<table"), 2);
    QCOMPARE(html.count("</td>"), (11 + 11) + (8 + 8));

    QTextDocument document;
    frame.ComposeReportHtml(&document, true, true);
    const auto tables = TablesOf(document);
    QCOMPARE(tables.size(), 2);
    // A header and a single hop: the "</tr>" inside the name did not start a row.
    QCOMPARE(tables[0].size(), 2);
    // Read back through the document, each cell shows the name exactly as given, its entities
    // decoded once.
    QCOMPARE(tables[0][1], cells);
    QCOMPARE(tables[1][1][TargetStatColumn], name);
    QCOMPARE(tables[1][1][SourceStatColumn], "198.18.0.100:1 (eth0: " + name + ")");
  }

  // Statistics: the titles of columns 0 to 7 and every row in its shown order, all white.
  void statisticsTable() {
    ReportTabsFrame frame;
    QTreeWidget *table = frame.form.StatTreeWidget;
    // Eight texts each, one per statistics column; the newer row has an empty average latency.
    const QStringList older{"198.18.0.100:1 (eth0)",  "a.example:80",           "TCP", "4", "12.5",
                            "14-Dec-26 10:00:00 UTC", "14-Dec-26 10:00:05 UTC", "1"};
    const QStringList newer{
        "198.18.0.100 (eth0)",    "b.example", "ICMP", "7", "", "14-Dec-26 11:00:00 UTC",
        "14-Dec-26 11:00:05 UTC", "0"};
    for (const QStringList &texts : {older, newer}) {
      auto *row = new StatisticsRowItem(table);
      for (int c = 0; c < texts.size(); ++c) row->setText(c, texts[c]);
    }
    // Sorting by the end time, descending, puts the newer row first, so the printed order differs
    // from the insertion order.
    table->sortByColumn(EndedStatColumn, Qt::DescendingOrder);
    const QString html = StatisticsTableHtml(table);
    // Both data rows are white and only the header row is #cccccc.
    QCOMPARE(html.count("<tr bgcolor=\"white\">\n"), 2);
    QCOMPARE(html.count("<tr bgcolor=\"#cccccc\">\n"), 1);
    QTextDocument document;
    frame.ComposeReportHtml(&document, false, true);
    const auto tables = TablesOf(document);
    QCOMPARE(tables.size(), 1);
    QCOMPARE(tables[0][0], (QStringList{"Source", "Target", "Protocol", "Distance", "Avg Latency",
                                        "Trace Began", "Trace Ended", "Filters"}));
    QCOMPARE(tables[0][1], newer);
    QCOMPARE(tables[0][2], older);
  }

  // Both tables go to the end of the document, report first; nothing without a flag.
  void composeAppends_data() {
    QTest::addColumn<bool>("report");
    QTest::addColumn<bool>("statistics");
    QTest::addColumn<QList<int>>("columns");
    QTest::newRow("both") << true << true << QList<int>{11, 8};
    QTest::newRow("report") << true << false << QList<int>{11};
    QTest::newRow("statistics") << false << true << QList<int>{8};
    QTest::newRow("neither") << false << false << QList<int>{};
  }
  void composeAppends() {
    QFETCH(bool, report);
    QFETCH(bool, statistics);
    QFETCH(QList<int>, columns);
    ReportTabsFrame frame;
    AddHop(frame.form.TraceReportTree, HopCells(1, "198.18.0.1"));
    QTextDocument document;
    // Existing text in the document must survive and stay first: composing appends after it rather
    // than replacing it.
    document.setPlainText(QStringLiteral("kept first"));
    frame.ComposeReportHtml(&document, report, statistics);
    QVERIFY(document.toPlainText().startsWith("kept first"));
    QList<int> found;
    // The number of header cells tells the tables apart: 11 for the report, 8 for statistics, and
    // their order is checked as well.
    for (const auto &table : TablesOf(document)) found << table[0].size();
    QCOMPARE(found, columns);
  }

  // The pages printed, in order, for a printout of 5 pages.
  void printedPages_data() {
    // An empty string gives empty page ranges, which the rows treat as every page.
    QTest::addColumn<QString>("ranges");  // as the print dialog's page ranges read
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("collate");
    QTest::addColumn<QList<int>>("pages");
    QTest::newRow("everything once") << "" << 1 << true << QList<int>{1, 2, 3, 4, 5};
    QTest::newRow("pages 2-3") << "2-3" << 1 << true << QList<int>{2, 3};
    // Collated copies repeat the whole range in turn; uncollated copies repeat each page before
    // the next.
    QTest::newRow("pages 2-3, 2 copies collated") << "2-3" << 2 << true << QList<int>{2, 3, 2, 3};
    QTest::newRow("pages 2-3, 2 copies uncollated")
        << "2-3" << 2 << false << QList<int>{2, 2, 3, 3};
    QTest::newRow("two ranges") << "1,4-5" << 1 << true << QList<int>{1, 4, 5};
    // Ranges are clipped to the 5 pages, and a range wholly past the end prints nothing, whatever
    // the copy count.
    QTest::newRow("past the end") << "4-9" << 1 << true << QList<int>{4, 5};
    QTest::newRow("wholly past the end") << "7-9" << 3 << true << QList<int>{};
    QTest::newRow("everything, 2 copies uncollated")
        << "" << 2 << false << QList<int>{1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
    // A copy count of 0 prints one copy.
    QTest::newRow("no copies counts as one") << "5" << 0 << true << QList<int>{5};
  }
  void printedPages() {
    QFETCH(QString, ranges);
    QFETCH(int, copies);
    QFETCH(bool, collate);
    QFETCH(QList<int>, pages);
    QCOMPARE(PrintedPages(5, QPageRanges::fromString(ranges), copies, collate), pages);
  }

  // A printer that writes a PDF file makes no copies: the printout repeats its pages.
  void printedPagesOfAFilePrinter() {
    // This overload reads the range 2 to 3, two copies and uncollated order from the printer, and,
    // as PDF output cannot make copies, repeats the pages itself: 2, 2, 3, 3 out of 4 pages.
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setFromTo(2, 3);
    printer.setCopyCount(2);
    printer.setCollateCopies(false);
    QVERIFY(!printer.supportsMultipleCopies());
    QCOMPARE(PrintedPages(printer, 4), (QList<int>{2, 2, 3, 3}));
  }

  // A file printer is known by its format or by its output file's name.
  void printerWritesFile_data() {
    QTest::addColumn<QString>("fileName");
    QTest::newRow("PDF, no file named yet") << QString();
    QTest::newRow("PDF file") << QStringLiteral("report.pdf");
    QTest::newRow("file of another kind") << QStringLiteral("report.ps");
  }
  void printerWritesFile() {
    QFETCH(QString, fileName);
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    // The name is stored as given, empty included, so PrinterWritesFile is judged with exactly
    // that name; even "report.ps" on a PDF-format printer counts as a file printer.
    QCOMPARE(printer.outputFileName(), fileName);
    QVERIFY(PrinterWritesFile(printer));
  }

  // A document's pages after a page already printed: as many pages as its copy laid out on
  // the printer has, each painted on a page of its own; the document and the painter as they
  // were.
  void documentPages_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<QPageLayout::Orientation>("orientation");
    QTest::newRow("empty") << 0 << QPageLayout::Portrait;
    QTest::newRow("one page") << 5 << QPageLayout::Portrait;
    QTest::newRow("many pages") << 300 << QPageLayout::Portrait;
    QTest::newRow("many pages, landscape") << 300 << QPageLayout::Landscape;
  }
  void documentPages() {
    QFETCH(int, lines);
    QFETCH(QPageLayout::Orientation, orientation);
    // The temporary directory and the PDF in it are removed when the test returns.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pages.pdf"));
    // Screen resolution keeps the printer's device units close to the document's; the .pdf suffix
    // of the output name makes Qt write a PDF file.
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFileName(file);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(orientation);
    QStringList text;
    for (int line = 1; line <= lines; ++line) text << QStringLiteral("line %1").arg(line);
    QTextDocument document;
    document.setPlainText(text.join('\n'));
    // The page size and root frame format are recorded so the test can check that counting and
    // painting leave the document as it was.
    const QSizeF pageSize = document.pageSize();
    const QTextFrameFormat frame = document.rootFrame()->frameFormat();
    QPainter painter(&printer);
    // One page is printed before the document's, so painting must not assume it starts on the
    // first page.
    painter.drawText(QPoint(10, 20), QStringLiteral("page before"));
    QVERIFY(printer.newPage());
    // Every Paint must hand the painter back with this transform and without clipping.
    const QTransform transform = painter.transform();
    const DocumentPages documentPages(document, printer);
    const int pages = documentPages.Count();
    // Pages are numbered from 1; a new page is started only between document pages, because the
    // page opened above holds the first.
    for (int index = 1; index <= pages; ++index) {
      if (index > 1) QVERIFY(printer.newPage());
      documentPages.Paint(painter, index);
      QCOMPARE(painter.transform(), transform);
      QVERIFY(!painter.hasClipping());
    }
    QVERIFY(painter.end());
    QCOMPARE(document.pageSize(), pageSize);
    QCOMPARE(document.rootFrame()->frameFormat(), frame);
    QCOMPARE(document.toPlainText(), text.join('\n'));
    // Each line is a block well under a page high: a page holds many, 300 need several.
    QVERIFY2(lines > 5 ? pages > 1 : pages == 1, qPrintable(QString::number(pages)));
    QFile pdf(file);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    // Each page object in the PDF carries "/Type /Page" followed by a newline, which "/Type
    // /Pages" does not match: one for the page before, plus the document's pages.
    QCOMPARE(bytes.count("/Type /Page\n"), qsizetype(1 + pages));
  }
};

int main(int argc, char *argv[]) {
  // Constructed before the application and destroyed after it, so it outlives everything the tests
  // do with settings.
  SettingsSandbox settings;
  QApplication app(argc, argv);
  // Called only once the QApplication exists.
  SetUpApplication();
  TestPrintPieces test;
  // qExec runs the slots in declaration order and takes the command-line arguments, which can
  // select single tests or data rows.
  return QTest::qExec(&test, argc, argv);
}

#include "tst_print_pieces.moc"
