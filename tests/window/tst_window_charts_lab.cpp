// A continuous trace in the main window fills the Stats tab pass after pass and draws both
// latency graphs. The lab's road: tracer, r1, r2 (silent), r3, r4, target, with forwarding
// delays that put r3 near 30 ms, r4 near 60 ms and the target near 100 ms, so the bars show
// every zone. The test runs this program again as a child inside the lab's tracer namespace:
// the child opens a real main window on the offscreen platform, traces until three passes have
// ended, stops, prints the Stats tab, the graphs' measurements and the colours each style
// paints, and keeps screenshots of the Charts tab in each style, the Report and the Stats tab.
//
// Child lines, tab-separated, the first field naming the line:
//   vital CELLS...     a "Vital Statistics" row, top to bottom (columns 0 to 7), once three
//                      passes have ended
//   session CELLS...   a "Session Statistics" row, at the same moment
//   title TEXT   times TEXT   (the same moment)
//   after VITAL SESSION RUNNING   the tables' rows and the running state after Stop
//   row HOP ADDRESS AVG MAX          a top-level row of the report tree
//   graph NAME STYLE ROWS MAXVALUE   each graph's measurements
//   colours STYLE NAVY YELLOW RED PRIMARY   pixels of the Charts graph in each style
//   screenshot PATH   timeout
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>
#include <cstdio>

#include "app/application_setup.h"
#include "app/main_form.h"
#include "lab.h"
#include "modal_watcher.h"
#include "report/control/report_tabs_frame.h"
#include "report/control/trace_statistics.h"
#include "report/graph/latency_graph_view.h"
#include "report/tree/report_tree_rows.h"
#include "tests/settings_sandbox.h"
#include "window_test_main.h"

namespace {

constexpr int kPasses = 3;
const QColor kNavy(0, 0, 128);
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);

bool Near(QRgb pixel, const QColor &color) {
  return std::abs(qRed(pixel) - color.red()) <= 8 && std::abs(qGreen(pixel) - color.green()) <= 8 &&
         std::abs(qBlue(pixel) - color.blue()) <= 8;
}

int Count(const QImage &image, const QColor &color) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += Near(image.pixel(x, y), color) ? 1 : 0;
  return n;
}

void PrintTable(QTextStream &out, const char *what, const QTreeWidget *table) {
  for (int i = 0; i < table->topLevelItemCount(); ++i) {
    out << what;
    for (int c = 0; c < 8; ++c) out << '\t' << table->topLevelItem(i)->text(c);
    out << '\n';
  }
}

// ---------------------------------------------------------------------------------------------
// The child.

