// Printing from the main window into PDF files: the Print action's dispatch by tab, the
// report's landscape chart page and its table, the chart and map pages with their layout on
// the printable area, a page too small for the picture, the Geo tab without geolocation, the
// statistics, synopsis and log printouts, the page range and copies chosen in the print dialog,
// the platform's print dialog and the page setup.
// Every print job gets a file of its own; the pages are read back with pdftotext, pdfinfo and
// pdftoppm (poppler-utils).
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QtTest>

#include "app/application_setup.h"
#include "app/main_form.h"
#include "modal_watcher.h"
#include "report/control/report_tabs_frame.h"
#include "report/control/trace_statistics.h"
#include "report/graph/latency_graph_view.h"
#include "report/output/print_layout.h"
#include "report/tree/report_tree_rows.h"
#include "services/synopsis_generator.h"
#include "services/synopsis_types.h"
#include "tests/settings_sandbox.h"

namespace {

const QString kTitle =
    QStringLiteral("Corvane TCP trace from 198.18.0.100:40000 to lab.example:80");
const QString kTimes =
    QStringLiteral("Began: 14-Dec-26 10:00:00 UTC Ended: 14-Dec-26 10:00:09 UTC");
const QString kHostile = QStringLiteral("<b>evil</b>&amp;\"x\"");
const QColor kBase(255, 220, 160);  // the chart's background, to find the picture on the page

QByteArray Run(const QString &program, const QStringList &args) {
  QProcess process;
  process.start(program, args);
  if (!process.waitForFinished(60000) || process.exitCode() != 0) {
    qWarning() << program << args << process.readAllStandardError();
    return {};
  }
  return process.readAllStandardOutput();
}

QString PdfText(const QString &pdf) {
  return QString::fromUtf8(Run("pdftotext", {"-layout", pdf, "-"}));
}

// The text in the order it was drawn, without any white space: a table cell that wraps still
// reads as one piece, and the cells follow each other in the order they were printed.
QString Squeezed(const QString &text) {
  QString out = text;
  out.remove(QRegularExpression(QStringLiteral("\\s")));
  return out;
}
QString PdfRawText(const QString &pdf) {
  return Squeezed(QString::fromUtf8(Run("pdftotext", {"-raw", pdf, "-"})));
}

struct PdfInfo {
  int pages = 0;
  QSizeF size;  // points, first page
};
PdfInfo Info(const QString &pdf) {
  PdfInfo info;
  const QString text = QString::fromUtf8(Run("pdfinfo", {pdf}));
  const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
  const QRegularExpression size(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"));
  if (const auto m = pages.match(text); m.hasMatch()) info.pages = m.captured(1).toInt();
  if (const auto m = size.match(text); m.hasMatch())
    info.size = QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
  return info;
}

// The size of every page, in points.
QList<QSizeF> PageSizes(const QString &pdf) {
  const int pages = Info(pdf).pages;
  const QString text =
      QString::fromUtf8(Run("pdfinfo", {"-f", "1", "-l", QString::number(pages), pdf}));
  const QRegularExpression size(QStringLiteral("Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"));
  QList<QSizeF> sizes;
  for (auto it = size.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    sizes << QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
  }
  return sizes;
}

// The text of one page as PdfRawText reads it.
QString PageRawText(const QString &pdf, int page) {
  const QString number = QString::number(page);
  return Squeezed(
      QString::fromUtf8(Run("pdftotext", {"-raw", "-f", number, "-l", number, pdf, "-"})));
}

// Page `page` at 96 dots per inch, the printer's (screen) resolution in these tests.
QImage PageImage(const QString &pdf, int page = 1) {
  const QString prefix = pdf + QStringLiteral(".page%1").arg(page);
  Run("pdftoppm", {"-r", "96", "-png", "-singlefile", "-f", QString::number(page), "-l",
                   QString::number(page), pdf, prefix});
  return QImage(prefix + ".png").convertToFormat(QImage::Format_RGB32);
}

struct Word {
  QString text;
  QRectF box;  // points
};
QList<Word> Words(const QString &pdf) {
  const QString html = QString::fromUtf8(Run("pdftotext", {"-bbox", pdf, "-"}));
  const QRegularExpression word(QStringLiteral(
      "<word xMin=\"(-?[\\d.]+)\" yMin=\"(-?[\\d.]+)\" xMax=\"(-?[\\d.]+)\" yMax=\"(-?[\\d.]+)\">"
      "([^<]*)</word>"));
  QList<Word> words;
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    const QPointF a(m.captured(1).toDouble(), m.captured(2).toDouble());
    const QPointF b(m.captured(3).toDouble(), m.captured(4).toDouble());
    words << Word{m.captured(5), QRectF(a, b)};
  }
  return words;
}

bool Near(QRgb a, QColor b, int tolerance = 6) {
  return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
         std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// The bounding box of the pixels near a colour.
QRect ColorBox(const QImage &image, QColor color, int tolerance = 6) {
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (Near(line[x], color, tolerance)) box |= QRect(x, y, 1, 1);
  }
  return box;
}

int CountColor(const QImage &image, QColor color, const QRect &area = {}, int tolerance = 20) {
  const QRect r = area.isNull() ? image.rect() : area & image.rect();
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += Near(image.pixel(x, y), color, tolerance);
  return n;
}

template <typename Test>
int CountIf(const QImage &image, Test test) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      n += test(qRed(p), qGreen(p), qBlue(p)) ? 1 : 0;
    }
  return n;
}

QTreeWidgetItem *AddHop(QTreeWidget *tree, int hop, const QString &ip, const QString &host,
                        double avg, QColor background = {}) {
  auto *row = new ReportTreeRowItem(tree, HopRowKind, 1);
  const QStringList cells{QString::number(hop),
                          ip,
                          host,
                          QStringLiteral("AS6450%1").arg(hop),
                          QStringLiteral("NET-%1").arg(hop),
                          QStringLiteral("%1").arg(hop * 10),
                          QString::number(avg - 1, 'f', 2),
                          QString(),
                          QString::number(avg, 'f', 2),
                          QString::number(avg + 2, 'f', 2),
                          QStringLiteral("0.%1").arg(hop)};
  for (int c = 0; c < cells.size(); ++c) row->setText(c, cells[c]);
  if (background.isValid())
    for (int c = 0; c < kReportTreeColumnCount; ++c)
      row->setData(c, Qt::BackgroundRole, background);
  return row;
}

