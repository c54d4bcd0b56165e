// The report and the session statistics as CSV: the lines of hand-made report trees byte for
// byte (silent runs at the end and in the middle, moved and hidden columns, child rows, no
// rows), a rebuilt tree's silent runs, the statistics table in its shown order, and hostile host
// and network names read back field for field.
#include <QApplication>
#include <QHeaderView>
#include <QTreeWidget>
#include <QtTest>

#include "app/application_setup.h"
#include "csv_reader.h"
#include "report/control/report_tabs_frame.h"
#include "report/output/export_csv.h"
#include "report/tree/report_tree_rows.h"
#include "services/crv_rep_model.h"
#include "tests/report/probe_spec.h"
#include "tests/settings_sandbox.h"

namespace {

// The header line ReportCsv writes before any row: eleven names in the default column order,
// closed by a line break; the expected outputs below are built by appending HopLine and Silent
// strings to it.
const QString kReportHeader = QStringLiteral(
    "Hop,IP Address,Hostname,ASN,Network Name,% Loss,Min Latency,Latency,Avg Latency,"
    "Max Latency,Std Dev\n");
// The trailing comma is an empty ninth column name, so each statistics record has nine fields, the
// last one empty, as hostileStatistics checks.
const QString kStatsHeader = QStringLiteral(
    "Source,Target,Protocol,Distance,Avg Latency,Trace Began,Trace Ended,Filters,\n");

// A report tree written as text, rows separated by ";":
//   "TTL host"      a replying hop at 198.18.<TTL>.1 named host (cells below)
//   "TTL-LAST"      a silent run from TTL to LAST
//   "+host"         a responder row under the hop before it
void Build(QTreeWidget *tree, const QString &rows) {
  // The last hop row made. A "+" row goes under it, and a silent run does not reset it, so in "1
  // a;2-3;+x" the responder x ends up under hop 1.
  QTreeWidgetItem *hop = nullptr;
  // Empty parts are skipped, so an empty spec builds an empty tree, which is the header-only case.
  for (const QString &spec : rows.split(u';', Qt::SkipEmptyParts)) {
    // Tested before the '-' check, so a responder name containing a dash still becomes a child
    // row.
    if (spec.startsWith(u'+')) {
      auto *child = new ReportTreeRowItem(hop, ResponderRowKind, 0);
      child->setText(AddressColumn, QStringLiteral("198.18.99.1"));
      child->setText(HostNameColumn, spec.mid(1));
      continue;
    }
    // Any '-' marks a run, so a hop's host name in a spec must not contain one; "1 my-gw" would be
    // read as a run.
    if (spec.contains(u'-')) {
      auto *run = new ReportTreeRowItem(tree, SilentRunRowKind, 0);
      // The first TTL becomes the row text and the last TTL goes in LastTtlRole; "5-7" gives text
      // "5" and role 7, which is exported as "TTLs 5 through 7".
      run->setText(HopColumn, spec.section(u'-', 0, 0));
      run->setData(HopColumn, LastTtlRole, spec.section(u'-', 1).toInt());
      continue;
    }
    // section(u' ', 1) takes everything after the first blank, so a host name may contain blanks.
    const QString ttl = spec.section(u' ', 0, 0);
    hop = new ReportTreeRowItem(tree, HopRowKind, 0);
    // One cell per column in default order. The empty eighth cell is the Latency column, which
    // gives the ",," that HopLine also writes.
    const QStringList cells{ttl,
                            "198.18." + ttl + ".1",
                            spec.section(u' ', 1),
                            "AS64500",
                            "Lab",
                            "0",
                            "1.5",
                            "",
                            "2",
                            "3.25",
                            "0.5"};
    for (int c = 0; c < cells.size(); ++c) hop->setText(c, cells[c]);
  }
}

QString HopLine(const QString &ttl, const QString &host) {
  return ttl + ",198.18." + ttl + ".1," + host + ",AS64500,Lab,0,1.5,,2,3.25,0.5\n";
}

// The message as the first field, followed by ten empty ones, keeps a silent run at eleven fields
// like a hop line.
QString Silent(const QString &message) {
  return message + QStringLiteral(",,,,,,,,,,\n");
}

}  // namespace

// Calls the CSV writers directly on the trees of a ReportTabsFrame, with no save dialog or file.
class TestExportCsv : public QObject {
  Q_OBJECT

 private slots:
  // QtTest calls this before every test function and every data row.
  void init() { ClearStore(); }

