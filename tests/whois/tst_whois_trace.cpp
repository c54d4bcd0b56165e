// Whole traces with AS lookups: corvane-trace -a in the lab, the fake whois
// services reachable from the tracer under the services' real host names.
// Every hop line carries the AS number and network name the services gave
// for its replier, and the services received the queries the conclusion
// makes.
#include <QRegularExpression>
#include <QtTest>

#include "lab.h"
#include "whois_lab.h"
#include "whois_run.h"

#ifndef CORVANE_TRACE
#error "CORVANE_TRACE must name the corvane-trace program"
#endif

namespace {

// The expected whois answer for one hop: its replier's address and the AS number, network name and
// organisation the fake services give for it.
struct Hop {
  QString address, asn, net, org;
};

// tracer -- r1 -- r2 -- target.
QList<Hop> hopsOf(const ChainLab &chain) {
  // The list runs in TTL order, so index 0 is TTL 1. The target's AS number is above 65535, so it
  // needs 32 bits.
  return {{chain.routerAddress(1), "64601", "R1-NET", "Router One Org"},
          {chain.routerAddress(2), "64602", "R2-NET", "Router Two Org"},
          {chain.targetAddress(), "4200000603", "TARGET-NET", "Target Org"}};
}

// The row of `ttl` in the trace output, empty when there is none.
QString hopLine(const QString &out, int ttl) {
  // Matches optional leading spaces, a decimal TTL and a space, and captures the TTL, so "  2
  // [64602] ..." yields 2. It is static, so the pattern is compiled once.
  static const QRegularExpression row(R"(^\s*(\d+) )");
  for (const QString &line : out.split('\n')) {
    const auto m = row.match(line);
    // The first row with that TTL wins, and later rows with the same number are ignored.
    if (m.hasMatch() && m.captured(1).toInt() == ttl) return line;
  }
  return {};
}

}  // namespace

class TestWhoisTrace : public QObject {
  Q_OBJECT

 private slots:
  // Missing lab support, whois programs or tracer make the test fail rather than skip, so an
  // incomplete setup can never pass.
  void initTestCase() {
    QString why;
    if (!Lab::available(&why)) QFAIL(qPrintable(why));
    const QString problem = whoisProgramsProblem();
    if (!problem.isEmpty()) QFAIL(qPrintable(problem));
    if (!QFileInfo(CORVANE_TRACE).isExecutable()) {
      QFAIL(CORVANE_TRACE " is missing or not executable (build corvane-trace)");
    }
  }

  // Each expected query is a "mode=query" item, and the items come in service order and then
  // arrival order, as receivedQueries builds them.
  void hopNames_data() {
    QTest::addColumn<QString>("source");       // corvane-trace -s
    QTest::addColumn<QStringList>("options");  // of every fake server
    QTest::addColumn<int>("missing");          // hop (1..3) no service knows; 0 none
    QTest::addColumn<bool>("running");         // the services answer at all
    QTest::addColumn<QStringList>("queries");  // what the services received
    QTest::addColumn<int>("silent");           // router that sends no time-exceeded; 0 none
    // The three repliers in TTL order, one per line, as the bulk sources send them in a single
    // query.
    const QString hops = "198.18.0.2\n198.18.1.2\n198.18.2.2\n";
    // One ARIN lookup per hop, made by the sources that take network names from ARIN.
    const QStringList arin{"arin=198.18.0.2\n", "arin=198.18.1.2\n", "arin=198.18.2.2\n"};
    QTest::newRow("quillnet") << "quillnet" << QStringList{} << 0 << true
                              << QStringList{"quillnet=begin\napp=\"VKT 0.1b1\"\n" + hops + "end\n"}
                              << 0;
    QTest::newRow("quillnet, CRLF")
        << "quillnet" << QStringList{"--crlf"} << 0 << true
        << QStringList{"quillnet=begin\napp=\"VKT 0.1b1\"\n" + hops + "end\n"} << 0;
    QTest::newRow("ris") << "ris" << QStringList{} << 0 << true
                         << QStringList{"ris=-k -1 -M\n" + hops + "-k\n"} << 0;
    // Only what the services know changes here, so the query still names all three hops.
    QTest::newRow("ris, no route for the second hop")
        << "ris" << QStringList{} << 2 << true << QStringList{"ris=-k -1 -M\n" + hops + "-k\n"}
        << 0;
    QTest::newRow("cymru, names from ARIN")
        << "cymru" << QStringList{} << 0 << true
        << (QStringList{"cymru=begin\n" + hops + "end\n"} + arin) << 0;
    QTest::newRow("cymru, ARIN lists and handles, CRLF")
        << "cymru" << QStringList{"--arin-list", "--crlf"} << 0 << true
        << QStringList{"cymru=begin\n" + hops + "end\n", "arin=198.18.0.2\n",
                       "arin=!NET-198-18-0-0-1\n",       "arin=198.18.1.2\n",
                       "arin=!NET-198-18-1-0-1\n",       "arin=198.18.2.2\n",
                       "arin=!NET-198-18-2-0-1\n"}
        << 0;
    QTest::newRow("radb, names from ARIN")
        << "radb" << QStringList{} << 0 << true
        << (QStringList{"radb=198.18.0.2\n", "radb=198.18.1.2\n", "radb=198.18.2.2\n"} + arin) << 0;
    QTest::newRow("radb, nothing for the first hop")
        << "radb" << QStringList{} << 1 << true
        << (QStringList{"radb=198.18.0.2\n", "radb=198.18.1.2\n", "radb=198.18.2.2\n"} + arin) << 0;
    // With no service listening, no query is recorded and every hop must show the unknown
    // placeholders.
    QTest::newRow("quillnet, no service")
        << "quillnet" << QStringList{} << 0 << false << QStringList{} << 0;
    QTest::newRow("cymru, no service")
        << "cymru" << QStringList{} << 0 << false << QStringList{} << 0;
    const QString twoHops = "198.18.1.2\n198.18.2.2\n";
    // A silent router gives the tracer no address for TTL 1, so only the two addresses that
    // answered are queried.
    QTest::newRow("quillnet, first router silent")
        << "quillnet" << QStringList{} << 0 << true
        << QStringList{"quillnet=begin\napp=\"VKT 0.1b1\"\n" + twoHops + "end\n"} << 1;
    QTest::newRow("ris, first router silent")
        << "ris" << QStringList{} << 0 << true << QStringList{"ris=-k -1 -M\n" + twoHops + "-k\n"}
        << 1;
    // With router 2 silent, only hop 1 and the target reach the bulk query and ARIN.
    QTest::newRow("cymru, second router silent")
        << "cymru" << QStringList{} << 0 << true
        << QStringList{"cymru=begin\n198.18.0.2\n198.18.2.2\nend\n", "arin=198.18.0.2\n",
                       "arin=198.18.2.2\n"}
        << 2;
  }

