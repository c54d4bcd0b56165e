// The main window under a slow or dead name server: lab_dns (dns_lab.h) stands in for the
// resolver named in the tracer's resolv.conf and counts the questions it gets. A window child
// (window_child.h) traces the lab from the tracer's namespace.
#include <QApplication>
#include <QtTest>

#include "app/application_setup.h"
#include "child_run.h"
#include "dns_lab.h"
#include "lab.h"
#include "tests/settings_sandbox.h"
#include "whois_lab.h"

namespace {

const QStringList kQuick{QStringLiteral("--lifetime"), QStringLiteral("300")};
const QString kTargetName = QStringLiteral("far-end.corvane-lab.test");

struct DnsSetup {
  DnsSetup(const QString &tag, int routers)
      : chain(tag, routers),
        whois(chain.lab(), chain.tracer()),
        dns(chain.lab(), whois, chain.tracer()) {}
  bool ok() const { return chain.ok() && whois.ok() && dns.ok(); }
  QString error() { return chain.lab().lastError(); }

  // The addresses of the route's hops, the target last.
  QStringList hops() const {
    QStringList out;
    for (int i = 1; i <= chain.routers(); ++i) out << chain.routerAddress(i);
    return out << chain.targetAddress();
  }
  // Host records naming every hop.
  QStringList records() const {
    QStringList out;
    for (int i = 1; i <= chain.routers(); ++i)
      out << QStringLiteral("r%1.corvane-lab.test,%2").arg(i).arg(chain.routerAddress(i));
    return out << kTargetName + "," + chain.targetAddress();
  }
  ChildRun run(const QStringList &options, int timeoutMs = 60000) {
    return RunChild(chain.lab(), chain.tracer(), options, timeoutMs);
  }

  ChainLab chain;
  WhoisServices whois;
  FakeDns dns;
};

}  // namespace

