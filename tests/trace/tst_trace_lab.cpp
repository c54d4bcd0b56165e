// Whole traces by corvane-trace in the network lab: the hops it reports
// against the system's traceroute on the same network, what it says about
// the target, its classifications of odd gateways, balanced paths, NAT and
// the ways a trace ends.
#include <QRegularExpression>
#include <QtTest>

#include "lab.h"
#include "trace_run.h"
#include "traceroute_output.h"

namespace {

// A 500 ms wait per probe keeps the traces in this file short.
const QStringList QUICK{"-w", "500"};

// "r1 r2 t" -> addresses on a chain.
QString address(const ChainLab &chain, const QString &token) {
  // "t" maps to the target, "rN" maps to router N, and any other token is used as a literal
  // address. For example, "r2" gives routerAddress(2).
  if (token == "t") return chain.targetAddress();
  if (token.startsWith('r')) return chain.routerAddress(token.mid(1).toInt());
  return token;
}

QStringList addresses(const ChainLab &chain, const QString &tokens) {
  QStringList out;
  // SkipEmptyParts stops doubled spaces from producing empty tokens.
  for (const QString &t : tokens.split(' ', Qt::SkipEmptyParts)) out << address(chain, t);
  return out;
}

// The first replier of each TTL from 1 to `last`, "*" for a missing row.
QStringList firstRepliers(const TraceOutput &out, int last) {
  QStringList hops;
  for (int ttl = 1; ttl <= last; ++ttl) {
    const TraceHop *h = out.hop(ttl);
    // A missing row and a row without addresses both give "*". The result therefore always has
    // exactly `last` entries and compares position by position with the expected list.
    hops << (h && !h->addresses.isEmpty() ? h->addresses.front() : QString("*"));
  }
  return hops;
}

}  // namespace

class TestTraceLab : public QObject {
  Q_OBJECT
 private slots:
  // If the lab cannot run here, the whole test run fails instead of being skipped.
  void initTestCase() {
    const QString problem = traceLabProblem();
    if (!problem.isEmpty()) QFAIL(qPrintable(problem));
  }

  // Each row pairs a corvane-trace -P mode with the system traceroute flags for the same kind of
  // probe. "fin" is checked against traceroute's TCP fin method on port 25000, and "nat" against
  // plain -T.
  void hopsMatchTraceroute_data() {
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QStringList>("traceroute");
    QTest::newRow("icmp") << "icmp" << QStringList{"-I"};
    QTest::newRow("udp") << "udp" << QStringList{"-U"};
    QTest::newRow("tcp") << "tcp" << QStringList{"-T"};
    QTest::newRow("tcp fin") << "fin" << QStringList{"-T", "-O", "fin", "-p", "25000"};
    QTest::newRow("tcp, a port per probe") << "nat" << QStringList{"-T"};
  }

  void hopsMatchTraceroute() {
    QFETCH(QString, protocol);
    QFETCH(QStringList, traceroute);
    ChainLab chain("cmp", 3);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    // traceroute sends one probe per TTL and waits 1 s. With three routers the target is at TTL 4.
    // The check right after this makes a wrongly built lab fail here, before the comparison.
    const TracerouteRun reference =
        runTraceroute(chain.lab(), chain.tracer(), QStringList{"-q", "1", "-w", "1"} + traceroute,
                      chain.targetAddress());
    QVERIFY2(reference.finished && reference.exitCode == 0, qPrintable(reference.text));
    QCOMPARE(reference.lastTtl(), 4);

    const TraceRun run = runTrace(chain.lab(), chain.tracer(), QUICK + QStringList{"-P", protocol},
                                  chain.targetAddress());
    QVERIFY2(run.ran(), qPrintable(run.describe()));
    TRACE_COMPARE(run.output.lastTtl(), reference.lastTtl(), run);
    QStringList expected;
    // The expected list is traceroute's first address at each TTL, over the same range
    // firstRepliers then uses.
    for (int ttl = 1; ttl <= reference.lastTtl(); ++ttl) expected << reference.firstAddress(ttl);
    TRACE_COMPARE(firstRepliers(run.output, reference.lastTtl()), expected, run);
    // On a plain chain every row must show exactly one replier.
    for (const TraceHop &hop : run.output.hops) {
      QVERIFY2(hop.addresses.size() == 1, qPrintable(run.describe()));
    }
    QVERIFY2(run.output.reached, qPrintable(run.describe()));
  }