  void hopNames() {
    QFETCH(QString, source);
    QFETCH(QStringList, options);
    QFETCH(int, missing);
    QFETCH(bool, running);
    QFETCH(QStringList, queries);
    QFETCH(int, silent);
    // Two routers sit between the tracer and the target, which matches the three hops of hopsOf.
    ChainLab chain("wtrace", 2);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    // The router is silenced before the trace runs, so it never sends time-exceeded for its TTL.
    if (silent) QVERIFY2(chain.silenceRouter(silent), qPrintable(chain.lab().lastError()));
    WhoisServices services(chain.lab(), chain.tracer());
    QVERIFY2(services.ok(), qPrintable(chain.lab().lastError()));
    const QList<Hop> hops = hopsOf(chain);
    QStringList entries;
    for (int i = 0; i < hops.size(); ++i) {
      // missing is 1-based like TTLs, and 0 matches no index, so in that case every hop gets an
      // entry.
      if (i + 1 == missing) continue;
      const Hop &h = hops[i];
      // An entry reads "address|asn|net|org", for example the first router's address followed by
      // "|64601|R1-NET|Router One Org".
      entries << QString("%1|%2|%3|%4").arg(h.address, h.asn, h.net, h.org);
    }
    // When not running, the tracer's lookups reach no server, and the trace must still exit with
    // 0.
    if (running) {
      for (int s = 0; s < WhoisServices::COUNT; ++s) {
        QVERIFY2(services.start(WhoisServices::Service(s), entries, options),
                 qPrintable(chain.lab().lastError()));
      }
    }

    // The run takes place in the tracer's namespace and is killed after 60000 ms.
    const Lab::Outcome run = chain.lab().execOutcome(
        chain.tracer(), {CORVANE_TRACE, "-a", "-s", source, "-w", "300", chain.targetAddress()},
        60000);
    const QString describe =
        QString("exit %1\n--- stdout\n%2--- stderr\n%3").arg(run.exitCode).arg(run.out, run.err);
    QVERIFY2(run.finished && !run.crashed && run.exitCode == 0, qPrintable(describe));
    // A sanitizer report on stderr fails the row even when the exit code is 0.
    QVERIFY2(!run.err.contains("Sanitizer") && !run.err.contains("runtime error"),
             qPrintable(describe));

    for (int i = 0; i < hops.size(); ++i) {
      if (i + 1 == silent) continue;  // no row names its router
      const Hop &h = hops[i];
      // A hop shows real names only if the services run and know its address; otherwise it shows
      // "[AS?] [Net?]".
      const bool known = running && i + 1 != missing;
      // " [ASN] [NET]", maybe a note such as [target], then the address.
      const QString names = known ? QString(" [%1] [%2]").arg(h.asn, h.net) : " [AS?] [Net?]";
      // For hop 1 this accepts " [64601] [R1-NET]", then at most one bracketed note, then the
      // address followed by a space. The trailing space stops an address from matching a longer
      // one that starts with it.
      const QRegularExpression expected(QRegularExpression::escape(names) + R"((?: \[[^\]]*\])? )" +
                                        QRegularExpression::escape(h.address) + " ");
      // A TTL with no row gives an empty line, and an empty line never matches, so the hop fails.
      const QString line = hopLine(run.out, i + 1);
      QVERIFY2(expected.match(line).hasMatch(),
               qPrintable(QString("hop %1 should show%2 %3\n").arg(i + 1).arg(names, h.address) +
                          describe));
    }
    // QCOMPARE on the lists checks order as well as content, so extra, missing or reordered
    // queries all fail.
    QCOMPARE(receivedQueries(services), queries);
  }
};

QTEST_GUILESS_MAIN(TestWhoisTrace)
#include "tst_whois_trace.moc"
