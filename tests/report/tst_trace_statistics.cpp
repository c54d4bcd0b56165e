// The Stats tab: the summary of a pass and the report tree rebuilt from a synthetic model give
// the title and times lines, one "Vital Statistics" row per pass and one "Session Statistics"
// row per trace, with the log lines of the step; the tables sort by the moments of their times.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "app/application_setup.h"
#include "common/log_writer.h"
#include "probe_spec.h"
#include "report/control/report_tabs_frame.h"
#include "report/control/trace_statistics.h"
#include "services/crv_rep_model.h"
#include "tests/settings_sandbox.h"

namespace {

const QString kTarget = QStringLiteral("198.18.9.2");

// A pass's probes, space-separated: "TTL=-" unanswered, "TTL=IP@MS" a reply, "TTL=IP@MS!KIND" a
// reply with an anomaly. The tree is rebuilt as the window does after a pass.
void FillTree(ReportTabsFrame &frame, const QString &probes, const QString &targetIp = kTarget) {
  CRVRepModel model(nullptr, nullptr);
  model.targetIp = targetIp;
  AddProbes(model, probes);
  model.FillReportTree(frame.form.TraceReportTree, frame.delegate, false);
}

TraceSummary Summary(int protocol, const QString &began, const QString &ended,
                     const QString &localHost = QString()) {
  TraceSummary s;
  s.protocol = protocol;
  s.targetIp = kTarget;
  s.target = QStringLiteral("far-end.lab");
  s.targetPort = 80;
  s.sourceIp = QStringLiteral("198.18.0.1");
  s.sourcePort = 33000;
  s.localHostName = localHost;
  s.deviceName = QStringLiteral("veth0");
  s.began = began;
  s.ended = ended;
  return s;
}

QStringList Cells(const QTreeWidgetItem *row) {
  QStringList cells;
  for (int c = 0; c < 9; ++c) cells << row->text(c);
  return cells;
}

// Column `column` of every row, top to bottom.
QStringList Column(const QTreeWidget *table, int column) {
  QStringList out;
  for (int i = 0; i < table->topLevelItemCount(); ++i) out << table->topLevelItem(i)->text(column);
  return out;
}

// The texts of the daily log's lines (after the time stamp), oldest first.
QStringList LogTexts() {
  QStringList texts;
  const QDir dir(QDir::currentPath());
  for (const QString &name :
       dir.entryList({QStringLiteral("corvn*.log")}, QDir::Files, QDir::Name)) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray &line : file.readAll().split('\n'))
      if (!line.isEmpty()) texts << QString::fromUtf8(line.mid(line.indexOf('\t') + 1));
  }
  return texts;
}

void ClearLogs() {
  const QDir dir(QDir::currentPath());
  for (const QString &name : dir.entryList({QStringLiteral("corvn*.log")}, QDir::Files))
    QFile::remove(dir.filePath(name));
}

const QString kBegan = QStringLiteral("15-Dec-07 21:10:05 UTC");
const QString kEnded = QStringLiteral("15-Dec-07 21:10:09 UTC");

}  // namespace