  void reportLines_data() {
    QTest::addColumn<QString>("rows");
    QTest::addColumn<int>("moveHostNameTo");  // visual position, -1: not moved
    QTest::addColumn<int>("hidden");          // a hidden column, -1: none
    QTest::addColumn<QString>("csv");

    QTest::newRow("no rows: the header only") << "" << -1 << -1 << kReportHeader;
    // The run's last TTL, 30, does not appear in the text: a run at the end is reported as "after"
    // its first TTL, with the advice appended.
    QTest::newRow("silent run at the end")
        << "1 gw;2 core;3-30" << -1 << -1
        << kReportHeader + HopLine("1", "gw") + HopLine("2", "core") +
               Silent("No reply packets received after TTL 3.  You may try changing settings");
    QTest::newRow("single silent TTL at the end: still after")
        << "4 gw;5-5" << -1 << -1
        << kReportHeader + HopLine("4", "gw") +
               Silent("No reply packets received after TTL 5.  You may try changing settings");
    // The same one-TTL run, now followed by a hop, reads "from TTL 5" instead of "after".
    QTest::newRow("single silent TTL in the middle")
        << "4 a;5-5;6 b" << -1 << -1
        << kReportHeader + HopLine("4", "a") + Silent("No reply packets received from TTL 5") +
               HopLine("6", "b");
    QTest::newRow("silent TTLs in the middle")
        << "4 a;5-7;8 b;9-9;10 c" << -1 << -1
        << kReportHeader + HopLine("4", "a") +
               Silent("No reply packets received from TTLs 5 through 7") + HopLine("8", "b") +
               Silent("No reply packets received from TTL 9") + HopLine("10", "c");
    // Rows under a hop are left out, so only the two hop lines follow the header.
    QTest::newRow("responder rows are not written")
        << "1 gw;+first;+second;2 far" << -1 << -1
        << kReportHeader + HopLine("1", "gw") + HopLine("2", "far");
    QTest::newRow("hidden column still written")
        << "1 gw" << -1 << int(AsnColumn) << kReportHeader + HopLine("1", "gw");
    // Moving a section reorders both the header names and each hop's fields. The silent line is
    // unchanged, because its message is the first field and the rest are empty.
    QTest::newRow("host name moved to the front")
        << "1 gw;2-3" << 0 << -1
        << QStringLiteral(
               "Hostname,Hop,IP Address,ASN,Network Name,% Loss,Min Latency,Latency,Avg Latency,"
               "Max Latency,Std Dev\n"
               "gw,1,198.18.1.1,AS64500,Lab,0,1.5,,2,3.25,0.5\n") +
               Silent("No reply packets received after TTL 2.  You may try changing settings");
    QTest::newRow("host name moved to the end")
        << "7 gw" << 10 << -1
        << QStringLiteral(
               "Hop,IP Address,ASN,Network Name,% Loss,Min Latency,Latency,Avg Latency,"
               "Max Latency,Std Dev,Hostname\n"
               "7,198.18.7.1,AS64500,Lab,0,1.5,,2,3.25,0.5,gw\n");
    // Dragged behind the blank filler, the host name is still written and the filler is not.
    QTest::newRow("host name dragged behind the filler")
        << "7 gw" << int(FillerColumn) << -1
        << QStringLiteral(
               "Hop,IP Address,ASN,Network Name,% Loss,Min Latency,Latency,Avg Latency,"
               "Max Latency,Std Dev,Hostname\n"
               "7,198.18.7.1,AS64500,Lab,0,1.5,,2,3.25,0.5,gw\n");
  }
  // moveSection takes the host name column's current visual index, since a logical column can sit
  // at a different visual position.
  void reportLines() {
    QFETCH(QString, rows);
    QFETCH(int, moveHostNameTo);
    QFETCH(int, hidden);
    QFETCH(QString, csv);
    ReportTabsFrame frame;
    QTreeWidget *tree = frame.form.TraceReportTree;
    Build(tree, rows);
    if (moveHostNameTo >= 0)
      tree->header()->moveSection(tree->header()->visualIndex(HostNameColumn), moveHostNameTo);
    if (hidden >= 0) tree->setColumnHidden(hidden, true);
    QCOMPARE(ReportCsv(tree), csv);
  }

