// Whole traces by corvane-trace over lab paths like the internet's: delays
// (a delay line on a router's forward path) and VPN tunnels. Open ports stay
// open, late replies are credited to the probes they answer, nothing is
// concluded while replies are on their way, a target at the first hop ends
// the route there, and a tun device carries a trace.
#include <QRegularExpression>
#include <QtTest>

#include "lab.h"
#include "trace_run.h"
#include "traceroute_output.h"

namespace {

// The round trips a row shows, in milliseconds.
QList<double> timesOf(const TraceHop &hop) {
  QList<double> times;
  static const QRegularExpression time(R"((\d+(?:\.\d+)?)ms)");
  for (auto it = time.globalMatch(hop.line); it.hasNext();) {
    times << it.next().captured(1).toDouble();
  }
  return times;
}

QString timesText(const TraceHop &hop) {
  QStringList parts;
  for (double t : timesOf(hop)) parts << QString::number(t);
  return parts.join(' ');
}

}  // namespace

class TestTraceDelay : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    const QString problem = traceLabProblem();
    if (!problem.isEmpty()) QFAIL(qPrintable(problem));
  }

  // The target's handshake answer proves the port open, even when a later
  // probe of the same address and port pair is refused while the first
  // connection is half open; the target's round trips are its own.
  void openPortStaysOpen_data() {
    QTest::addColumn<QString>("protocol");
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("adaptive") << "adaptive";
    QTest::newRow("nat") << "nat";
  }

  void openPortStaysOpen() {
    QFETCH(QString, protocol);
    ChainLab chain("open", 2);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QVERIFY2(chain.apply("delay:1:50+listen:80"), qPrintable(chain.lab().lastError()));
    const TraceRun run =
        runTrace(chain.lab(), chain.tracer(), {"-n", "-w", "1000", "-P", protocol, "-p", "80"},
                 chain.targetAddress());
    QVERIFY2(run.ran(), qPrintable(run.describe()));
    const TraceHop *target = run.output.hop(3);
    QVERIFY2(target && target->addresses == QStringList{chain.targetAddress()},
             qPrintable(run.describe()));
    QVERIFY2(target->notes.contains("target open"), qPrintable(run.describe()));
    QCOMPARE(run.output.lastTtl(), 3);
    for (double t : timesOf(*target)) {
      QVERIFY2(t >= 50 && t < 150, qPrintable(timesText(*target) + "\n" + run.describe()));
    }
  }

  // With 150 ms on the path and the target at the last TTL allowed, every
  // probe's reply is waited for: the target is reached as traceroute
  // reaches it, and every hop keeps both of its replies.
  void repliesOnTheirWayAreWaitedFor_data() {
    QTest::addColumn<QString>("protocol");
    QTest::newRow("icmp") << "icmp";
    QTest::newRow("udp") << "udp";
    QTest::newRow("tcp") << "tcp";
  }

  void repliesOnTheirWayAreWaitedFor() {
    QFETCH(QString, protocol);
    ChainLab chain("late", 5);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QVERIFY2(chain.apply("delay:1:150"), qPrintable(chain.lab().lastError()));
    const QString flag = protocol == "icmp" ? "-I" : protocol == "udp" ? "-U" : "-T";
    const TracerouteRun reference =
        runTraceroute(chain.lab(), chain.tracer(), {flag, "-m", "6", "-q", "2", "-w", "1"},
                      chain.targetAddress());
    QVERIFY2(reference.addresses(6).contains(chain.targetAddress()), qPrintable(reference.text));

    const TraceRun run =
        runTrace(chain.lab(), chain.tracer(), {"-n", "-w", "1000", "-m", "6", "-P", protocol},
                 chain.targetAddress());
    QVERIFY2(run.ran(), qPrintable(run.describe()));
    QVERIFY2(run.output.reached, qPrintable(run.describe()));
    QCOMPARE(run.output.lastTtl(), 6);
    for (int ttl = 1; ttl <= 6; ++ttl) {
      const TraceHop *hop = run.output.hop(ttl);
      QVERIFY2(hop && hop->replies == 2, qPrintable(run.describe()));
    }
  }

  // Round trips of 900 ms against an 800 ms timeout: each UDP probe's late
  // error is credited to the probe it quotes and timed from it.
  void lateUdpRepliesKeepTheirProbe() {
    ChainLab chain("udplate", 2);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QVERIFY2(chain.apply("delay:1:900"), qPrintable(chain.lab().lastError()));
    const TraceRun run = runTrace(chain.lab(), chain.tracer(), {"-n", "-w", "800", "-P", "udp"},
                                  chain.targetAddress());
    QVERIFY2(run.ran(), qPrintable(run.describe()));
    for (int ttl = 2; ttl <= 3; ++ttl) {
      const TraceHop *hop = run.output.hop(ttl);
      QVERIFY2(hop && !timesOf(*hop).isEmpty(), qPrintable(run.describe()));
      for (double t : timesOf(*hop)) {
        QVERIFY2(t >= 900 && t < 1200, qPrintable(timesText(*hop) + "\n" + run.describe()));
      }
    }
  }

  // A route through a tun device with its own address, as VPN clients set
  // it up: the tun carries the trace, from the tun's address.
  void throughAVpnTunnel_data() {
    QTest::addColumn<QString>("protocol");
    QTest::newRow("icmp") << "icmp";
    QTest::newRow("udp") << "udp";
    QTest::newRow("tcp") << "tcp";
  }

  void throughAVpnTunnel() {
    QFETCH(QString, protocol);
    ChainLab chain("vpn", 2);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QVERIFY2(chain.apply("tun:0"), qPrintable(chain.lab().lastError()));
    const TraceRun run =
        runTrace(chain.lab(), chain.tracer(), {"-n", "-w", "1000", "-v", "1", "-P", protocol},
                 chain.targetAddress());
    QVERIFY2(run.ran(), qPrintable(run.describe()));
    QCOMPARE(run.output.lastTtl(), 3);
    QVERIFY2(run.output.hop(3)->addresses == QStringList{chain.targetAddress()},
             qPrintable(run.describe()));
    QVERIFY2(run.outcome.out.contains("Using device tun0") &&
                 run.outcome.out.contains(chain.tracerTunAddress()),
             qPrintable(run.describe()));
  }

  // A target one hop away that answers after the next probes went out:
  // the route is one hop long, and the UDP banner names one port.
  void targetAtTheFirstHop_data() {
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("banner");  // the end of the banner line
    QTest::newRow("icmp") << "icmp"
                          << "";
    QTest::newRow("udp") << "udp"
                         << ":33434-33434/udp";
    QTest::newRow("tcp") << "tcp"
                         << ":80/tcp";
  }

  void targetAtTheFirstHop() {
    QFETCH(QString, protocol);
    QFETCH(QString, banner);
    ChainLab chain("hop1", 0);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QVERIFY2(chain.respondAtTarget({"--delay", "60"}) >= 0, qPrintable(chain.lab().lastError()));
    QStringList args{"-n", "-w", "1000", "-P", protocol};
    if (protocol == "tcp")
      args << "-p"
           << "80";
    const TraceRun run = runTrace(chain.lab(), chain.tracer(), args, chain.targetAddress());
    QVERIFY2(run.ran(), qPrintable(run.describe()));
    QCOMPARE(run.output.lastTtl(), 1);
    QVERIFY2(
        run.output.hop(1) && run.output.hop(1)->addresses == QStringList{chain.targetAddress()},
        qPrintable(run.describe()));
    if (!banner.isEmpty()) QVERIFY2(run.output.banner.endsWith(banner), qPrintable(run.describe()));
  }
};

QTEST_GUILESS_MAIN(TestTraceDelay)
#include "tst_trace_delay.moc"