class TestTraceStatistics : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    ClearStore();
    ClearLogs();
    SetLogLevel(5);
  }
  void cleanup() { SetLogLevel(0); }

  // One pass into a fresh frame: the Vital row, the new Session row, the two lines and the log.
  void onePass_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("localHost");
    QTest::addColumn<QString>("probes");
    QTest::addColumn<QString>("ended");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("vital");  // the nine cells
    QTest::addColumn<QString>("times");
    QTest::addColumn<QString>("counts");  // "avgcnt anomcnt" of the log line

    const QString road = QStringLiteral("1=198.18.1.1@1.5 2=198.18.2.1@2.25 3=198.18.9.2@12.35");
    const QString src = QStringLiteral("198.18.0.1:33000 (veth0)");
    const QString times = QStringLiteral("Began: %1 Ended: %2").arg(kBegan, kEnded);
    QTest::newRow("icmp: no ports")
        << 2 << "" << road << kEnded << "Corvane ICMP trace from 198.18.0.1 to far-end.lab"
        << QStringList{"198.18.0.1 (veth0)",
                       "far-end.lab",
                       "ICMP",
                       "3",
                       "12.35",
                       kBegan,
                       kEnded,
                       "0",
                       ""}
        << times << "3 0";
    QTest::newRow("icmp with the traceroute option")
        << 3 << "tracer.lab" << road << kEnded
        << "Corvane ICMP trace from 198.18.0.1 to far-end.lab"
        << QStringList{"198.18.0.1 (veth0: tracer.lab)",
                       "far-end.lab",
                       "ICMP",
                       "3",
                       "12.35",
                       kBegan,
                       kEnded,
                       "0",
                       ""}
        << times << "3 0";
    QTest::newRow("tcp: ports, local host name")
        << 0 << "tracer.lab" << road << kEnded
        << "Corvane TCP trace from 198.18.0.1:33000 to far-end.lab:80"
        << QStringList{"198.18.0.1:33000 (veth0: tracer.lab)",
                       "far-end.lab:80",
                       "TCP",
                       "3",
                       "12.35",
                       kBegan,
                       kEnded,
                       "0",
                       ""}
        << times << "3 0";
    QTest::newRow("udp") << 1 << "" << road << kEnded
                         << "Corvane UDP trace from 198.18.0.1:33000 to far-end.lab:80"
                         << QStringList{src,    "far-end.lab:80", "UDP", "3", "12.35",
                                        kBegan, kEnded,           "0",   ""}
                         << times << "3 0";
    QTest::newRow("tcp, one port per probe")
        << 4 << "" << road << kEnded << "Corvane TCP trace from 198.18.0.1:33000 to far-end.lab:80"
        << QStringList{src, "far-end.lab:80", "TCP", "3", "12.35", kBegan, kEnded, "0", ""} << times
        << "3 0";
    QTest::newRow("unknown protocol code: no name, ports")
        << 9 << "" << road << kEnded << "Corvane  trace from 198.18.0.1:33000 to far-end.lab:80"
        << QStringList{src, "far-end.lab:80", "", "3", "12.35", kBegan, kEnded, "0", ""} << times
        << "3 0";
    QTest::newRow("empty finish time: the start in its place")
        << 2 << "" << road << ""
        << "Corvane ICMP trace from 198.18.0.1 to far-end.lab" << QStringList{"198.18.0.1 (veth0)",
                                                                              "far-end.lab",
                                                                              "ICMP",
                                                                              "3",
                                                                              "12.35",
                                                                              kBegan,
                                                                              kBegan,
                                                                              "0",
                                                                              ""}
        << QStringLiteral("Began: %1 Ended: %1").arg(kBegan) << "3 0";
    QTest::newRow("empty tree") << 2 << ""
                                << "" << kEnded
                                << "Corvane ICMP trace from 198.18.0.1 to far-end.lab"
                                << QStringList{"198.18.0.1 (veth0)",
                                               "far-end.lab",
                                               "ICMP",
                                               "0",
                                               "",
                                               kBegan,
                                               kEnded,
                                               "0",
                                               ""}
                                << times << "0 0";
    // The tree runs on past the hops it knows; the last silent run counts once.
    QTest::newRow("target did not answer")
        << 2 << ""
        << "1=198.18.1.1@1.5 2=198.18.2.1@2.5 3=- 4=- 5=-" << kEnded
        << "Corvane ICMP trace from 198.18.0.1 to far-end.lab" << QStringList{"198.18.0.1 (veth0)",
                                                                              "far-end.lab",
                                                                              "ICMP",
                                                                              "3",
                                                                              "",
                                                                              kBegan,
                                                                              kEnded,
                                                                              "1",
                                                                              ""}
        << times << "2 1";
    QTest::newRow("silent TTLs 5 to 7 count once")
        << 2 << ""
        << "1=198.18.1.1@1 2=198.18.2.1@2 3=198.18.3.1@3 4=198.18.4.1@4 5=- 6=- 7=- "
           "8=198.18.9.2@20.5"
        << kEnded << "Corvane ICMP trace from 198.18.0.1 to far-end.lab"
        << QStringList{"198.18.0.1 (veth0)",
                       "far-end.lab",
                       "ICMP",
                       "8",
                       "20.5",
                       kBegan,
                       kEnded,
                       "1",
                       ""}
        << times << "5 1";
    QTest::newRow("silent TTLs 5 to 7 before a lost target")
        << 2 << ""
        << "1=198.18.1.1@1 2=198.18.2.1@2 3=198.18.3.1@3 4=198.18.4.1@4 5=- 6=- 7=-" << kEnded
        << "Corvane ICMP trace from 198.18.0.1 to far-end.lab" << QStringList{"198.18.0.1 (veth0)",
                                                                              "far-end.lab",
                                                                              "ICMP",
                                                                              "5",
                                                                              "",
                                                                              kBegan,
                                                                              kEnded,
                                                                              "1",
                                                                              ""}
        << times << "4 1";
    // A gateway flagged as a firewall is a filter; its row still answers.
    QTest::newRow("flagged gateway")
        << 2 << ""
        << "1=198.18.1.1@1 2=198.18.2.1@2!1 3=198.18.9.2@3.125" << kEnded
        << "Corvane ICMP trace from 198.18.0.1 to far-end.lab" << QStringList{"198.18.0.1 (veth0)",
                                                                              "far-end.lab",
                                                                              "ICMP",
                                                                              "3",
                                                                              "3.13",
                                                                              kBegan,
                                                                              kEnded,
                                                                              "1",
                                                                              ""}
        << times << "3 1";
  }
  void onePass() {
    QFETCH(int, protocol);
    QFETCH(QString, localHost);
    QFETCH(QString, probes);
    QFETCH(QString, ended);
    QFETCH(QString, title);
    QFETCH(QStringList, vital);
    QFETCH(QString, times);
    QFETCH(QString, counts);
    ReportTabsFrame frame;
    FillTree(frame, probes);
    frame.UpdateStatistics(Summary(protocol, kBegan, ended, localHost));

    QCOMPARE(frame.reportTitle, title);
    QCOMPARE(frame.reportTimes, times);
    QCOMPARE(frame.form.SessionStatTreeWidget->topLevelItemCount(), 1);
    QCOMPARE(Cells(frame.form.SessionStatTreeWidget->topLevelItem(0)), vital);
    // The first pass of a trace: a Session row with the same cells.
    QCOMPARE(frame.form.StatTreeWidget->topLevelItemCount(), 1);
    QVERIFY(frame.sessionRow);
    QCOMPARE(frame.form.StatTreeWidget->topLevelItem(0), frame.sessionRow);
    QCOMPARE(Cells(frame.sessionRow), vital);
    const QStringList c = counts.split(u' ');
    QCOMPARE(
        LogTexts(),
        (QStringList{"Prepare images header",
                     QStringLiteral("UpdateStatistics: avgcnt=%1, anomcnt=%2").arg(c[0], c[1])}));
  }

  // Nothing is logged above the log level.
  void quietBelowLevel5() {
    SetLogLevel(4);
    ReportTabsFrame frame;
    frame.UpdateStatistics(Summary(2, kBegan, kEnded));
    QVERIFY(LogTexts().isEmpty());
  }

  // Three passes of one trace, then a second trace: a Vital row per pass, one Session row per
  // trace with the smallest distance, the mean latency of the passes in which the target
  // answered, the first start, the last finish and the last pass's filters.
  void passesOfTraces() {
    ReportTabsFrame frame;
    QTreeWidget *vital = frame.form.SessionStatTreeWidget;
    QTreeWidget *session = frame.form.StatTreeWidget;
    struct Pass {
      QString probes, began, ended;
      QStringList sessionCells;  // distance, latency, began, ended, filters
      QString times;
    };
    const QString t1 = QStringLiteral("01-Mar-24 10:00:00 UTC");
    const QString t2 = QStringLiteral("01-Mar-24 10:00:05 UTC");
    const QString t3 = QStringLiteral("01-Mar-24 10:00:10 UTC");
    const QString t4 = QStringLiteral("01-Mar-24 10:00:15 UTC");
    const QString t5 = QStringLiteral("01-Mar-24 10:00:20 UTC");
    const QList<Pass> passes{
        // Distance 4 with one silent TTL; the target at 10.25 ms.
        {"1=198.18.1.1@1 2=- 3=198.18.3.1@3 4=198.18.9.2@10.25",
         t1,
         t2,
         {"4", "10.25", t1, t2, "1"},
         QStringLiteral("Began: %1 Ended: %2").arg(t1, t2)},
        // The target did not answer: the latency stays, the distance falls to 3 (the silent
        // run's first TTL), which is the one filter.
        {"1=198.18.1.1@1 2=198.18.2.1@2 3=- 4=- 5=-",
         t2,
         t3,
         {"3", "10.25", t1, t3, "1"},
         QStringLiteral("Began: %1 Ended: %2").arg(t1, t3)},
        // Distance 5, no filter, the target at 20.5 ms: the mean of 10.25 and 20.5.
        // No finish time: its start stands in.
        {"1=198.18.1.1@1 2=198.18.2.1@2 3=198.18.3.1@3 4=198.18.4.1@4 5=198.18.9.2@20.5",
         t4,
         "",
         {"3", "15.375", t1, t4, "0"},
         QStringLiteral("Began: %1 Ended: %2").arg(t1, t4)},
    };
    frame.SetTracingState();
    for (int i = 0; i < passes.size(); ++i) {
      const Pass &p = passes[i];
      FillTree(frame, p.probes);
      frame.UpdateStatistics(Summary(2, p.began, p.ended));
      QCOMPARE(vital->topLevelItemCount(), i + 1);
      QCOMPARE(session->topLevelItemCount(), 1);
      QCOMPARE(frame.sessionRow->text(DistanceStatColumn), p.sessionCells[0]);
      QCOMPARE(frame.sessionRow->text(AvgLatencyStatColumn), p.sessionCells[1]);
      QCOMPARE(frame.sessionRow->text(BeganStatColumn), p.sessionCells[2]);
      QCOMPARE(frame.sessionRow->text(EndedStatColumn), p.sessionCells[3]);
      QCOMPARE(frame.sessionRow->text(FiltersStatColumn), p.sessionCells[4]);
      QCOMPARE(frame.reportTimes, p.times);
    }
    // Newest pass first.
    QCOMPARE(Column(vital, DistanceStatColumn), (QStringList{"5", "3", "4"}));
    QCOMPARE(Column(vital, AvgLatencyStatColumn), (QStringList{"20.5", "", "10.25"}));

    // A new trace: the Vital rows go, a second Session row comes and takes the top.
    frame.SetTracingState();
    QCOMPARE(vital->topLevelItemCount(), 0);
    QVERIFY(!frame.sessionRow);
    FillTree(frame, QStringLiteral("1=198.18.1.1@1 2=198.18.9.2@7"));
    frame.UpdateStatistics(Summary(1, t5, t5));
    QCOMPARE(vital->topLevelItemCount(), 1);
    QCOMPARE(session->topLevelItemCount(), 2);
    QCOMPARE(session->topLevelItem(0), frame.sessionRow);
    QCOMPARE(Column(session, DistanceStatColumn), (QStringList{"2", "3"}));
    QCOMPARE(Column(session, AvgLatencyStatColumn), (QStringList{"7", "15.375"}));
    QCOMPARE(frame.reportTitle,
             QStringLiteral("Corvane UDP trace from 198.18.0.1:33000 to far-end.lab:80"));
    QCOMPARE(frame.reportTimes, QStringLiteral("Began: %1 Ended: %1").arg(t5));
  }

  // Latencies keep six significant digits in the general format, never a decimal comma.
  void latencyText_data() {
    QTest::addColumn<double>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 7.0 << "7";
    QTest::newRow("two decimals") << 12.35 << "12.35";
    QTest::newRow("six digits") << 1234.5678 << "1234.57";
    QTest::newRow("large") << 1234567.0 << "1.23457e+06";
  }
  void latencyText() {
    QFETCH(double, ms);
    QFETCH(QString, text);
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(StatisticsLatencyText(ms), text);
    QLocale::setDefault(saved);
  }

  // Time texts as moments: the engine's form in UTC and in local time; anything else is none.
  void timeMoments_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("moment");  // invalid: none
    QTest::newRow("utc") << "15-Dec-07 21:10:05 UTC"
                         << QDateTime(QDate(2007, 12, 15), QTime(21, 10, 5), QTimeZone::utc());
    QTest::newRow("local") << "29-Feb-24 23:59:59"
                           << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59));
    QTest::newRow("leap day of 2000")
        << "29-Feb-00 12:00:00 UTC"
        << QDateTime(QDate(2000, 2, 29), QTime(12, 0), QTimeZone::utc());
    QTest::newRow("year 2099") << "01-Jan-99 00:00:00 UTC"
                               << QDateTime(QDate(2099, 1, 1), QTime(0, 0), QTimeZone::utc());
    QTest::newRow("empty") << "" << QDateTime();
    QTest::newRow("not a time") << "yesterday" << QDateTime();
    QTest::newRow("no such month") << "15-Foo-07 21:10:05 UTC" << QDateTime();
  }
  void timeMoments() {
    QFETCH(QString, text);
    QFETCH(QDateTime, moment);
    const std::optional<double> got = TraceTimeMoment(text);
    QCOMPARE(got.has_value(), moment.isValid());
    if (got) QCOMPARE(qint64(*got), moment.toMSecsSinceEpoch());
  }

  // Rows sort by the moment they ended, newest first, across month and year boundaries where
  // the texts would not; a header click sorts the other way, and by numbers where numbers are.
  void chronologicalSorting_data() {
    QTest::addColumn<QStringList>("ends");      // in the order the passes ended
    QTest::addColumn<QStringList>("expected");  // the Trace Ended column, top to bottom
    QTest::newRow("month boundary")
        << QStringList{"31-Jan-24 23:59:50 UTC", "01-Feb-24 00:00:10 UTC", "01-Feb-24 00:00:30 UTC"}
        << QStringList{"01-Feb-24 00:00:30 UTC", "01-Feb-24 00:00:10 UTC",
                       "31-Jan-24 23:59:50 UTC"};
    QTest::newRow("year boundary")
        << QStringList{"30-Dec-23 12:00:00 UTC", "31-Dec-23 23:59:59 UTC", "01-Jan-24 00:00:01 UTC"}
        << QStringList{"01-Jan-24 00:00:01 UTC", "31-Dec-23 23:59:59 UTC",
                       "30-Dec-23 12:00:00 UTC"};
    QTest::newRow("local times") << QStringList{"28-Feb-23 23:00:00", "01-Mar-23 01:00:00"}
                                 << QStringList{"01-Mar-23 01:00:00", "28-Feb-23 23:00:00"};
  }
  void chronologicalSorting() {
    QFETCH(QStringList, ends);
    QFETCH(QStringList, expected);
    ReportTabsFrame frame;
    QTreeWidget *vital = frame.form.SessionStatTreeWidget;
    QTreeWidget *session = frame.form.StatTreeWidget;
    QCOMPARE(vital->sortColumn(), int(EndedStatColumn));
    QCOMPARE(vital->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    for (const QString &end : ends) {
      FillTree(frame, QStringLiteral("1=198.18.1.1@1"));
      frame.UpdateStatistics(Summary(2, ends.front(), end));
      // Every trace of its own: a Session row per end as well.
      frame.sessionRow = nullptr;
    }
    QCOMPARE(Column(vital, EndedStatColumn), expected);
    QCOMPARE(Column(session, EndedStatColumn), expected);
    // The order holds after the table's own deferred sorting.
    QCoreApplication::processEvents();
    QCOMPARE(Column(vital, EndedStatColumn), expected);

    vital->sortByColumn(EndedStatColumn, Qt::AscendingOrder);
    QStringList ascending = expected;
    std::reverse(ascending.begin(), ascending.end());
    QCOMPARE(Column(vital, EndedStatColumn), ascending);
  }

  // Numbers sort as numbers: distance 10 is above 9, and an empty latency below every value.
  void numericSorting() {
    ReportTabsFrame frame;
    QTreeWidget *vital = frame.form.SessionStatTreeWidget;
    const QStringList roads{
        "1=198.18.1.1@1 2=198.18.2.1@2 3=198.18.3.1@3 4=198.18.4.1@4 5=198.18.5.1@5 "
        "6=198.18.6.1@6 7=198.18.7.1@7 8=198.18.8.1@8 9=198.18.9.2@9.5",
        "1=198.18.1.1@1 2=- 3=- 4=- 5=- 6=- 7=- 8=- 9=- 10=198.18.10.1@10",
        "1=198.18.1.1@1 2=198.18.9.2@100.25"};
    for (const QString &road : roads) {
      FillTree(frame, road);
      frame.UpdateStatistics(Summary(2, kBegan, kEnded));
    }
    vital->sortByColumn(DistanceStatColumn, Qt::DescendingOrder);
    QCOMPARE(Column(vital, DistanceStatColumn), (QStringList{"10", "9", "2"}));
    vital->sortByColumn(AvgLatencyStatColumn, Qt::DescendingOrder);
    QCOMPARE(Column(vital, AvgLatencyStatColumn), (QStringList{"100.25", "9.5", ""}));
    vital->sortByColumn(FiltersStatColumn, Qt::AscendingOrder);
    QCOMPARE(Column(vital, FiltersStatColumn), (QStringList{"0", "0", "1"}));
  }
};

int main(int argc, char *argv[]) {
  SettingsSandbox settings;
  QApplication app(argc, argv);
  SetUpApplication();
  // The daily log goes to the current directory.
  QTemporaryDir logs;
  QDir::setCurrent(logs.path());
  TestTraceStatistics test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_trace_statistics.moc"