// Hops 1 to 4 (hop 2 with an anomaly, hop 3 with a hostile name) and a silent run 5 to 30 at
// the end.
void FillReport(ReportTabsFrame *frame) {
  QTreeWidget *tree = frame->form.TraceReportTree;
  AddHop(tree, 1, "198.18.0.1", "one.lab.example", 3);
  AddHop(tree, 2, "198.18.0.2", "two.lab.example", 7, QColor(255, 128, 0));
  AddHop(tree, 3, "198.18.0.3", kHostile, 12);
  AddHop(tree, 4, "198.18.0.4", "four.lab.example", 20, QColor(10, 0, 5));
  auto *silent = new ReportTreeRowItem(tree, SilentRunRowKind, 1);
  silent->setText(HopColumn, "5");
  silent->setData(HopColumn, LastTtlRole, 30);
  frame->reportTitle = kTitle;
  frame->reportTimes = kTimes;
}

struct GraphLook {
  int style;
  bool labels;
  bool mirrorChoice;
  bool operator==(const GraphLook &) const = default;
};
GraphLook LookOf(LatencyGraphView *graph) {
  const int style = graph->GraphStyleValue();
  return {style, graph->LabelsShown(),
          style == BarsStyle ? graph->Mirrored() : graph->SavedMirrored()};
}

// A main window whose Print action writes one PDF file per print job.
struct PrintRig {
  MainForm window;
  ReportTabsFrame *frame = window.form.ReportFrame;
  QPrinter *printer = window.printer;
  QTemporaryDir dir;
  QStringList jobs;
  QList<QRect> pageRects;  // the printable area of each job, in printer pixels
  bool answer = true;
  int dialogs = 0;
  QWidget *dialogParent = nullptr;

  PrintRig() {
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(QPageLayout::Portrait);
    // As a printer's queue would take them: the report's chart page and table come in two jobs,
    // each read from a file of its own. A test of printing into one file unsets this.
    frame->printerWritesFile = false;
    frame->printDialog = [this](QPrinter *, QWidget *parent) {
      ++dialogs;
      dialogParent = parent;
      return answer;
    };
    frame->printJobStarting = [this](QPrinter *p) {
      const QString path = dir.filePath(QStringLiteral("job%1.pdf").arg(jobs.size()));
      jobs << path;
      p->setOutputFileName(path);
      pageRects << p->pageRect(QPrinter::DevicePixel).toRect();
    };
    QPalette palette = frame->form.LatGraphView->palette();
    palette.setColor(QPalette::Base, kBase);
    frame->form.LatGraphView->setPalette(palette);
  }
  // Through the window's Print action, as the menu and the toolbar do.
  void Print(int tab) {
    while (frame->form.ReportTabs->count() <= tab)
      frame->form.ReportTabs->addTab(new QWidget, QStringLiteral("extra"));
    frame->form.ReportTabs->setCurrentIndex(tab);
    window.form.actionPrint->trigger();
  }
};

// Hops 5 to 4 + `more` after the first four, before the silent run, so that the table runs
// over several pages.
void AddMoreHops(ReportTabsFrame *frame, int more) {
  QTreeWidget *tree = frame->form.TraceReportTree;
  QTreeWidgetItem *silent = tree->takeTopLevelItem(tree->topLevelItemCount() - 1);
  for (int hop = 5; hop < 5 + more; ++hop)
    AddHop(tree, hop, QStringLiteral("198.18.1.%1").arg(hop),
           QStringLiteral("h%1.lab.example").arg(hop), hop);
  silent->setText(HopColumn, QString::number(5 + more));
  tree->addTopLevelItem(silent);
}

// Enough hops for a table of three pages or more.
constexpr int kMoreHops = 65;

// "2 3 2 3" as a list of page numbers; "a-N" stands for the pages from a to the last, N.
QList<int> PageList(const QString &text, int last) {
  QList<int> pages;
  for (const QString &token : text.split(u' ', Qt::SkipEmptyParts)) {
    if (token.endsWith(QLatin1String("-N"))) {
      for (int page = token.chopped(2).toInt(); page <= last; ++page) pages << page;
    } else {
      pages << token.toInt();
    }
  }
  return pages;
}

// Every page of a PDF: its size in points, its text as PdfRawText reads it and its picture at
// 96 dots per inch, each read with one run of the tool.
struct PdfPages {
  QList<QSizeF> sizes;
  QStringList texts;
  QList<QImage> images;
};
PdfPages ReadPages(const QString &pdf) {
  PdfPages pages;
  pages.sizes = PageSizes(pdf);
  // pdftotext ends every page with a form feed.
  QStringList texts = QString::fromUtf8(Run("pdftotext", {"-raw", pdf, "-"})).split(u'\f');
  if (!texts.isEmpty() && texts.last().trimmed().isEmpty()) texts.removeLast();
  for (const QString &text : texts) pages.texts << Squeezed(text);
  const QString prefix = pdf + QStringLiteral(".all");
  Run("pdftoppm", {"-r", "96", "-png", pdf, prefix});
  const QFileInfo prefixInfo(prefix);
  QStringList files =
      QDir(prefixInfo.absolutePath())
          .entryList({prefixInfo.fileName() + QStringLiteral("-*.png")}, QDir::Files);
  // Numbered from 1, padded to the same width: the names sort as the pages.
  files.sort();
  for (const QString &file : files)
    pages.images
        << QImage(prefixInfo.absolutePath() + u'/' + file).convertToFormat(QImage::Format_RGB32);
  return pages;
}