int RunChild(const QStringList &args) {
  const QString target = args.value(0);
  const QString shots = args.value(1);
  QTextStream out(stdout);
  MainForm w;
  ReportTabsFrame *frame = w.form.ReportFrame;
  const Ui_ReportTabsFrameClass &f = frame->form;
  w.resize(1100, 700);
  w.show();
  if (!QTest::qWaitForWindowExposed(&w, 5000)) return 3;
  w.form.ICMPRadioButton->setChecked(true);
  w.TogglePDOptions(true);
  w.form.LifetimeSpinBox->setValue(500);  // longer than the 100 ms road
  f.TraceStyleComboBox->setCurrentIndex(2);
  f.TargetAddrComboBox->setEditText(target);
  ModalWatcher watcher;

  QElapsedTimer timer;
  timer.start();
  f.RunStopButton->click();
  while (frame->IsRunning() && f.SessionStatTreeWidget->topLevelItemCount() < kPasses) {
    if (timer.elapsed() > 40000) {
      out << "timeout\n";
      break;
    }
    QTest::qWait(10);
  }
  // The Stats tab as the third pass left it: the pass running now is stopped below, and its
  // row would describe a pass cut short.
  PrintTable(out, "vital", f.SessionStatTreeWidget);
  PrintTable(out, "session", f.StatTreeWidget);
  out << "title\t" << frame->reportTitle << '\n';
  out << "times\t" << frame->reportTimes << '\n';
  if (frame->IsRunning()) f.RunStopButton->click();
  QTest::qWait(1500);
  QCoreApplication::processEvents();
  out << "after\t" << f.SessionStatTreeWidget->topLevelItemCount() << '\t'
      << f.StatTreeWidget->topLevelItemCount() << '\t' << int(frame->IsRunning()) << '\n';
  for (int i = 0; i < f.TraceReportTree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem *row = f.TraceReportTree->topLevelItem(i);
    out << "row\t" << row->text(HopColumn) << '\t' << row->text(AddressColumn) << '\t'
        << row->text(AvgLatencyColumn) << '\t' << row->text(MaxLatencyColumn) << '\n';
  }
  for (LatencyGraphView *view : {f.LatGraphView, f.SmallLatencyGraphView}) {
    out << "graph\t" << view->objectName() << '\t' << view->GraphStyleValue() << '\t'
        << view->MeasuredRowCount() << '\t' << view->MaxValue() << '\n';
  }

  // The Charts tab in each style; the graph's own pixels are counted, the window is kept.
  f.ReportTabs->setCurrentIndex(2);
  const struct {
    QRadioButton *button;
    bool mirrored;
    const char *name;
  } styles[] = {{f.StairsRadioButton, false, "stairs"},
                {f.BarsRadioButton, false, "bars"},
                {f.BarsRadioButton, true, "bars_mirrored"},
                {f.CandlesRadioButton, false, "candles"}};
  const QColor primary = frame->PrimaryGraphColor();
  for (const auto &s : styles) {
    s.button->setChecked(true);
    f.MirroredCheckBox->setChecked(s.mirrored);
    QTest::qWait(50);
    const QImage graph = f.LatGraphView->grab().toImage();
    out << "colours\t" << s.name << '\t' << Count(graph, kNavy) << '\t' << Count(graph, kYellow)
        << '\t' << Count(graph, kRed) << '\t' << Count(graph, primary) << '\n';
    const QString path = shots + QStringLiteral("/window_charts_%1.png").arg(s.name);
    if (w.grab().save(path)) out << "screenshot\t" << path << '\n';
  }
  for (const auto &[tab, name] : {std::pair{0, "report"}, std::pair{5, "stats"}}) {
    f.ReportTabs->setCurrentIndex(tab);
    QTest::qWait(50);
    const QString path = shots + QStringLiteral("/window_%1.png").arg(name);
    if (w.grab().save(path)) out << "screenshot\t" << path << '\n';
  }
  out.flush();
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The test side.

struct ChildLines {
  Lab::Outcome outcome;
  QMap<QString, QList<QStringList>> lines;
  QList<QStringList> all(const char *key) const { return lines.value(QLatin1String(key)); }
  QString value(const char *key, int field = 0) const { return all(key).value(0).value(field); }
  QString describe() const {
    return QStringLiteral("exit code %1%2\n--- child stdout\n%3--- child stderr\n%4")
        .arg(outcome.exitCode)
        .arg(outcome.finished ? QString() : QStringLiteral(", killed at the time limit"))
        .arg(outcome.out, outcome.err.right(3000));
  }
};

#define CHILD_VERIFY(condition, run) QVERIFY2(condition, qPrintable((run).describe()))

double Moment(const QString &text) {
  return TraceTimeMoment(text).value_or(-1);
}

}  // namespace