class TestWindowDnsLab : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QString why;
    if (!Lab::available(&why)) QFAIL(qPrintable(why));
    if (!WhoisServices::hostsFileFirst(&why)) QFAIL(qPrintable(why));
  }

  // A continuous trace of a 5-hop route while the name server is dead: each hop's address is
  // looked up once, however often the report model and the tree rebuild ask for its name,
  // so the server sees at most the resolver's attempts for it.
  void deadServerAsksOncePerAddress() {
    DnsSetup lab(QStringLiteral("dnsdead"), 4);
    QVERIFY2(lab.ok(), qPrintable(lab.error()));
    QVERIFY2(lab.dns.start(-1, {}, QStringLiteral("timeout:3 attempts:2")),
             qPrintable(lab.error()));
    const ChildRun run = lab.run(kQuick + QStringList{"--trace-style", "2", "--stop-at-ms", "8000",
                                                      "--target", lab.chain.targetAddress()});
    CHILD_VERIFY(run.ran(), run);
    CHILD_VERIFY(run.all("pass").size() >= 5, run);
    QStringList counts;
    for (const QString &hop : lab.hops()) {
      const int asked = lab.dns.ptrQueries(hop);
      counts << QStringLiteral("%1:%2").arg(hop).arg(asked);
      // One lookup: at most two attempts. The synopsis looks the target up once more itself.
      const int lookups = hop == lab.chain.targetAddress() ? 2 : 1;
      CHILD_VERIFY(asked >= 1 && asked <= 2 * lookups, run);
    }
    qInfo("PTR questions per hop over %d passes: %s", int(run.all("pass").size()),
          qPrintable(counts.join(' ')));
  }

  // A name server that answers after 2 s: one question per hop, and the names reach the rows.
  void slowServerOneQueryPerAddress() {
    DnsSetup lab(QStringLiteral("dnsslow"), 4);
    QVERIFY2(lab.ok(), qPrintable(lab.error()));
    QVERIFY2(lab.dns.start(2000, lab.records()), qPrintable(lab.error()));
    const ChildRun run = lab.run(kQuick + QStringList{"--trace-style", "2", "--stop-at-ms", "6000",
                                                      "--target", lab.chain.targetAddress()});
    CHILD_VERIFY(run.ran(), run);
    // One question per hop; the target's address once more from the synopsis's own look-up.
    for (const QString &hop : lab.hops()) {
      CHILD_COMPARE(lab.dns.ptrQueries(hop), hop == lab.chain.targetAddress() ? 2 : 1, run);
    }
    QStringList hosts;
    for (const QStringList &row : run.all("row")) hosts << row.value(2);
    QStringList names;
    for (const QString &record : lab.records()) names << record.section(',', 0, 0);
    CHILD_COMPARE(hosts, names, run);
  }

  // The last window closes while reverse names, or the target's own name, wait for a dead
  // server whose lookups take 30 s: the program ends within fifteen seconds anyway. Ending
  // takes a few hundred milliseconds (up to 6 s on a busy 2-core machine); a program that waits
  // for the lookups takes at least the rest of one of them, 27 s.
  void programEndsSoonAfterTheLastWindowCloses_data() {
    QTest::addColumn<bool>("namedTarget");
    QTest::addColumn<int>("closeAtMs");
    QTest::newRow("names of the hops pending") << false << 3000;
    QTest::newRow("the target's name resolving") << true << 1000;
  }
  void programEndsSoonAfterTheLastWindowCloses() {
    QFETCH(bool, namedTarget);
    QFETCH(int, closeAtMs);
    DnsSetup lab(QStringLiteral("dnsexit"), 3);
    QVERIFY2(lab.ok(), qPrintable(lab.error()));
    QVERIFY2(lab.dns.start(-1, {}, QStringLiteral("timeout:15 attempts:2")),
             qPrintable(lab.error()));
    const ChildRun run =
        lab.run(kQuick + QStringList{"--trace-style", "2", "--quit-on-last-close", "--close-at-ms",
                                     QString::number(closeAtMs), "--target",
                                     namedTarget ? kTargetName : lab.chain.targetAddress()});
    CHILD_VERIFY(run.outcome.finished && !run.outcome.crashed && run.outcome.exitCode == 0, run);
    CHILD_VERIFY(run.lines.contains("closed-at") && run.lines.contains("exec-returned"), run);
    if (!namedTarget) CHILD_VERIFY(run.all("pass").size() >= 2, run);
    const qint64 exitMs = (run.endedNs - run.number("closed-at")) / 1000000;
    qInfo("from the close to the end of the process: %lld ms", exitMs);
    CHILD_VERIFY(exitMs < 15000, run);
  }

  // The target's name resolves on a worker thread: the window keeps answering (a 20 ms timer
  // on its thread never pauses long), and the results are those of a blocking look-up. The
  // button stops the wait.
  void targetNameResolvesOffTheGuiThread_data() {
    QTest::addColumn<int>("delayMs");  // the server's; -1: dead
    QTest::addColumn<int>("stopAtMs");
    QTest::addColumn<QString>("outcome");  // "unknown", "traced" or "stopped"
    QTest::newRow("dead server") << -1 << -1 << "unknown";
    QTest::newRow("slow server") << 1500 << -1 << "traced";
    QTest::newRow("stopped while waiting") << -1 << 500 << "stopped";
  }
  void targetNameResolvesOffTheGuiThread() {
    QFETCH(int, delayMs);
    QFETCH(int, stopAtMs);
    QFETCH(QString, outcome);
    DnsSetup lab(QStringLiteral("dnsname"), 2);
    QVERIFY2(lab.ok(), qPrintable(lab.error()));
    QVERIFY2(lab.dns.start(delayMs, lab.records(), QStringLiteral("timeout:1 attempts:2")),
             qPrintable(lab.error()));
    QStringList options = kQuick + QStringList{"--target", kTargetName};
    if (stopAtMs >= 0)
      options << "--stop-at-ms" << QString::number(stopAtMs) << "--settle-ms"
              << "3000";
    const ChildRun run = lab.run(options);
    CHILD_VERIFY(run.ran(), run);
    qInfo("longest pause of the GUI thread: %lld ms", run.number("max-gap-ms"));
    // Tens of milliseconds (more on a busy machine); a look-up on the GUI thread pauses it for
    // the whole wait: 1.5 s for the slow server, 2 s for the dead one.
    CHILD_VERIFY(run.number("max-gap-ms") < 1000, run);
    CHILD_VERIFY(lab.dns.queries().value(kTargetName) >= 1, run);  // it was asked
    CHILD_COMPARE(run.value("state", 0), QStringLiteral("1"), run);
    const qint64 traces = run.number("ids", 1) - run.number("ids", 0);
    if (outcome == "unknown") {
      CHILD_COMPARE(run.all("dialog").size(), qsizetype(1), run);
      CHILD_COMPARE(run.value("dialog", 2), "Unknown host " + kTargetName, run);
      CHILD_COMPARE(traces, qint64(0), run);
    } else if (outcome == "traced") {
      CHILD_VERIFY(run.all("dialog").isEmpty(), run);
      CHILD_COMPARE(traces, qint64(1), run);
      CHILD_COMPARE(run.all("row").last().value(1), lab.chain.targetAddress(), run);
    } else {
      CHILD_VERIFY(run.all("dialog").isEmpty(), run);
      CHILD_COMPARE(traces, qint64(0), run);
    }
  }
};

WINDOW_CHILD_MAIN(TestWindowDnsLab)

#include "tst_window_dns_lab.moc"