  // The rows of a real rebuild: the silent runs carry their last TTL as the export reads it.
  void rebuiltTreeSilentRuns() {
    ReportTabsFrame frame;
    QTreeWidget *tree = frame.form.TraceReportTree;
    CRVRepModel model(nullptr, nullptr);
    model.targetIp = QStringLiteral("198.18.9.2");
    // Each "N=addr@x" replies and each "N=-" is silent. TTL 2 lies between replies, TTLs 4 to 6
    // form a run, and 8 to 10 have no reply after them, which gives the three messages checked
    // below.
    AddProbes(model, QStringLiteral("1=198.18.1.1@1 2=- 3=198.18.3.1@3 4=- 5=- 6=- "
                                    "7=198.18.7.1@7 8=- 9=- 10=-"));
    model.FillReportTree(tree, frame.delegate, false);
    // The CSV ends with a line break, so splitting yields an empty final element.
    const QStringList lines = ReportCsv(tree).split(u'\n');
    QCOMPARE(lines.first() + u'\n', kReportHeader);
    QCOMPARE(lines.last(), QString());  // the last line ends with a line break too
    QStringList silent;
    for (const QString &line : lines)
      if (line.startsWith(QLatin1String("No reply"))) silent << line;
    QCOMPARE(silent, (QStringList{
                         "No reply packets received from TTL 2,,,,,,,,,,",
                         "No reply packets received from TTLs 4 through 6,,,,,,,,,,",
                         "No reply packets received after TTL 8.  You may try changing "
                         "settings,,,,,,,,,,",
                     }));
    // A hop line is its cells in order; the latency bar gives an empty field.
    const QTreeWidgetItem *first = tree->topLevelItem(0);
    // The eleven cells contain no commas or quotes, so joining them plainly must equal the
    // exported line.
    QStringList cells;
    for (int c = 0; c < 11; ++c) cells << first->text(c);
    QCOMPARE(lines[1], cells.join(u','));
    QVERIFY(lines[1].contains(QLatin1String(",,")));
  }

