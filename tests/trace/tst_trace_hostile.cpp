// corvane-trace against replies meant to hurt: malformed ICMP errors
// injected next to the real ones, and a target that answers twice or too
// late. The trace runs to its end, reports the real hops, never crashes
// (the tests run it with sanitizers) and never takes a bad reply for a hop.
#include <QtTest>

#include "lab.h"
#include "trace_run.h"

namespace {

const QString INJECTED_FROM = "198.18.200.1";

}  // namespace

class TestTraceHostile : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    const QString problem = traceLabProblem();
    if (!problem.isEmpty()) QFAIL(qPrintable(problem));
  }

  void injectedErrors_data() {
    QTest::addColumn<QString>("hostile");
    QTest::addColumn<QString>("protocol");
    for (const char *hostile :
         {"truncated-quote", "quote-ihl15", "quote-too-long", "outer-ihl-low", "quoted-protocol"}) {
      for (const char *protocol : {"icmp", "udp", "tcp"}) {
        QTest::addRow("%s, %s", hostile, protocol) << hostile << protocol;
      }
    }
  }

  // Every probe passing the first router also draws a spoiled time exceeded
  // from 198.18.200.1, sent straight to the tracer. The second router is
  // silent, so at TTL 2 the spoiled reply is the only one: taken for a
  // reply, it would show as that hop.
  void injectedErrors() {
    QFETCH(QString, hostile);
    QFETCH(QString, protocol);
    ChainLab chain("hostile", 2);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QVERIFY2(chain.silenceRouter(2), qPrintable(chain.lab().lastError()));
    const int injector = chain.injectAtRouter(1, {"--from", INJECTED_FROM, "--hostile", hostile});
    QVERIFY2(injector >= 0, qPrintable(chain.lab().lastError()));
    const TraceRun run = runTrace(chain.lab(), chain.tracer(),
                                  {"-w", "500", "-m", "5", "-P", protocol}, chain.targetAddress());
    QVERIFY2(run.ran(), qPrintable(run.describe()));
    QVERIFY2(chain.lab().output(injector).contains("probe proto"),
             "the injector saw no probe, so the trace was not tested");
    QVERIFY2(!run.output.addresses().contains(INJECTED_FROM), qPrintable(run.describe()));
    QVERIFY2(
        run.output.hop(1) && run.output.hop(1)->addresses == QStringList{chain.routerAddress(1)},
        qPrintable(run.describe()));
    QVERIFY2(!run.output.hop(2), qPrintable(run.describe()));
    QVERIFY2(
        run.output.hop(3) && run.output.hop(3)->addresses == QStringList{chain.targetAddress()},
        qPrintable(run.describe()));
    TRACE_COMPARE(run.output.lastTtl(), 3, run);
  }

  void oddTarget_data() {
    QTest::addColumn<QStringList>("responder");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<bool>("reached");  // the target must show at TTL 3
    for (const char *protocol : {"icmp", "udp", "tcp"}) {
      QTest::addRow("duplicates, %s", protocol) << QStringList{"--duplicate"} << protocol << true;
      QTest::addRow("late, %s", protocol) << QStringList{"--delay", "1500"} << protocol << false;
      QTest::addRow("late duplicates, %s", protocol)
          << QStringList{"--delay", "700", "--duplicate"} << protocol << false;
    }
  }

  // lab_responder stands in for the target (TTL 3).
  void oddTarget() {
    QFETCH(QStringList, responder);
    QFETCH(QString, protocol);
    QFETCH(bool, reached);
    ChainLab chain("oddtgt", 2);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    const int id = chain.respondAtTarget(responder);
    QVERIFY2(id >= 0, qPrintable(chain.lab().lastError()));
    const TraceRun run =
        runTrace(chain.lab(), chain.tracer(), {"-w", "500", "-m", "5", "-q", "2", "-P", protocol},
                 chain.targetAddress());
    QVERIFY2(run.ran(), qPrintable(run.describe()));
    QVERIFY2(chain.lab().output(id).contains("probe proto"), qPrintable(chain.lab().output(id)));
    QVERIFY2(
        run.output.hop(1) && run.output.hop(1)->addresses == QStringList{chain.routerAddress(1)},
        qPrintable(run.describe()));
    QVERIFY2(
        run.output.hop(2) && run.output.hop(2)->addresses == QStringList{chain.routerAddress(2)},
        qPrintable(run.describe()));
    // The target shows nowhere but at its own distance, and nothing else shows at all.
    const QList<int> targetTtls = run.output.ttlsOf(chain.targetAddress());
    QVERIFY2(targetTtls.isEmpty() || targetTtls == QList<int>{3}, qPrintable(run.describe()));
    for (const QString &a : run.output.addresses()) {
      QVERIFY2(
          a == chain.routerAddress(1) || a == chain.routerAddress(2) || a == chain.targetAddress(),
          qPrintable(run.describe()));
    }
    if (reached) {
      TRACE_COMPARE(targetTtls, QList<int>{3}, run);
      TRACE_COMPARE(run.output.lastTtl(), 3, run);
      // A duplicate is no reply to a probe of its own: two probes, two times at most.
      QVERIFY2(run.output.hop(3)->replies <= 2, qPrintable(run.describe()));
    }
  }
};

QTEST_GUILESS_MAIN(TestTraceHostile)
#include "tst_trace_hostile.moc"