  // The scenario string goes to chain.apply. lastReplier is a token resolved by address(). In the
  // "dropped" rows the target never answers: -m 5 bounds the trace, and the last row is r2 at TTL
  // 2.
  void targetBehaviour_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("lastTtl");
    QTest::addColumn<QString>("lastReplier");
    QTest::addColumn<QString>("note");        // on the last row, "" = none expected
    QTest::addColumn<QString>("annotation");  // "" = no "no reply" line expected
    // Two routers: the target is TTL 3.
    QTest::newRow("open port") << "listen:8080" << QStringList{"-P", "tcp", "-p", "8080"} << 3
                               << "t"
                               << "target open"
                               << "";
    QTest::newRow("closed port") << "plain" << QStringList{"-P", "tcp", "-p", "8081"} << 3 << "t"
                                 << "target closed"
                                 << "";
    QTest::newRow("syn dropped") << "dropsyn" << QStringList{"-P", "tcp", "-p", "80", "-m", "5"}
                                 << 2 << "r2"
                                 << ""
                                 << "[80/tcp no reply from target]";
    // In the prohibited rows, TTL 3 is answered by router 2 rather than the target, and that row
    // must carry the "prohibited" note.
    QTest::newRow("prohibited, tcp") << "prohibit:2" << QStringList{"-P", "tcp"} << 3 << "r2"
                                     << "prohibited"
                                     << "";
    QTest::newRow("prohibited, udp") << "prohibit:2" << QStringList{"-P", "udp"} << 3 << "r2"
                                     << "prohibited"
                                     << "";
    QTest::newRow("prohibited, icmp") << "prohibit:2" << QStringList{"-P", "icmp"} << 3 << "r2"
                                      << "prohibited"
                                      << "";
    QTest::newRow("udp port unreachable") << "plain" << QStringList{"-P", "udp"} << 3 << "t"
                                          << "port unreachable"
                                          << "";
    QTest::newRow("echo reply") << "plain" << QStringList{"-P", "icmp"} << 3 << "t"
                                << "target"
                                << "";
    QTest::newRow("echo dropped") << "dropecho" << QStringList{"-P", "icmp", "-m", "5"} << 2 << "r2"
                                  << ""
                                  << "[icmp no reply from target]";
  }

  void targetBehaviour() {
    QFETCH(QString, scenario);
    QFETCH(QStringList, args);
    QFETCH(int, lastTtl);
    QFETCH(QString, lastReplier);
    QFETCH(QString, note);
    QFETCH(QString, annotation);
    ChainLab chain("tgt", 2);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QVERIFY2(chain.apply(scenario), qPrintable(chain.lab().lastError()));
    const TraceRun run = runTrace(chain.lab(), chain.tracer(), QUICK + args, chain.targetAddress());
    QVERIFY2(run.ran(), qPrintable(run.describe()));
    // Whatever the scenario, TTLs 1 and 2 must be the two routers.
    TRACE_COMPARE(firstRepliers(run.output, 2), addresses(chain, "r1 r2"), run);
    TRACE_COMPARE(run.output.lastTtl(), lastTtl, run);
    const TraceHop *last = run.output.hop(lastTtl);
    QVERIFY(last);
    TRACE_COMPARE(last->addresses, QStringList{address(chain, lastReplier)}, run);
    // An empty note column means the last row must carry no notes at all, not merely lack one
    // particular note.
    if (!note.isEmpty()) {
      QVERIFY2(last->notes.contains(note), qPrintable(run.describe()));
    } else {
      QVERIFY2(last->notes.isEmpty(), qPrintable(run.describe()));
    }
    // With no annotation expected, the shared substring "no reply from target" must be absent,
    // which covers both the tcp and icmp forms. With one expected, the target must appear at no
    // TTL.
    if (annotation.isEmpty()) {
      QVERIFY2(!run.output.hasAnnotation("no reply from target"), qPrintable(run.describe()));
    } else {
      QVERIFY2(run.output.hasAnnotation(annotation), qPrintable(run.describe()));
      QVERIFY2(run.output.ttlsOf(chain.targetAddress()).isEmpty(), qPrintable(run.describe()));
    }
  }

  // A rowAfter of -2 skips the row check, and a missingTtl of 0 skips the missing-row check. In
  // the silent rows, router 2 gets the annotation, TTL 3 is the next row and TTL 2 has no row. The
  // tcp case uses four routers.
  void classifications_data() {
    QTest::addColumn<int>("routers");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("annotation");
    QTest::addColumn<int>("rowAfter");    // TTL of the row after the annotation; -2: anywhere
    QTest::addColumn<int>("missingTtl");  // a TTL that must have no row; 0: none
    QTest::newRow("silent router, icmp")
        << 3 << "silent:2" << QStringList{"-P", "icmp"}
        << "**  [neglected] no reply packets received from TTL 2" << 3 << 2;
    QTest::newRow("silent router, udp")
        << 3 << "silent:2" << QStringList{"-P", "udp"}
        << "**  [neglected] no reply packets received from TTL 2" << 3 << 2;
    QTest::newRow("silent routers, tcp")
        << 4 << "silent:2" << QStringList{"-P", "tcp"}
        << "**  [neglected] no reply packets received from TTL 2" << 3 << 2;
    QTest::newRow("stateful firewall")
        << 3 << "synonly:2" << QStringList{"-P", "adaptive", "-p", "80"}
        << "**  [firewall] the next gateway may statefully inspect packets" << -2 << 0;
    QTest::newRow("flag-based filter")
        << 2 << "dropfin" << QStringList{"-P", "adaptive", "-p", "80"}
        << "**  [firewall] the next gateway may implement a flag-based state filter" << -2 << 0;
    QTest::newRow("reused ttl, tcp")
        << 2 << "reused" << QStringList{"-P", "tcp", "-p", "80", "-m", "8"}
        << "**  [4.2-3 BSD bug?] the next gateway may errantly reply with reused TTLs" << -2 << 0;
    QTest::newRow("reused ttl, icmp")
        << 2 << "reused" << QStringList{"-P", "icmp", "-m", "8"}
        << "**  [4.2-3 BSD bug?] the next gateway may errantly reply with reused TTLs" << -2 << 0;
  }

  // An ordinary router answering after a long silent run is no reused-TTL
  // stack: echo probing keeps the note for the target's own answers.
  void noReusedTtlNoteOnRouters() {
    // With five routers the target is at TTL 6. Routers 2 and 3 are silent, so router 4 answers
    // after two silent TTLs. Requiring rows at 4 and 6 shows that the trace went past the gap.
    ChainLab chain("nobsd", 5);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QVERIFY2(chain.apply("silent:2+silent:3"), qPrintable(chain.lab().lastError()));
    const TraceRun run =
        runTrace(chain.lab(), chain.tracer(), QUICK + QStringList{"-P", "icmp", "-m", "8"},
                 chain.targetAddress());
    QVERIFY2(run.ran(), qPrintable(run.describe()));
    QVERIFY2(run.output.hop(4) && run.output.hop(6), qPrintable(run.describe()));
    QVERIFY2(!run.output.hasAnnotation(
                 "**  [4.2-3 BSD bug?] the next gateway may errantly reply with reused TTLs"),
             qPrintable(run.describe()));
  }

  void classifications() {
    QFETCH(int, routers);
    QFETCH(QString, scenario);
    QFETCH(QStringList, args);
    QFETCH(QString, annotation);
    QFETCH(int, rowAfter);
    QFETCH(int, missingTtl);
    ChainLab chain("cls", routers);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QVERIFY2(chain.apply(scenario), qPrintable(chain.lab().lastError()));
    const TraceRun run = runTrace(chain.lab(), chain.tracer(), QUICK + args, chain.targetAddress());
    QVERIFY2(run.ran(), qPrintable(run.describe()));
    QVERIFY2(run.output.hasAnnotation(annotation), qPrintable(run.describe()));
    // When the lookup fails, rowAfterAnnotation returns 0 or -1, and neither equals a positive
    // rowAfter.
    if (rowAfter != -2) {
      QVERIFY2(run.output.rowAfterAnnotation(annotation) == rowAfter, qPrintable(run.describe()));
    }
    if (missingTtl) QVERIFY2(!run.output.hop(missingTtl), qPrintable(run.describe()));
    // Whatever it says about them, the hops it shows are the real ones.
    for (const TraceHop &hop : run.output.hops) {
      // A TTL up to routers must show that router, and any higher TTL must show the target. This
      // holds no matter what annotation was printed.
      const QString expected =
          hop.ttl <= routers ? chain.routerAddress(hop.ttl) : chain.targetAddress();
      QVERIFY2(hop.addresses == QStringList{expected}, qPrintable(run.describe()));
    }
    // Without this check, empty output would pass the loop above without testing anything.
    QVERIFY2(run.output.hop(1), qPrintable(run.describe()));
  }

  void throughMasquerade_data() {
    QTest::addColumn<QString>("protocol");
    QTest::newRow("nat") << "nat";
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("udp") << "udp";
    QTest::newRow("icmp") << "icmp";
  }

  void throughMasquerade() {
    QFETCH(QString, protocol);
    ChainLab chain("nat", 3);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    // Router 1 masquerades the traffic. firstRepliers uses lastTtl as its range, so the route must
    // be exactly r1 r2 r3 t, four rows long.
    QVERIFY2(chain.masqueradeAt(1), qPrintable(chain.lab().lastError()));
    const TraceRun run = runTrace(chain.lab(), chain.tracer(), QUICK + QStringList{"-P", protocol},
                                  chain.targetAddress());
    QVERIFY2(run.ran(), qPrintable(run.describe()));
    TRACE_COMPARE(firstRepliers(run.output, run.output.lastTtl()), addresses(chain, "r1 r2 r3 t"),
                  run);
    QVERIFY2(run.output.reached, qPrintable(run.describe()));
    QVERIFY2(!run.output.hasAnnotation("no reply from target"), qPrintable(run.describe()));
  }

  void balancedHop_data() {
    QTest::addColumn<QString>("protocol");
    QTest::newRow("icmp") << "icmp";
    QTest::newRow("udp") << "udp";
    QTest::newRow("tcp") << "tcp";
  }

  // r1 alternates packets between two routers: TTL 2 has two repliers.
  void balancedHop() {
    QFETCH(QString, protocol);
    // Per-packet balancing plus four probes per TTL give each branch a chance to receive probes.
    // The repliers are sorted before the comparison, so their order does not matter. The
    // comparison holds only if branchAddresses() lists the branches in that same sorted order.
    EcmpLab ecmp("ecmp", EcmpLab::Balance::PerPacket);
    QVERIFY2(ecmp.ok(), qPrintable(ecmp.lab().lastError()));
    const TraceRun run =
        runTrace(ecmp.lab(), ecmp.tracer(), QUICK + QStringList{"-P", protocol, "-q", "4"},
                 ecmp.targetAddress());
    QVERIFY2(run.ran(), qPrintable(run.describe()));
    const TraceHop *first = run.output.hop(1);
    const TraceHop *branches = run.output.hop(2);
    QVERIFY2(first && branches, qPrintable(run.describe()));
    TRACE_COMPARE(first->addresses, QStringList{ecmp.firstRouterAddress()}, run);
    QStringList seen = branches->addresses;
    seen.sort();
    QVERIFY2(seen == ecmp.branchAddresses(), qPrintable(run.describe()));
    TRACE_COMPARE(run.output.ttlsOf(ecmp.targetAddress()), QList<int>{4}, run);
    TRACE_COMPARE(run.output.lastTtl(), 4, run);
  }

  // hops holds the expected first repliers as tokens. In the max ttl rows there are four routers
  // but -m 3, so the trace stops at r3 without reaching the target.
  void endConditions_data() {
    QTest::addColumn<int>("routers");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("hops");
    QTest::addColumn<bool>("reached");
    QTest::newRow("target reached, icmp") << 3 << QStringList{"-P", "icmp"} << "r1 r2 r3 t" << true;
    QTest::newRow("target reached, tcp") << 3 << QStringList{"-P", "tcp"} << "r1 r2 r3 t" << true;
    QTest::newRow("max ttl, icmp")
        << 4 << QStringList{"-P", "icmp", "-m", "3"} << "r1 r2 r3" << false;
    QTest::newRow("max ttl, udp") << 4 << QStringList{"-P", "udp", "-m", "3"} << "r1 r2 r3"
                                  << false;
  }

  void endConditions() {
    QFETCH(int, routers);
    QFETCH(QStringList, args);
    QFETCH(QString, hops);
    QFETCH(bool, reached);
    ChainLab chain("end", routers);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    const TraceRun run = runTrace(chain.lab(), chain.tracer(), QUICK + args, chain.targetAddress());
    QVERIFY2(run.ran(), qPrintable(run.describe()));
    const QStringList expected = addresses(chain, hops);
    // The expected route length is the token count; for example, "r1 r2 r3 t" gives 4.
    TRACE_COMPARE(run.output.lastTtl(), int(expected.size()), run);
    TRACE_COMPARE(firstRepliers(run.output, int(expected.size())), expected, run);
    TRACE_COMPARE(run.output.reached, reached, run);
    // The target must appear at some TTL exactly when the trace is marked reached.
    TRACE_COMPARE(run.output.ttlsOf(chain.targetAddress()).isEmpty(), !reached, run);
  }

  // Ctrl-C ends a trace at once, even while every probe waits out a
  // minute-long timeout on a silent path.
  void interruptEndsALongWait_data() {
    // Each mode runs over a path where routers 1 and 2 are silent and the target drops echo and
    // SYN probes, so no probe gets an answer.
    QTest::addColumn<QString>("protocol");
    QTest::newRow("icmp") << "icmp";
    QTest::newRow("udp") << "udp";
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("nat") << "nat";
  }

  void interruptEndsALongWait() {
    QFETCH(QString, protocol);
    ChainLab chain("stop", 2);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QVERIFY2(chain.apply("silent:1+silent:2+dropecho+dropsyn"),
             qPrintable(chain.lab().lastError()));
    // The signal goes once the trace has started (its first line is out, so its handler is in
    // place), and the script measures from the signal to the driver's end.
    const QString script = QStringLiteral(
        "\"$0\" -n -w 60000 -P \"$1\" \"$2\" > /tmp/crv-stop-$$.out 2>&1 & pid=$!\n"
        "n=0; while ! grep -q Tracing /tmp/crv-stop-$$.out && [ $n -lt 200 ]; do sleep 0.05; "
        "n=$((n+1)); done\n"
        "sleep 0.5; start=$(date +%s%N); kill -INT $pid; wait $pid; rc=$?; end=$(date +%s%N)\n"
        "rm -f /tmp/crv-stop-$$.out\n"
        "echo \"rc=$rc ms=$(( (end - start) / 1000000 ))\"\n");
    // With sh -c, the words after the script become $0, $1 and $2: the program, the protocol and
    // the target. The script polls at most 200 times, 0.05 s apart, for the Tracing line. If the
    // 30 s limit runs out, finished is false.
    const Lab::Outcome outcome = chain.lab().execOutcome(
        chain.tracer(), {"sh", "-c", script, traceProgram(), protocol, chain.targetAddress()},
        30000);
    QVERIFY2(outcome.finished, "the trace went on after Ctrl-C");
    const QRegularExpressionMatch m = QRegularExpression(R"(rc=(\d+) ms=(\d+))").match(outcome.out);
    QVERIFY2(m.hasMatch(), qPrintable(outcome.out + outcome.err));
    // 130 is 128 plus SIGINT's number, 2.
    QCOMPARE(m.captured(1).toInt(), 130);
    // A few milliseconds in fact, and the sanitizers' checks at the exit (a second or two on a
    // busy machine); waiting out the probes' timeout takes a minute.
    qInfo("from Ctrl-C to the end of the trace: %s ms", qPrintable(m.captured(2)));
    // 10 s is well under the 60 s that waiting out one probe's timeout would take.
    QVERIFY2(m.captured(2).toInt() < 10000, qPrintable(outcome.out));
  }

  // Each situation is paired with a substring that stderr must contain.
  void setupFailures_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    QTest::newRow("no route") << "no route"
                              << "Failed to discover an appropriate interface";
    QTest::newRow("no raw-socket right") << "unprivileged"
                                         << "VKT: raw socket:";
  }

  void setupFailures() {
    QFETCH(QString, situation);
    QFETCH(QString, message);
    ChainLab chain("fail", 1);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QStringList prefix;
    if (situation == "no route") {
      QVERIFY2(chain.lab().exec(chain.tracer(), {"ip", "route", "del", "198.18.0.0/15"}),
               qPrintable(chain.lab().lastError()));
    } else {
      // setpriv runs the driver as uid and gid 65534 with no supplementary groups, and empties the
      // inheritable and bounding capability sets, so the driver gets no raw-socket right.
      prefix = {"setpriv",        "--reuid=65534",   "--regid=65534",
                "--clear-groups", "--inh-caps=-all", "--bounding-set=-all"};
    }
    const TraceRun run =
        runTrace(chain.lab(), chain.tracer(), QUICK, chain.targetAddress(), prefix);
    // ran() would require exit 0, so these checks instead require a nonzero exit without a crash,
    // and then a stderr free of sanitizer reports.
    QVERIFY2(run.outcome.finished && !run.outcome.crashed, qPrintable(run.describe()));
    QVERIFY2(run.outcome.exitCode != 0, qPrintable(run.describe()));
    QVERIFY2(run.outcome.err.contains(message), qPrintable(run.describe()));
    QVERIFY2(run.clean(), qPrintable(run.describe()));
    // A failed setup must produce no hop rows.
    QVERIFY2(run.output.hops.isEmpty(), qPrintable(run.describe()));
  }
};

// Because the Q_OBJECT class is defined in this .cpp file, its moc output is included here, and
// QTEST_GUILESS_MAIN supplies a main without a GUI application.
QTEST_GUILESS_MAIN(TestTraceLab)
#include "tst_trace_lab.moc"
