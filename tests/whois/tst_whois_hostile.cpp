// The whois client against servers that misbehave: silence, a reply that
// never ends, replies of several megabytes, binary garbage, bulk replies
// with too few or too many objects, and servers that refuse the connection.
// Every lookup ends in time, without a crash, with what it could parse.
#include <QRegularExpression>
#include <QtTest>

#include "whois_lab.h"
#include "whois_run.h"

using namespace whois_table;

namespace {

// One row per lookup kind: the program, the service it asks, and its
// output when the exchange fails.
struct Kind {
  const char *program;
  WhoisServices::Service service;
  const char *failure;  // the result line's text ("" for bulk: "no reply" alone)
};

const Kind KINDS[] = {
    {"quillnet", WhoisServices::Quillnet, "no reply"},
    {"ris", WhoisServices::Ris, "no reply"},
    {"radb", WhoisServices::Radb, "not found"},
    {"arin-net", WhoisServices::Arin, "not found"},
    {"arin-org", WhoisServices::Arin, "not found"},
    {"ris-bulk", WhoisServices::Ris, ""},
    {"cymru-bulk", WhoisServices::Cymru, ""},
    {"quillnet-bulk", WhoisServices::Quillnet, ""},
    {"quillnet-geo", WhoisServices::Quillnet, ""},
};

QString failureOutput(const Kind &kind, const QString &address) {
  return *kind.failure ? address + "\t" + kind.failure + "\n" : QString("no reply\n");
}

QString noReply(const Kind &kind) {
  return "No reply from " + WhoisServices::hostName(kind.service) + ".";
}

}  // namespace

class TestWhoisHostile : public QObject {
  Q_OBJECT
  std::unique_ptr<WhoisLab> m_lab;

 private slots:
  void initTestCase() {
    QString why;
    m_lab = openWhoisLab("whost", &why);
    QVERIFY2(m_lab, qPrintable(why));
  }

  void cleanupTestCase() { m_lab.reset(); }