class TestWindowChartsLab : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QString why;
    if (!Lab::available(&why)) QFAIL(qPrintable(why));
  }

  void statsAndGraphsOfAContinuousTrace() {
    ChainLab chain(QStringLiteral("wchart"), 4);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QVERIFY2(chain.apply(QStringLiteral("silent:2+delay:1:30+delay:3:30+delay:4:40")),
             qPrintable(chain.lab().lastError()));
    const QString shots = QStringLiteral(CORVANE_ARTIFACT_DIR);
    QVERIFY(QDir().mkpath(shots));
    ChildLines run;
    run.outcome =
        chain.lab().execOutcome(chain.tracer(),
                                {QCoreApplication::applicationFilePath(),
                                 QStringLiteral("--lab-child"), chain.targetAddress(), shots},
                                90000);
    for (const QString &text : run.outcome.out.split(u'\n', Qt::SkipEmptyParts)) {
      QStringList fields = text.split(u'\t');
      const QString key = fields.takeFirst();
      run.lines[key] << fields;
    }
    CHILD_VERIFY(run.outcome.finished && !run.outcome.crashed && run.outcome.exitCode == 0, run);
    CHILD_VERIFY(!run.lines.contains("timeout"), run);

    // The road: hop 1, the silent r2, then about 30, 60 and 100 ms.
    const QList<QStringList> rows = run.all("row");
    CHILD_VERIFY(rows.size() == 5, run);
    const QString target = chain.targetAddress();
    CHILD_VERIFY(rows[1][1].isEmpty() && rows[4][1] == target, run);
    CHILD_VERIFY(rows[2][2].toDouble() >= 29 && rows[3][2].toDouble() >= 59, run);
    const double targetMs = rows[4][2].toDouble();
    CHILD_VERIFY(targetMs >= 99 && targetMs < 400, run);

    // A Vital row per pass, newest first; the pass cut short by Stop adds one at most.
    const QList<QStringList> vital = run.all("vital");
    CHILD_VERIFY(vital.size() == kPasses, run);
    const int after = run.value("after", 0).toInt();
    CHILD_VERIFY(after >= kPasses && after <= kPasses + 1, run);
    CHILD_VERIFY(run.value("after", 1) == "1" && run.value("after", 2) == "0", run);
    double sum = 0;
    int answered = 0;
    for (int i = 0; i < vital.size(); ++i) {
      const QStringList &v = vital[i];
      CHILD_VERIFY(v[0].startsWith("198.18.0.1 (") && v[0].endsWith(")"), run);
      CHILD_VERIFY(v[1] == target && v[2] == "ICMP", run);
      CHILD_VERIFY(v[5].endsWith(" UTC") && Moment(v[5]) > 0 && Moment(v[6]) >= Moment(v[5]), run);
      if (i > 0) CHILD_VERIFY(Moment(vital[i - 1][6]) >= Moment(v[6]), run);
      CHILD_VERIFY(v[3] == "5" && v[7] == "1", run);
      CHILD_VERIFY(v[4].toDouble() >= 99, run);
      sum += v[4].toDouble();
      ++answered;
    }
    CHILD_VERIFY(answered == kPasses, run);

    // One Session row for the trace: from the first start to the last finish, the mean of the
    // passes' latencies.
    const QList<QStringList> session = run.all("session");
    CHILD_VERIFY(session.size() == 1, run);
    const QStringList &s = session[0];
    CHILD_VERIFY(s[1] == target && s[2] == "ICMP", run);
    CHILD_VERIFY(s[5] == vital.back()[5] && s[6] == vital.front()[6], run);
    CHILD_VERIFY(std::abs(s[4].toDouble() - sum / answered) < 0.01, run);
    CHILD_VERIFY(s[7] == vital.front()[7], run);
    CHILD_VERIFY(run.value("title") == "Corvane ICMP trace from 198.18.0.1 to " + target, run);
    CHILD_VERIFY(run.value("times") == QStringLiteral("Began: %1 Ended: %2").arg(s[5], s[6]), run);

    // Both graphs drew the tree's five rows, the small one in stairs.
    const QList<QStringList> graphs = run.all("graph");
    CHILD_VERIFY(graphs.size() == 2, run);
    for (const QStringList &g : graphs) {
      CHILD_VERIFY(g[2] == "5" && g[3].toDouble() >= 99, run);
    }
    CHILD_VERIFY(graphs[1][0] == "SmallLatencyGraphView" && graphs[1][1] == "0", run);

    // The colours of each style: the stairs' navy line; bars in all three zones; candles neither
    // (the lab's constant delays make them thin: min and max lie within a pixel).
    QMap<QString, QList<int>> colours;
    for (const QStringList &c : run.all("colours")) {
      colours.insert(c[0], {c[1].toInt(), c[2].toInt(), c[3].toInt(), c[4].toInt()});
      qInfo().noquote() << "colours" << c.join(u' ');
    }
    CHILD_VERIFY(colours.value("stairs").value(0) > 50, run);
    for (const char *bars : {"bars", "bars_mirrored"}) {
      const QList<int> c = colours.value(bars);
      CHILD_VERIFY(c.value(0) == 0 && c.value(1) > 100 && c.value(2) > 100 && c.value(3) > 100,
                   run);
    }
    const QList<int> candles = colours.value("candles");
    CHILD_VERIFY(candles.size() == 4 && candles[0] == 0 && candles[1] == 0 && candles[2] == 0, run);
    CHILD_VERIFY(run.all("screenshot").size() == 6, run);
    for (const QStringList &shot : run.all("screenshot")) {
      const QImage image(shot[0]);
      CHILD_VERIFY(image.size() == QSize(1100, 700), run);
    }
  }
};

WINDOW_TEST_MAIN(TestWindowChartsLab, "--lab-child", RunChild)

#include "tst_window_charts_lab.moc"