// Page for page, `printed` holds the pages `pages` of `reference`: same size, text and picture.
void CompareWithPages(const PdfPages &printed, const PdfPages &reference, const QList<int> &pages) {
  QCOMPARE(printed.sizes.size(), pages.size());
  QCOMPARE(printed.texts.size(), pages.size());
  QCOMPARE(printed.images.size(), pages.size());
  QCOMPARE(reference.texts.size(), reference.sizes.size());
  QCOMPARE(reference.images.size(), reference.sizes.size());
  for (int index = 1; index <= pages.size(); ++index) {
    const int page = pages[index - 1];
    const QString where = QStringLiteral("page %1 as page %2").arg(page).arg(index);
    QVERIFY2(printed.sizes[index - 1] == reference.sizes.value(page - 1), qPrintable(where));
    QVERIFY2(printed.texts[index - 1] == reference.texts.value(page - 1), qPrintable(where));
    QVERIFY2(printed.images[index - 1] == reference.images.value(page - 1), qPrintable(where));
  }
}

// The page range, the copies and the collation as the print dialog sets them on the printer.
void ChoosePages(QPrinter *printer, int from, int to, int copies, bool collate) {
  printer->setFromTo(from, to);
  printer->setCopyCount(copies);
  printer->setCollateCopies(collate);
}

// H of the chart and map pages: the heights of the title and times lines in the printer's
// font, and 5.
int HeaderHeight(QPrinter *printer, const QString &title, const QString &times) {
  const QFontMetrics metrics(QFont(), printer);
  const auto height = [&](const QString &t) {
    return t.isEmpty() ? 0 : metrics.boundingRect(t).height();
  };
  return height(title) + height(times) + 5;
}

}  // namespace