  // Servers after which the exchange fails: the time it may take at least
  // and at most, with the limits given. A right ending comes within 1.5 s
  // (plus the program's start: a few seconds on a busy machine); the faults
  // wait out a 20 s limit (the default read timeout, the silent row's
  // deadline) or never end, so "at most" is half of that.
  void failures_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("server");  // fake_whois options
    QTest::addColumn<QStringList>("limits");  // corvane-whois options
    QTest::addColumn<int>("atLeastMs");
    QTest::addColumn<int>("atMostMs");
    const int kAtMostMs = 10000;
    for (int k = 0; k < int(std::size(KINDS)); ++k) {
      const char *p = KINDS[k].program;
      QTest::addRow("%s, silent server", p)
          << k << QStringList{"--mode", "silent"}
          << QStringList{"--read-timeout", "400", "--deadline", "20000"} << 350 << kAtMostMs;
      QTest::addRow("%s, endless dribble", p)
          << k << QStringList{"--mode", "dribble"}
          << QStringList{"--read-timeout", "1000", "--deadline", "1500"} << 1400 << kAtMostMs;
      QTest::addRow("%s, 6 MB past a 1 MB cap", p)
          << k << QStringList{"--mode", "huge", "--bytes", "6291456"}
          << QStringList{"--max-reply", "1048576"} << 0 << kAtMostMs;
      QTest::addRow("%s, refused", p) << k << QStringList{} << QStringList{} << 0 << kAtMostMs;
    }
  }

  void failures() {
    QFETCH(int, kind);
    QFETCH(QStringList, server);
    QFETCH(QStringList, limits);
    QFETCH(int, atLeastMs);
    QFETCH(int, atMostMs);
    const Kind &k = KINDS[kind];
    WhoisServices &services = m_lab->services();
    QVERIFY2(startServices(services), qPrintable(m_lab->lab().lastError()));
    if (server.isEmpty()) {
      services.stop(k.service);
    } else {
      QVERIFY2(services.start(k.service, entries(k.service), server),
               qPrintable(m_lab->lab().lastError()));
    }

    const WhoisRun run =
        runWhois(m_lab->lab(), m_lab->client(), k.program, limits + QStringList{"-v", KNOWN});
    QVERIFY2(run.clean(), qPrintable(run.describe()));
    QVERIFY2(run.outcome.exitCode == 1, qPrintable(run.describe()));
    QCOMPARE(run.outcome.out, failureOutput(k, KNOWN));
    QVERIFY2(run.outcome.err.split('\n').contains(noReply(k)), qPrintable(run.describe()));
    qInfo("ended after %lld ms", run.elapsedMs);
    QVERIFY2(run.elapsedMs >= atLeastMs && run.elapsedMs <= atMostMs, qPrintable(run.describe()));
    // The one query was sent (or the connection never made).
    const int expected = server.isEmpty() ? 0 : 1;
    QCOMPARE(services.queries(k.service).size(), expected);
  }

  // Without -v the failure is only in the result line and the exit status.
  void quietFailure_data() {
    QTest::addColumn<int>("kind");
    for (int k = 0; k < int(std::size(KINDS)); ++k) QTest::addRow("%s", KINDS[k].program) << k;
  }

  void quietFailure() {
    QFETCH(int, kind);
    const Kind &k = KINDS[kind];
    WhoisServices &services = m_lab->services();
    QVERIFY2(startServices(services), qPrintable(m_lab->lab().lastError()));
    services.stop(k.service);
    const WhoisRun run = runWhois(m_lab->lab(), m_lab->client(), k.program, {KNOWN});
    QVERIFY2(run.clean() && run.outcome.exitCode == 1, qPrintable(run.describe()));
    QCOMPARE(run.outcome.out, failureOutput(k, KNOWN));
    QCOMPARE(run.outcome.err, QString());
  }

  // A reply of several megabytes within the cap is taken whole, without a
  // crash; its filler lines give nothing.
  void underTheCap_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("service");
    QTest::addColumn<QString>("result");
    QTest::newRow("quillnet") << "quillnet" << int(WhoisServices::Quillnet)
                              << "origin-as=?\tprefix=?\tas-path=?\torg-name=?\tnet-name=?\t"
                                 "cache-time=0";
    QTest::newRow("ris") << "ris" << int(WhoisServices::Ris)
                         << "origin-as=?\tprefix=?\torg-name=?\tnet-name=?";
    QTest::newRow("cymru-bulk") << "cymru-bulk" << int(WhoisServices::Cymru)
                                << "asn=0\tnetname=\torgname=";
    QTest::newRow("quillnet-bulk")
        << "quillnet-bulk" << int(WhoisServices::Quillnet) << "asn=0\tnetname=\torgname=";
  }

  void underTheCap() {
    QFETCH(QString, program);
    QFETCH(int, service);
    QFETCH(QString, result);
    WhoisServices &services = m_lab->services();
    const auto s = WhoisServices::Service(service);
    QVERIFY2(services.start(s, entries(s), {"--mode", "huge", "--bytes", "6291456"}),
             qPrintable(m_lab->lab().lastError()));
    const WhoisRun run =
        runWhois(m_lab->lab(), m_lab->client(), program, {"--max-reply", "6291456", "-v", KNOWN});
    QVERIFY2(run.clean() && run.outcome.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(run.lines, QStringList{KNOWN + "\t" + result});
  }

  // Binary garbage: no crash, and nothing in it is taken for an AS number
  // or a name.
  void garbage_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("bytes");
    for (int k = 0; k < int(std::size(KINDS)); ++k) {
      for (const char *bytes : {"1", "4096", "262144"}) {
        QTest::addRow("%s, %s bytes", KINDS[k].program, bytes) << k << QString(bytes);
      }
    }
  }

  void garbage() {
    QFETCH(int, kind);
    QFETCH(QString, bytes);
    const Kind &k = KINDS[kind];
    WhoisServices &services = m_lab->services();
    QVERIFY2(startServices(services), qPrintable(m_lab->lab().lastError()));
    QVERIFY2(services.start(k.service, entries(k.service), {"--mode", "garbage", "--bytes", bytes}),
             qPrintable(m_lab->lab().lastError()));
    const WhoisRun run = runWhois(m_lab->lab(), m_lab->client(), k.program, {KNOWN, BIG_AS});
    QVERIFY2(run.clean(), qPrintable(run.describe()));
    const QString program = k.program;
    QStringList nothing;
    if (program == "quillnet") {
      nothing = QStringList{"origin-as=?", "prefix=?",   "as-path=?",
                            "org-name=?",  "net-name=?", "cache-time=0"};
    } else if (program == "ris") {
      nothing = QStringList{"origin-as=?", "prefix=?", "org-name=?", "net-name=?"};
    } else if (program == "radb" || program.startsWith("arin")) {
      nothing = QStringList{"not found"};
    } else {
      nothing = QStringList{"asn=0", "netname=", "orgname="};
      if (program == "quillnet-geo") {
        nothing += QStringList{"latitude=0", "longitude=0", "country=", "region=", "city="};
      }
    }
    QStringList expected{KNOWN + "\t" + nothing.join('\t'), BIG_AS + "\t" + nothing.join('\t')};
    if (program == "quillnet-geo") expected << "geo-found=0";
    if (program == "cymru-bulk") {
      // Cymru lines answer in order, each with its leading digits, so a
      // garbage line that starts with digits gives a number; never a name.
      QCOMPARE(run.lines.size(), 2);
      for (int i = 0; i < 2; ++i) {
        const QRegularExpression form("^" + QRegularExpression::escape(i ? BIG_AS : KNOWN) +
                                      "\tasn=\\d+\tnetname=\torgname=$");
        QVERIFY2(form.match(run.lines[i]).hasMatch(), qPrintable(run.describe()));
      }
    } else {
      QCOMPARE(run.lines, expected);
    }
    const bool found = program == "quillnet" || program == "ris" || program.contains("bulk") ||
                       program.contains("geo");
    QCOMPARE(run.outcome.exitCode, found ? 0 : 1);
  }

  // Bulk replies with fewer objects than addresses leave the rest unknown;
  // objects beyond the addresses asked are dropped.
  void objectCount_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("service");
    QTest::addColumn<QStringList>("server");
    QTest::addColumn<QStringList>("asns");
    for (const auto &[program, service] :
         {std::pair{"ris-bulk", WhoisServices::Ris}, std::pair{"cymru-bulk", WhoisServices::Cymru},
          std::pair{"quillnet-bulk", WhoisServices::Quillnet}}) {
      QTest::addRow("%s, one object short", program)
          << QString(program) << int(service) << QStringList{"--drop", "1"}
          << QStringList{"64500", "4200000000", "0"};
      QTest::addRow("%s, two objects short", program)
          << QString(program) << int(service) << QStringList{"--drop", "2"}
          << QStringList{"64500", "0", "0"};
      QTest::addRow("%s, no object", program)
          << QString(program) << int(service) << QStringList{"--drop", "3"}
          << QStringList{"0", "0", "0"};
      QTest::addRow("%s, two objects more", program)
          << QString(program) << int(service) << QStringList{"--extra", "2"}
          << QStringList{"64500", "4200000000", "64500"};
      QTest::addRow("%s, 50 objects more, CRLF", program)
          << QString(program) << int(service) << QStringList{"--extra", "50", "--crlf"}
          << QStringList{"64500", "4200000000", "64500"};
    }
    // A note after the last object changes nothing.
    QTest::newRow("ris-bulk, a note at the end")
        << "ris-bulk" << int(WhoisServices::Ris)
        << QStringList{"--trailer", "% No more objects for this query."}
        << QStringList{"64500", "4200000000", "64500"};
    QTest::newRow("quillnet-bulk, a note at the end")
        << "quillnet-bulk" << int(WhoisServices::Quillnet)
        << QStringList{"--trailer", "% end of bulk reply"}
        << QStringList{"64500", "4200000000", "64500"};
  }

  void objectCount() {
    QFETCH(QString, program);
    QFETCH(int, service);
    QFETCH(QStringList, server);
    QFETCH(QStringList, asns);
    WhoisServices &services = m_lab->services();
    const auto s = WhoisServices::Service(service);
    QVERIFY2(services.start(s, entries(s), server), qPrintable(m_lab->lab().lastError()));
    const QStringList addresses{KNOWN, BIG_AS, KNOWN};
    const WhoisRun run = runWhois(m_lab->lab(), m_lab->client(), program, addresses);
    QVERIFY2(run.clean() && run.outcome.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(run.lines.size(), addresses.size());
    QStringList got;
    for (int i = 0; i < run.lines.size(); ++i) {
      const QStringList fields = run.lines[i].split('\t');
      QCOMPARE(fields.front(), addresses[i]);
      got << fields.value(1).section('=', 1);
    }
    QCOMPARE(got, asns);
    QVERIFY2(!run.outcome.out.contains("EXTRA") && !run.outcome.out.contains("Nobody"),
             qPrintable(run.describe()));
  }
};

QTEST_GUILESS_MAIN(TestWhoisHostile)
#include "tst_whois_hostile.moc"