  // Commas, quotes and line breaks in names: each record keeps eleven fields, each field its
  // text; a field without them stays bare.
  void hostileReportNames_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("network");
    QTest::newRow("comma") << "gw,evil.lab"
                           << "Lab, Inc.";
    QTest::newRow("quotes") << "\"quoted\".lab"
                            << "Net \"Best\" Ltd";
    QTest::newRow("line feed") << "two\nlines"
                               << "x";
    QTest::newRow("carriage return") << "cr\r.lab"
                                     << "a\r\nb";
    QTest::newRow("everything") << "\",\n\""
                                << ",,,";
    QTest::newRow("lone quote") << "\""
                                << "a\"b";
  }
  // The spec builds hop 1, hop 2, the run 3-4 and hop 5. topLevelItem(1) is hop 2, which is
  // records[2] once the header is counted.
  void hostileReportNames() {
    QFETCH(QString, host);
    QFETCH(QString, network);
    ReportTabsFrame frame;
    QTreeWidget *tree = frame.form.TraceReportTree;
    Build(tree, QStringLiteral("1 plain;2 x;3-4;5 y"));
    tree->topLevelItem(1)->setText(HostNameColumn, host);
    tree->topLevelItem(1)->setText(NetworkNameColumn, network);
    const QString csv = ReportCsv(tree);
    // The untouched first hop must still appear unquoted, exactly as HopLine writes it.
    QVERIFY(csv.contains(HopLine("1", "plain")));
    bool ok = false;
    const QList<QStringList> records = ReadCsv(csv, &ok);
    QVERIFY(ok);
    // The header plus four rows. Quoted line breaks inside a field must not split a record.
    QCOMPARE(records.size(), 5);
    for (const QStringList &r : records) QCOMPARE(r.size(), 11);
    QCOMPARE(records[2][HostNameColumn], host);
    QCOMPARE(records[2][NetworkNameColumn], network);
    QCOMPARE(records[2][AddressColumn], QStringLiteral("198.18.2.1"));
    QCOMPARE(records[2][StdDevColumn], QStringLiteral("0.5"));
    QCOMPARE(records[3][0], QStringLiteral("No reply packets received from TTLs 3 through 4"));
    QCOMPARE(records[4][HostNameColumn], QStringLiteral("y"));
  }

  // Only a comma, a quote, a line feed or a carriage return causes quoting. Blanks, semicolons and
  // apostrophes stay bare.
  void csvField_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "198.18.1.1"
                           << "198.18.1.1";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks and dots kept") << "after TTL 8.  You"
                                          << "after TTL 8.  You";
    QTest::newRow("percent, semicolon, apostrophe") << "% a;b'c"
                                                    << "% a;b'c";
    QTest::newRow("comma") << "a,b"
                           << "\"a,b\"";
    // The quote is doubled and the whole field is wrapped: a"b becomes "a""b".
    QTest::newRow("quote doubled") << "a\"b"
                                   << "\"a\"\"b\"";
    QTest::newRow("line feed") << "a\nb"
                               << "\"a\nb\"";
    QTest::newRow("carriage return") << "a\rb"
                                     << "\"a\rb\"";
    QTest::newRow("leading blank kept bare") << " a"
                                             << " a";
  }
  void csvField() {
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(CsvField(text), field);
  }

  // The "Session Statistics" table in the order shown, every column in visual order; the
  // "Vital Statistics" table is not read.
  void statistics_data() {
    QTest::addColumn<int>("sortColumn");  // -1: the table's own order (Trace Ended, newest first)
    QTest::addColumn<bool>("moveTargetFirst");
    QTest::addColumn<QString>("csv");
    const QString a = QStringLiteral(
        "198.18.0.1 (veth0),a.lab,ICMP,3,12.35,01-Mar-24 10:00:00 UTC,01-Mar-24 10:00:05 UTC,0,\n");
    const QString b = QStringLiteral(
        "198.18.0.1:33000 (veth0),b.lab:80,TCP,9,,01-Mar-24 11:00:00 UTC,01-Mar-24 11:00:09 "
        "UTC,2,\n");
    // b ended at 11:00:09, after a's 10:00:05, so b comes first even though it is added second.
    QTest::newRow("newest first") << -1 << false << kStatsHeader + b + a;
    // Ascending by target, "a.lab" sorts before "b.lab:80".
    QTest::newRow("sorted by target") << 1 << false << kStatsHeader + a + b;
    // Swapping the first two visual sections puts Target before Source in the header and in every
    // row.
    QTest::newRow("target moved to the front")
        << -1 << true
        << QStringLiteral(
               "Target,Source,Protocol,Distance,Avg Latency,Trace Began,Trace Ended,Filters,\n"
               "b.lab:80,198.18.0.1:33000 (veth0),TCP,9,,01-Mar-24 11:00:00 UTC,01-Mar-24 "
               "11:00:09 UTC,2,\n"
               "a.lab,198.18.0.1 (veth0),ICMP,3,12.35,01-Mar-24 10:00:00 UTC,01-Mar-24 10:00:05 "
               "UTC,0,\n");
  }
  void statistics() {
    QFETCH(int, sortColumn);
    QFETCH(bool, moveTargetFirst);
    QFETCH(QString, csv);
    ReportTabsFrame frame;
    QTreeWidget *table = frame.form.StatTreeWidget;
    // An empty table still gives the header line.
    QCOMPARE(StatisticsCsv(table), kStatsHeader);
    table->addTopLevelItem(new QTreeWidgetItem(QStringList{"198.18.0.1 (veth0)", "a.lab", "ICMP",
                                                           "3", "12.35", "01-Mar-24 10:00:00 UTC",
                                                           "01-Mar-24 10:00:05 UTC", "0", ""}));
    table->addTopLevelItem(new QTreeWidgetItem(QStringList{"198.18.0.1:33000 (veth0)", "b.lab:80",
                                                           "TCP", "9", "", "01-Mar-24 11:00:00 UTC",
                                                           "01-Mar-24 11:00:09 UTC", "2", ""}));
    // A row in the other table, which would appear in the output if StatisticsCsv read that table.
    frame.form.SessionStatTreeWidget->addTopLevelItem(
        new QTreeWidgetItem(QStringList{"vital", "row"}));
    if (sortColumn >= 0) table->sortByColumn(sortColumn, Qt::AscendingOrder);
    if (moveTargetFirst) table->header()->moveSection(1, 0);
    QCOMPARE(StatisticsCsv(table), csv);
  }

  // A local host name with a comma, from a real pass summary, stays in its field.
  void hostileStatistics() {
    ReportTabsFrame frame;
    TraceSummary s;
    s.protocol = 2;
    s.targetIp = QStringLiteral("198.18.9.2");
    s.target = QStringLiteral("far \"end\",lab");
    s.sourceIp = QStringLiteral("198.18.0.1");
    s.localHostName = QStringLiteral("evil,\nhost");
    s.deviceName = QStringLiteral("veth0");
    s.began = s.ended = QStringLiteral("01-Mar-24 10:00:00 UTC");
    frame.UpdateStatistics(s);
    bool ok = false;
    const QList<QStringList> records = ReadCsv(StatisticsCsv(frame.form.StatTreeWidget), &ok);
    QVERIFY(ok);
    // The header and the one pass. The quoted line break keeps the pass in a single record.
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[1].size(), 9);
    QCOMPARE(records[1][0], QStringLiteral("198.18.0.1 (veth0: evil,\nhost)"));
    QCOMPARE(records[1][1], QStringLiteral("far \"end\",lab"));
    QCOMPARE(records[1][8], QString());
  }
};

// settings is declared first, so it is destroyed after test and app, which are destroyed in
// reverse order of construction.
int main(int argc, char *argv[]) {
  SettingsSandbox settings;
  QApplication app(argc, argv);
  SetUpApplication();
  TestExportCsv test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_export_csv.moc"