class TestPrinting : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    for (const char *tool : {"pdftotext", "pdftoppm", "pdfinfo"})
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
        QFAIL(qPrintable(QStringLiteral("%1 is missing: run tools/install-deps.sh").arg(tool)));
  }
  void init() { ClearStore(); }
  void cleanup() { MainForm::DestroyOpenedWindows(); }

  void printerAtScreenResolution() {
    MainForm window;
    QVERIFY(window.printer);
    QCOMPARE(window.printer->resolution(), 96);  // the offscreen screen's
  }

  // The dialog first; then the current tab decides the printout; a cancelled dialog prints
  // nothing.
  void dispatch_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("jobCount");
    QTest::addColumn<QString>("lastText");
    QTest::newRow("report") << 0 << true << 2 << "four.lab.example";
    QTest::newRow("synopsis") << 1 << true << 1 << "There is no synopsis data.";
    QTest::newRow("chart") << 2 << true << 1 << kTitle;
    QTest::newRow("geo") << 3 << true << 1 << "Geocoding features are disabled.";
    QTest::newRow("log") << 4 << true << 1 << "trace log line";
    QTest::newRow("statistics") << 5 << true << 1 << "Trace Began";
    QTest::newRow("a tab added later") << 6 << true << 0 << "";
    QTest::newRow("report, cancelled") << 0 << false << 0 << "";
    QTest::newRow("chart, cancelled") << 2 << false << 0 << "";
    QTest::newRow("log, cancelled") << 4 << false << 0 << "";
  }
  void dispatch() {
    QFETCH(int, tab);
    QFETCH(bool, accepted);
    QFETCH(int, jobCount);
    QFETCH(QString, lastText);
    PrintRig rig;
    FillReport(rig.frame);
    rig.frame->form.LogTextBrowser->setPlainText("trace log line");
    rig.frame->EnableGeoFeatures(false);
    rig.answer = accepted;
    rig.Print(tab);
    QCOMPARE(rig.dialogs, 1);
    QCOMPARE(rig.dialogParent, &rig.window);
    QCOMPARE(rig.jobs.size(), jobCount);
    if (jobCount == 0) return;
    for (const QString &job : rig.jobs) QVERIFY2(QFile::exists(job), qPrintable(job));
    const QString text = PdfRawText(rig.jobs.last());
    QVERIFY2(text.contains(Squeezed(lastText)), qPrintable(text));
  }

  // Report: a landscape page with the title, the times and a plain stairs chart, then the
  // table in the user's orientation with all 11 columns in column order; the Charts tab keeps
  // its look and the printer its orientation.
  void reportPrintout_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("labels");
    QTest::addColumn<bool>("mirrorChoice");
    QTest::addColumn<bool>("landscape");
    QTest::newRow("mirrored bars with labels, portrait") << 1 << true << true << false;
    QTest::newRow("candles, mirror chosen, landscape") << 2 << false << true << true;
    QTest::newRow("stairs with labels, portrait") << 0 << true << false << false;
  }
  void reportPrintout() {
    QFETCH(int, style);
    QFETCH(bool, labels);
    QFETCH(bool, mirrorChoice);
    QFETCH(bool, landscape);
    PrintRig rig;
    FillReport(rig.frame);
    Ui_ReportTabsFrameClass &form = rig.frame->form;
    // The user's choices, through the Charts tab's buttons.
    QRadioButton *styleButtons[] = {form.StairsRadioButton, form.BarsRadioButton,
                                    form.CandlesRadioButton};
    form.BarsRadioButton->setChecked(true);
    form.MirroredCheckBox->setChecked(mirrorChoice);
    styleButtons[style]->setChecked(true);
    form.LabelsCheckBox->setChecked(labels);
    LatencyGraphView *graph = form.LatGraphView;
    const GraphLook before = LookOf(graph);
    QCOMPARE(before, (GraphLook{style, labels, mirrorChoice}));
    // The user moved and hid columns.
    QHeaderView *header = form.TraceReportTree->header();
    header->moveSection(header->visualIndex(HostNameColumn), 0);
    header->moveSection(header->visualIndex(StdDevColumn), 2);
    rig.frame->ToggleCol3(false);
    rig.frame->ToggleCol9(false);
    const auto orientation = landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    rig.printer->setPageOrientation(orientation);

    QList<GraphLook> looksAtJobs;
    const auto starting = rig.frame->printJobStarting;
    rig.frame->printJobStarting = [&](QPrinter *p) {
      looksAtJobs << LookOf(graph);
      starting(p);
    };
    rig.Print(0);
    QCOMPARE(rig.jobs.size(), 2);

    // The chart page.
    const PdfInfo chart = Info(rig.jobs[0]);
    QCOMPARE(chart.pages, 1);
    QVERIFY2(chart.size.width() > chart.size.height(), "the chart page is landscape");
    const QString chartText = PdfText(rig.jobs[0]);
    QVERIFY(chartText.contains(kTitle));
    QVERIFY(chartText.contains(kTimes));
    const QImage chartPage = PageImage(rig.jobs[0]);
    QDir().mkpath(CORVANE_ARTIFACT_DIR);
    chartPage.save(QStringLiteral(CORVANE_ARTIFACT_DIR "/printed_report_chart_%1.png").arg(style));
    // The navy line of the stairs (blended into the background at its edges) and their red
    // markers; no yellow bar zones, no dark green candles (only the rims of the stairs' small
    // green dots come near their colour).
    QVERIFY(CountIf(chartPage, [](int r, int g, int b) { return b - r > 40 && b - g > 40; }) > 200);
    QVERIFY(CountIf(chartPage, [](int r, int g, int b) { return r > 180 && g < 60 && b < 60; }) >
            50);
    QCOMPARE(CountIf(chartPage, [](int r, int g, int b) { return r > 200 && g > 200 && b < 80; }),
             0);
    QVERIFY(CountIf(chartPage, [](int r, int g, int b) {
              return g > 100 && g < 160 && r < 60 && b < 60;
            }) < 100);
    // While the chart page printed: stairs, no labels, no mirroring.
    QCOMPARE(looksAtJobs.size(), 2);
    QCOMPARE(looksAtJobs[0], (GraphLook{StairsStyle, false, false}));
    QCOMPARE(looksAtJobs[1], before);

    // The table, in the user's orientation.
    const PdfInfo table = Info(rig.jobs[1]);
    QCOMPARE(table.size.width() > table.size.height(), landscape);
    const QString tableText = PdfRawText(rig.jobs[1]);
    QVERIFY(!tableText.contains(Squeezed(kTitle)));
    QVERIFY(!tableText.contains("Began:"));
    // Every column in column order, hidden ones too; the hostile name as it reads.
    QVERIFY2(tableText.contains(QStringLiteral("HopIPAddressHostnameASNNetworkName%LossMinLatency"
                                               "LatencyAvgLatencyMaxLatencyStdDev")),
             qPrintable(tableText));
    QVERIFY2(tableText.contains(
                 QStringLiteral("4198.18.0.4four.lab.exampleAS64504NET-44019.0020.0022.000.4")),
             qPrintable(tableText));
    QVERIFY(tableText.contains(QStringLiteral("3198.18.0.3") + Squeezed(kHostile) + "AS64503"));
    QVERIFY(tableText.endsWith(
        Squeezed("No reply packets received after TTL 5. You may try changing settings") + "1"));

    // Everything as it was.
    QCOMPARE(LookOf(graph), before);
    QCOMPARE(form.LabelsCheckBox->isChecked(), labels);
    QCOMPARE(form.MirroredCheckBox->isChecked(), mirrorChoice);
    QVERIFY(styleButtons[style]->isChecked());
    QCOMPARE(rig.printer->pageLayout().orientation(), orientation);
    QCOMPARE(header->visualIndex(HostNameColumn), 0);
    QVERIFY(header->isSectionHidden(AsnColumn));
  }

  // Into a file the report is one job, as a second job would write over the first: the
  // landscape chart page, then the table's pages in the user's orientation, cut and numbered
  // as the two jobs to a print queue show them.
  void reportToOneFile_data() {
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<int>("moreHops");  // hops after the first four, before the silent run
    QTest::newRow("portrait, one table page") << false << 0;
    QTest::newRow("landscape, one table page") << true << 0;
    QTest::newRow("portrait, table over pages") << false << 80;
    QTest::newRow("landscape, table over pages") << true << 80;
  }
  void reportToOneFile() {
    QFETCH(bool, landscape);
    QFETCH(int, moreHops);
    PrintRig rig;
    FillReport(rig.frame);
    QTreeWidget *tree = rig.frame->form.TraceReportTree;
    QTreeWidgetItem *silent = tree->takeTopLevelItem(tree->topLevelItemCount() - 1);
    for (int hop = 5; hop < 5 + moreHops; ++hop)
      AddHop(tree, hop, QStringLiteral("198.18.1.%1").arg(hop),
             QStringLiteral("h%1.lab.example").arg(hop), hop);
    silent->setText(HopColumn, QString::number(5 + moreHops));
    tree->addTopLevelItem(silent);
    Ui_ReportTabsFrameClass &form = rig.frame->form;
    form.BarsRadioButton->setChecked(true);
    form.MirroredCheckBox->setChecked(true);
    form.LabelsCheckBox->setChecked(true);
    LatencyGraphView *graph = form.LatGraphView;
    const GraphLook before = LookOf(graph);
    QCOMPARE(before, (GraphLook{BarsStyle, true, true}));
    const auto orientation = landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    rig.printer->setPageOrientation(orientation);
    rig.frame->printerWritesFile.reset();  // asked of the printer, which writes PDF
    QList<GraphLook> looksAtJobs;
    const auto starting = rig.frame->printJobStarting;
    rig.frame->printJobStarting = [&](QPrinter *p) {
      looksAtJobs << LookOf(graph);
      starting(p);
    };
    rig.Print(0);

    // One job, begun on the landscape chart page; everything as it was afterwards.
    QCOMPARE(rig.jobs.size(), 1);
    QCOMPARE(looksAtJobs, (QList<GraphLook>{{StairsStyle, false, false}}));
    QVERIFY(rig.pageRects[0].width() > rig.pageRects[0].height());
    QCOMPARE(LookOf(graph), before);
    QCOMPARE(rig.printer->pageLayout().orientation(), orientation);

    const QString file = rig.jobs[0];
    const QList<QSizeF> sizes = PageSizes(file);
    QCOMPARE(sizes.size(), Info(file).pages);
    QVERIFY2(moreHops ? sizes.size() > 2 : sizes.size() == 2,
             qPrintable(QString::number(sizes.size())));
    QVERIFY2(sizes[0].width() > sizes[0].height(), "the chart page is landscape");
    for (int page = 2; page <= sizes.size(); ++page)
      QVERIFY2((sizes[page - 1].width() > sizes[page - 1].height()) == landscape,
               qPrintable(QStringLiteral("page %1").arg(page)));

    // The chart page: title, times and the stairs' navy line, no table.
    const QString chartText = PageRawText(file, 1);
    QVERIFY2(chartText.contains(Squeezed(kTitle)), qPrintable(chartText));
    QVERIFY(chartText.contains(Squeezed(kTimes)));
    QVERIFY(!chartText.contains(QStringLiteral("HopIPAddress")));
    const QImage chartPage = PageImage(file, 1);
    QVERIFY(CountIf(chartPage, [](int r, int g, int b) { return b - r > 40 && b - g > 40; }) > 200);

    // The table's pages: the header on the first, the silent run at the end, each numbered
    // from 1, no title or times.
    const int tablePages = sizes.size() - 1;
    for (int index = 1; index <= tablePages; ++index) {
      const QString text = PageRawText(file, index + 1);
      QVERIFY2(!text.contains(Squeezed(kTitle)) && !text.contains("Began:"), qPrintable(text));
      QVERIFY2(text.endsWith(QString::number(index)), qPrintable(text));
    }
    QVERIFY(PageRawText(file, 2).startsWith(
        QStringLiteral("HopIPAddressHostnameASNNetworkName%LossMinLatency")));
    QVERIFY(PageRawText(file, 2).contains(Squeezed(kHostile)));
    QVERIFY(PageRawText(file, sizes.size())
                .endsWith(Squeezed(QStringLiteral("No reply packets received after TTL %1. You "
                                                  "may try changing settings")
                                       .arg(5 + moreHops)) +
                          QString::number(tablePages)));

    // Page for page what the two jobs to a print queue give: the chart's job, and the table
    // as the toolkit prints a document.
    rig.frame->printerWritesFile = false;
    rig.Print(0);
    QCOMPARE(rig.jobs.size(), 3);
    QCOMPARE(Info(rig.jobs[2]).pages, tablePages);
    QCOMPARE(PageImage(rig.jobs[1]), chartPage);
    for (int index = 1; index <= tablePages; ++index) {
      QCOMPARE(PageRawText(file, index + 1), PageRawText(rig.jobs[2], index));
      QVERIFY2(PageImage(file, index + 1) == PageImage(rig.jobs[2], index),
               qPrintable(QStringLiteral("table page %1").arg(index)));
    }
  }

  // Into a file, the one job holds the pages of the range chosen, counted from the chart page
  // (page 1) through the table's, as many times as copies were chosen, collated or not; the
  // pages are those of the whole printout.
  void reportToOneFileRangeAndCopies_data() {
    QTest::addColumn<int>("from");  // 0: every page
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("collate");
    QTest::addColumn<QString>("pages");  // of the whole printout; empty: no job at all
    QTest::newRow("pages 2-3") << 2 << 3 << 1 << true << "2 3";
    QTest::newRow("pages 2-3, 2 copies collated") << 2 << 3 << 2 << true << "2 3 2 3";
    QTest::newRow("pages 2-3, 2 copies uncollated") << 2 << 3 << 2 << false << "2 2 3 3";
    QTest::newRow("chart and first table page, 2 copies collated")
        << 1 << 2 << 2 << true << "1 2 1 2";
    QTest::newRow("the chart page, 3 copies") << 1 << 1 << 3 << false << "1 1 1";
    QTest::newRow("every page, 2 copies collated") << 0 << 0 << 2 << true << "1-N 1-N";
    QTest::newRow("from page 3 past the end") << 3 << 99 << 1 << true << "3-N";
    QTest::newRow("wholly past the end") << 90 << 99 << 2 << true << "";
  }
  void reportToOneFileRangeAndCopies() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, copies);
    QFETCH(bool, collate);
    QFETCH(QString, pages);
    // Every page once, read for the first row only: the printout is the same for each.
    if (wholeReport.sizes.isEmpty()) {
      PrintRig rig;
      FillReport(rig.frame);
      AddMoreHops(rig.frame, kMoreHops);
      rig.frame->printerWritesFile.reset();  // asked of the printer, which writes PDF
      rig.Print(0);
      QCOMPARE(rig.jobs.size(), 1);
      wholeReport = ReadPages(rig.jobs[0]);
    }
    const int last = wholeReport.sizes.size();
    QVERIFY2(last >= 4, qPrintable(QString::number(last)));  // the chart page and 3 or more

    PrintRig rig;
    FillReport(rig.frame);
    AddMoreHops(rig.frame, kMoreHops);
    rig.frame->printerWritesFile.reset();
    ChoosePages(rig.printer, from, to, copies, collate);
    rig.Print(0);
    QCOMPARE(rig.printer->pageLayout().orientation(), QPageLayout::Portrait);
    if (pages.isEmpty()) {
      QCOMPARE(rig.jobs.size(), 0);
      return;
    }
    QCOMPARE(rig.jobs.size(), 1);
    CompareWithPages(ReadPages(rig.jobs[0]), wholeReport, PageList(pages, last));
  }

  // To a print queue the report's two jobs stay as they were: the chart page in a job of its
  // own, the table's pages of the range counted in their job, and the copies left to the
  // queue, which gets the number chosen.
  void reportInTwoJobsRangeAndCopies() {
    PrintRig rig;
    FillReport(rig.frame);
    AddMoreHops(rig.frame, kMoreHops);
    rig.Print(0);
    QCOMPARE(rig.jobs.size(), 2);
    const PdfPages table = ReadPages(rig.jobs[1]);
    QVERIFY2(table.sizes.size() >= 3, qPrintable(QString::number(table.sizes.size())));
    ChoosePages(rig.printer, 2, 3, 2, true);
    rig.Print(0);
    QCOMPARE(rig.jobs.size(), 4);
    CompareWithPages(ReadPages(rig.jobs[2]), ReadPages(rig.jobs[0]), {1});
    CompareWithPages(ReadPages(rig.jobs[3]), table, {2, 3});
    QCOMPARE(rig.printer->copyCount(), 2);
  }

  // Every other printout into a file: the pages of the range, each copy of them.
  void otherPrintoutsRangeAndCopies_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("from");  // 0: every page
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("collate");
    QTest::addColumn<QString>("pages");  // empty: no job at all
    QTest::newRow("chart, 2 copies") << 2 << 0 << 0 << 2 << true << "1 1";
    QTest::newRow("chart, pages 2-3") << 2 << 2 << 3 << 1 << true << "";
    QTest::newRow("map notice, 2 copies") << 3 << 0 << 0 << 2 << false << "1 1";
    QTest::newRow("synopsis, 3 copies") << 1 << 0 << 0 << 3 << true << "1 1 1";
    QTest::newRow("statistics, pages 2-3, 2 copies collated")
        << 5 << 2 << 3 << 2 << true << "2 3 2 3";
    QTest::newRow("log, page 2, 2 copies uncollated") << 4 << 2 << 2 << 2 << false << "2 2";
    QTest::newRow("log, every page, 2 copies collated") << 4 << 0 << 0 << 2 << true << "1-N 1-N";
  }
  void otherPrintoutsRangeAndCopies() {
    QFETCH(int, tab);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, copies);
    QFETCH(bool, collate);
    QFETCH(QString, pages);
    PrintRig rig;
    FillReport(rig.frame);
    rig.frame->EnableGeoFeatures(false);
    for (int row = 0; row < 150; ++row) {
      auto *item = new StatisticsRowItem(rig.frame->form.StatTreeWidget);
      item->setText(0, QStringLiteral("source %1").arg(row));
    }
    QStringList log;
    for (int line = 1; line <= 300; ++line) log << QStringLiteral("log line %1").arg(line);
    rig.frame->form.LogTextBrowser->setPlainText(log.join(u'\n'));
    rig.Print(tab);  // every page once
    QCOMPARE(rig.jobs.size(), 1);
    const PdfPages whole = ReadPages(rig.jobs[0]);
    const int last = whole.sizes.size();
    if (tab == 4 || tab == 5) QVERIFY2(last >= 3, qPrintable(QString::number(last)));

    ChoosePages(rig.printer, from, to, copies, collate);
    rig.Print(tab);
    if (pages.isEmpty()) {
      QCOMPARE(rig.jobs.size(), 1);
      return;
    }
    QCOMPARE(rig.jobs.size(), 2);
    CompareWithPages(ReadPages(rig.jobs[1]), whole, PageList(pages, last));
  }

  // The range and copies set in the platform's print dialog reach the printout.
  void rangeAndCopiesFromThePlatformDialog() {
    PrintRig rig;
    FillReport(rig.frame);
    AddMoreHops(rig.frame, kMoreHops);
    rig.frame->printerWritesFile.reset();
    rig.Print(0);
    QCOMPARE(rig.jobs.size(), 1);
    const PdfPages whole = ReadPages(rig.jobs[0]);
    rig.frame->printDialog = nullptr;
    QString missing;
    ModalWatcher watcher([&](QDialog *dialog) {
      auto *range = dialog->findChild<QRadioButton *>(QStringLiteral("printRange"));
      auto *from = dialog->findChild<QSpinBox *>(QStringLiteral("from"));
      auto *to = dialog->findChild<QSpinBox *>(QStringLiteral("to"));
      auto *copies = dialog->findChild<QSpinBox *>(QStringLiteral("copies"));
      auto *collate = dialog->findChild<QCheckBox *>(QStringLiteral("collate"));
      if (!range || !from || !to || !copies || !collate) {
        missing = QStringLiteral("the dialog's range and copies controls");
        dialog->reject();
        return;
      }
      range->click();
      to->setValue(3);
      from->setValue(2);
      copies->setValue(2);
      collate->setChecked(false);
      dialog->accept();
    });
    rig.Print(0);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(rig.jobs.size(), 2);
    CompareWithPages(ReadPages(rig.jobs[1]), whole, {2, 2, 3, 3});
  }

  // The file named in the print dialog, with nobody between the jobs: it holds the chart page
  // and the table after it.
  void reportToFileNamedInDialog() {
    PrintRig rig;
    FillReport(rig.frame);
    rig.frame->printerWritesFile.reset();
    rig.frame->printJobStarting = nullptr;
    const QString file = rig.dir.filePath(QStringLiteral("print.pdf"));
    rig.frame->printDialog = [&](QPrinter *printer, QWidget *) {
      printer->setOutputFileName(file);
      return true;
    };
    rig.Print(0);
    const QList<QSizeF> sizes = PageSizes(file);
    QCOMPARE(sizes.size(), 2);
    QVERIFY(sizes[0].width() > sizes[0].height());
    QVERIFY(sizes[1].width() < sizes[1].height());
    QVERIFY(PageRawText(file, 1).contains(Squeezed(kTitle)));
    QVERIFY(PageRawText(file, 2).contains(QStringLiteral("4198.18.0.4four.lab.example")));
    QCOMPARE(rig.printer->pageLayout().orientation(), QPageLayout::Portrait);
  }

  // The chart page starts at the printable area: the title's letters from its top, the
  // picture (W - 2H) by (P - 2H) at (0, 2H) from its corner; before any pass H = 5.
  void chartPageLayout_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("times");
    QTest::addColumn<QMarginsF>("margins");  // millimetres
    QTest::newRow("before any pass") << QString() << QString() << QMarginsF(10, 10, 10, 10);
    QTest::newRow("after a pass") << kTitle << kTimes << QMarginsF(10, 10, 10, 10);
    QTest::newRow("wide margins") << kTitle << kTimes << QMarginsF(30, 40, 20, 25);
    QTest::newRow("no margins") << kTitle << QString() << QMarginsF(0, 0, 0, 0);
  }
  void chartPageLayout() {
    QFETCH(QString, title);
    QFETCH(QString, times);
    QFETCH(QMarginsF, margins);
    PrintRig rig;
    FillReport(rig.frame);
    rig.frame->reportTitle = title;
    rig.frame->reportTimes = times;
    QVERIFY(rig.printer->setPageMargins(margins, QPageLayout::Millimeter));
    rig.Print(2);
    QCOMPARE(rig.jobs.size(), 1);
    const QRect area = rig.pageRects[0];
    const int h = HeaderHeight(rig.printer, title, times);
    if (title.isEmpty() && times.isEmpty()) QCOMPARE(h, 5);
    const QImage page = PageImage(rig.jobs[0]);
    const QRect picture = ColorBox(page, kBase);
    const QRect expected(area.left(), area.top() + 2 * h, area.width() - 2 * h,
                         area.height() - 2 * h);
    const auto close = [](int a, int b) { return std::abs(a - b) <= 1; };
    QVERIFY2(close(picture.left(), expected.left()) && close(picture.top(), expected.top()) &&
                 close(picture.right(), expected.right()) &&
                 close(picture.bottom(), expected.bottom()),
             qPrintable(QStringLiteral("picture at %1,%2 %3x%4, expected %5,%6 %7x%8")
                            .arg(picture.x())
                            .arg(picture.y())
                            .arg(picture.width())
                            .arg(picture.height())
                            .arg(expected.x())
                            .arg(expected.y())
                            .arg(expected.width())
                            .arg(expected.height())));
    // The text lines lie on the printable area, inside the 2H strip above the picture.
    const double pt = 72.0 / 96;
    for (const Word &w : Words(rig.jobs[0])) {
      QVERIFY2(w.box.top() >= area.top() * pt - 0.5, qPrintable(w.text));
      QVERIFY2(w.box.bottom() <= (area.top() + 2 * h) * pt + 0.5, qPrintable(w.text));
      QVERIFY2(w.box.left() >= area.left() * pt - 1, qPrintable(w.text));
    }
    if (!title.isEmpty()) {
      const QList<Word> words = Words(rig.jobs[0]);
      QVERIFY(!words.isEmpty());
      QCOMPARE(words.first().text, QStringLiteral("Corvane"));
      QVERIFY(words.first().box.left() < area.left() * pt + 3);
      QVERIFY(words.first().box.top() < area.top() * pt + 4);
    }
  }

  // A page too small for a picture: the page is printed with the picture scaled down.
  void tinyPage_data() {
    QTest::addColumn<QSizeF>("sheet");  // millimetres, no margins
    QTest::addColumn<QString>("title");
    QTest::newRow("smaller than the header") << QSizeF(20, 15) << kTitle;
    QTest::newRow("label sized") << QSizeF(40, 30) << kTitle;
    QTest::newRow("narrow strip, before any pass") << QSizeF(25, 200) << QString();
  }
  void tinyPage() {
    QFETCH(QSizeF, sheet);
    QFETCH(QString, title);
    PrintRig rig;
    FillReport(rig.frame);
    rig.frame->reportTitle = title;
    rig.frame->reportTimes = title.isEmpty() ? QString() : kTimes;
    QVERIFY(rig.printer->setPageLayout(QPageLayout(QPageSize(sheet, QPageSize::Millimeter),
                                                   QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                                   QPageLayout::Millimeter)));
    rig.Print(2);
    QCOMPARE(rig.jobs.size(), 1);
    const QImage page = PageImage(rig.jobs[0]);
    QVERIFY(!page.isNull());
    const QRect picture = ColorBox(page, kBase, 12);
    QVERIFY2(picture.width() > 10 && picture.height() > 10, "the picture is on the page");
    QVERIFY(picture.right() < page.width() && picture.bottom() < page.height());
    // As large as the layout scaled into the page gives it.
    const QFontMetrics metrics(QFont(), rig.printer);
    const auto height = [&](const QString &t) {
      return t.isEmpty() ? 0 : metrics.boundingRect(t).height();
    };
    const PicturePageLayout layout =
        LayOutPicturePage(rig.pageRects[0].size(), height(rig.frame->reportTitle),
                          height(rig.frame->reportTimes), metrics.ascent());
    QVERIFY(layout.scale < 1.0);
    QVERIFY(std::abs(picture.width() - layout.pictureSize.width() * layout.scale) <= 2);
    QVERIFY(std::abs(picture.height() - layout.pictureSize.height() * layout.scale) <= 2);
  }

  // Geolocation switched off: only the notice, at the top of the printable area.
  void geoDisabled() {
    PrintRig rig;
    FillReport(rig.frame);
    rig.frame->EnableGeoFeatures(false);
    QVERIFY(!rig.frame->form.DisabledMapLabel->isHidden());
    rig.Print(3);
    QCOMPARE(rig.jobs.size(), 1);
    QCOMPARE(PdfText(rig.jobs[0]).simplified(), rig.frame->form.DisabledMapLabel->text());
    const QRect area = rig.pageRects[0];
    const QList<Word> words = Words(rig.jobs[0]);
    QVERIFY(!words.isEmpty());
    const double pt = 72.0 / 96;
    QVERIFY(words.first().box.top() >= area.top() * pt - 0.5);
    QVERIFY(words.first().box.top() < area.top() * pt + 4);
    // Nothing else: the page is white below the notice's line.
    const QImage page = PageImage(rig.jobs[0]);
    const QRect below(0, area.top() + 30, page.width(), page.height() - area.top() - 30);
    QCOMPARE(CountColor(page, Qt::white, below, 0), below.width() * below.height());
  }

  // The map page: title, times and the fitted map with its credit line; also on a tiny page.
  void mapPage_data() {
    QTest::addColumn<QSizeF>("sheet");  // millimetres; empty: A4 with 10 mm margins
    QTest::newRow("A4") << QSizeF();
    QTest::newRow("tiny") << QSizeF(20, 15);
  }
  void mapPage() {
    QFETCH(QSizeF, sheet);
    PrintRig rig;
    rig.window.resize(1000, 700);
    rig.window.show();
    FillReport(rig.frame);
    rig.frame->EnableGeoFeatures(true);
    QVERIFY(QTest::qWaitFor(
        [&] { return rig.frame->form.StatusTextLabel->text() == QLatin1String("Ready"); }, 120000));
    rig.frame->ShowGeoCredit(true);
    QVERIFY(!rig.frame->geoCreditLabel->text().isEmpty());
    if (!sheet.isEmpty())
      QVERIFY(rig.printer->setPageLayout(QPageLayout(QPageSize(sheet, QPageSize::Millimeter),
                                                     QPageLayout::Portrait, QMarginsF(),
                                                     QPageLayout::Millimeter)));
    else
      QVERIFY(rig.printer->setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    rig.Print(3);
    QCOMPARE(rig.jobs.size(), 1);
    const QImage page = PageImage(rig.jobs[0]);
    QVERIFY(!page.isNull());
    const QRect area = rig.pageRects[0];
    int coloured = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const QRgb p = page.pixel(x, y);
        coloured += std::abs(qRed(p) - qBlue(p)) > 30 || std::abs(qGreen(p) - qBlue(p)) > 30;
      }
    QVERIFY2(coloured > 50, "the map is on the page");
    if (!sheet.isEmpty()) return;
    const QString text = PdfText(rig.jobs[0]);
    QVERIFY(text.contains(kTitle));
    QVERIFY(text.contains(kTimes));
    // The credit line, black over the map's top-left corner.
    const int h = HeaderHeight(rig.printer, kTitle, kTimes);
    const QRect credit(area.left() + 10, area.top() + 2 * h + 3, 150, 14);
    QVERIFY(CountColor(page, Qt::black, credit, 40) > 20);
    // Nothing of the map above its place.
    const QRect header(area.left(), area.top() + 2 * h - 4, area.width(), 3);
    QCOMPARE(CountColor(page, Qt::white, header, 0), header.width() * header.height());
  }

  // Text printouts: the statistics table, the synopsis and the current trace log.
  void textPrintouts_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("statistics") << 5 << QStringList{"Source",      "Target",
                                                    "Protocol",    "Distance",
                                                    "Avg Latency", "Trace Began",
                                                    "Trace Ended", "Filters",
                                                    kHostile,      "198.18.0.100:40000 (lab0)",
                                                    "12.5"}
                                << QStringList{"Vital row"};
    QTest::newRow("synopsis") << 1 << QStringList{"There is no synopsis data."} << QStringList{};
    QTest::newRow("log") << 4 << QStringList{"Trace started to lab.example", "<i>not markup</i>"}
                         << QStringList{"session only"};
  }
  void textPrintouts() {
    QFETCH(int, tab);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    PrintRig rig;
    FillReport(rig.frame);
    auto *row = new StatisticsRowItem(rig.frame->form.StatTreeWidget);
    const QStringList cells{
        "198.18.0.100:40000 (lab0)", kHostile, "TCP", "4", "12.5", "14-Dec-26 10:00:00 UTC",
        "14-Dec-26 10:00:09 UTC",    "1"};
    for (int c = 0; c < cells.size(); ++c) row->setText(c, cells[c]);
    auto *vital = new StatisticsRowItem(rig.frame->form.SessionStatTreeWidget);
    vital->setText(0, "Vital row");
    rig.frame->form.LogTextBrowser->setPlainText("Trace started to lab.example\n<i>not markup</i>");
    rig.frame->form.SessionLogTextBrowser->setPlainText("session only");
    rig.Print(tab);
    QCOMPARE(rig.jobs.size(), 1);
    const QString text = PdfRawText(rig.jobs[0]);
    for (const QString &t : present)
      QVERIFY2(text.contains(Squeezed(t)), qPrintable(t + " in " + text));
    for (const QString &t : absent) QVERIFY2(!text.contains(Squeezed(t)), qPrintable(t));
  }

  // A synopsis on the tab prints as its sections, its texts as they read.
  void synopsisPrintout() {
    PrintRig rig;
    auto record = std::make_unique<HostSynopsis>();
    // The generator's sections are HTML, with the lookups' answers escaped in them.
    record->routing << QStringLiteral("routing of lab &lt;i&gt; &amp; co");
    record->registries << QStringLiteral("registered to Lab Org");
    record->intercept << QStringLiteral("intercept at hop 3");
    rig.window.synopsisGenerator->hosts.push_back(std::move(record));
    rig.frame->SynopsisStateChanged(1051, QString());
    rig.Print(1);
    QCOMPARE(rig.jobs.size(), 1);
    const QString text = PdfRawText(rig.jobs[0]);
    for (const char *piece :
         {"ROUTING", "routing of lab <i> & co", "registered to Lab Org", "intercept at hop 3"})
      QVERIFY2(text.contains(Squeezed(QString::fromUtf8(piece))), piece);
    QVERIFY(!text.contains("There is no synopsis data."));
  }

  // The platform's print dialog, parented by the window: cancelling prints nothing,
  // accepting prints.
  void platformDialog() {
    PrintRig rig;
    FillReport(rig.frame);
    rig.frame->printDialog = nullptr;
    {
      ModalWatcher watcher;  // rejects
      rig.Print(2);
      QCOMPARE(watcher.seen.size(), 1);
      QVERIFY2(watcher.seen[0].className.contains("PrintDialog"),
               qPrintable(watcher.seen[0].className));
      QCOMPARE(watcher.seen[0].parent, &rig.window);
    }
    QCOMPARE(rig.jobs.size(), 0);
    {
      ModalWatcher watcher([](QDialog *dialog) { dialog->accept(); });
      rig.Print(2);
      QCOMPARE(watcher.seen.size(), 1);
    }
    QCOMPARE(rig.jobs.size(), 1);
    QVERIFY(PdfText(rig.jobs[0]).contains(kTitle));
  }

  // Page setup runs the toolkit's dialog on the window's printer; what the user sets there
  // holds for the next printout.
  void pageSetup() {
    PrintRig rig;
    FillReport(rig.frame);
    QString className;
    ModalWatcher watcher([&](QDialog *dialog) {
      className = QString::fromLatin1(dialog->metaObject()->className());
      auto *landscape = dialog->findChild<QRadioButton *>(QStringLiteral("landscape"));
      if (landscape) landscape->click();
      dialog->accept();
    });
    rig.window.pagesetupactionhandler();
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen[0].parent, &rig.window);
    QVERIFY2(className.contains("PageSetupDialog"), qPrintable(className));
    QCOMPARE(rig.printer->pageLayout().orientation(), QPageLayout::Landscape);
    rig.Print(5);
    QCOMPARE(rig.jobs.size(), 1);
    const PdfInfo info = Info(rig.jobs[0]);
    QVERIFY(info.size.width() > info.size.height());
  }

 private:
  PdfPages wholeReport;  // the report with kMoreHops more hops, printed into one file
};

int main(int argc, char *argv[]) {
  SettingsSandbox settings;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetUpApplication();
  // The daily log goes to the current directory.
  QTemporaryDir logs;
  QDir::setCurrent(logs.path());
  TestPrinting test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_printing.moc"
