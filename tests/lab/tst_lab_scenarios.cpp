// Every lab scenario checked with the system's traceroute: the lab builds
// the network each test of the tracer relies on, and its own programs
// (lab_listen, lab_responder, lab_delay_line) behave on the wire as they
// say.
#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtTest>

#include "lab.h"
#include "traceroute_output.h"

namespace {

// "r1 * t" -> the addresses a chain's hops should show.
QStringList expectedHops(const ChainLab &chain, const QString &tokens) {
  // Any other token, "*" included, is kept verbatim, which matches the "*" that firstAddress gives
  // for a silent hop. "rN" reads N with toInt, so "r12" would mean router 12.
  QStringList hops;
  for (const QString &token : tokens.split(' ', Qt::SkipEmptyParts)) {
    if (token == "t") {
      hops << chain.targetAddress();
    } else if (token.startsWith('r')) {
      hops << chain.routerAddress(token.mid(1).toInt());
    } else {
      hops << token;
    }
  }
  return hops;
}

// Gives one entry per TTL from 1 to the last parsed hop, so a TTL with no printed line still
// appears as "*" and does not shorten the list. A run with no hops gives an empty list.
QStringList firstAddresses(const TracerouteRun &run) {
  QStringList hops;
  for (int ttl = 1; ttl <= run.lastTtl(); ++ttl) hops << run.firstAddress(ttl);
  return hops;
}

// Empty when the run shows `expected` hop by hop, else what differs.
QString hopDifference(const TracerouteRun &run, const QStringList &expected) {
  const QStringList actual = firstAddresses(run);
  if (actual == expected) return {};
  // The whole traceroute output is attached, so a failing row shows what the command actually
  // printed.
  return QString("hops %1, expected %2; traceroute said:\n%3")
      .arg(actual.join(' '), expected.join(' '), run.text);
}

// Frames arriving on an interface of the calling thread's namespace.
class FrameCapture {
 public:
  // A SOCK_DGRAM packet socket delivers IPv4 datagrams without the link header, so offset 0 is the
  // IP header, which await and sourceOf rely on. Binding to the interface index limits capture to
  // that interface. If socket or bind fails, m_fd is -1 and ok() reports false.
  explicit FrameCapture(const char *interface) {
    m_fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
    sockaddr_ll bound{};
    bound.sll_family = AF_PACKET;
    bound.sll_protocol = htons(ETH_P_IP);
    bound.sll_ifindex = int(if_nametoindex(interface));
    if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr *>(&bound), sizeof bound) != 0) {
      close(m_fd);
      m_fd = -1;
    }
  }
  ~FrameCapture() {
    if (m_fd >= 0) close(m_fd);
  }
  bool ok() const { return m_fd >= 0; }
  // The first arriving datagram whose source is `from`, within `timeoutMs`.
  std::vector<uint8_t> await(const QString &from, int timeoutMs) {
    // inet_addr returns network byte order, the same order as the raw source bytes copied from
    // offset 12, so the two values compare directly.
    const uint32_t wanted = inet_addr(qPrintable(from));
    std::vector<uint8_t> found;
    receiveFor(timeoutMs, [&](std::vector<uint8_t> &datagram) {
      uint32_t source = 0;
      // Bytes 12 to 15 of the IPv4 header are the source address. receiveFor passes only datagrams
      // of at least 20 bytes, so this read stays within the buffer.
      std::memcpy(&source, &datagram[12], 4);
      // Returning true keeps receiving, and false stops at the first match. On timeout `found`
      // stays empty, and callers test for that.
      if (source != wanted) return true;
      found = std::move(datagram);
      return false;
    });
    return found;
  }
  // Every datagram arriving within `forMs`.
  std::vector<std::vector<uint8_t>> collect(int forMs) {
    std::vector<std::vector<uint8_t>> arrived;
    receiveFor(forMs, [&](std::vector<uint8_t> &datagram) {
      arrived.push_back(std::move(datagram));
      // Always true, so collection lasts the whole window even after many arrivals.
      return true;
    });
    return arrived;
  }

 private:
  // Hands each arriving IPv4 datagram (at least a header long, not our own) to `take` until
  // `forMs` have passed or `take` returns false.
  template <typename Take>
  void receiveFor(int forMs, Take take) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < forMs) {
      pollfd pfd{m_fd, POLLIN, 0};
      // The poll timeout is what remains of `forMs`, so the loop as a whole stays within it. A
      // timeout or error only re-checks the clock.
      if (poll(&pfd, 1, int(forMs - timer.elapsed())) <= 0) continue;
      // Each datagram gets a fresh buffer, so `take` may move it away without the next receive
      // overwriting it.
      std::vector<uint8_t> buffer(4096);
      sockaddr_ll sender{};
      socklen_t length = sizeof sender;
      const ssize_t n = recvfrom(m_fd, buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr *>(&sender), &length);
      // 20 bytes is the smallest IPv4 header. PACKET_OUTGOING marks frames this host sent itself,
      // such as the probes the tests send out through the same interface.
      if (n < 20 || sender.sll_pkttype == PACKET_OUTGOING) continue;
      buffer.resize(size_t(n));
      if (!take(buffer)) return;
    }
  }

  int m_fd = -1;
};

// Dotted form of bytes 12 to 15, the source address. The caller must pass at least 16 bytes.
QString sourceOf(const std::vector<uint8_t> &datagram) {
  return QString("%1.%2.%3.%4")
      .arg(datagram[12])
      .arg(datagram[13])
      .arg(datagram[14])
      .arg(datagram[15]);
}

// The "time=X ms" of every reply `ping` printed.
QList<double> pingRoundTrips(const QString &text) {
  // Only reply lines carry "time=... ms". The summary's "time 2003ms" has no "=", so it is not
  // counted.
  static const QRegularExpression time(R"(time=([0-9.]+) ms)");
  QList<double> times;
  for (auto m = time.globalMatch(text); m.hasNext();) times << m.next().captured(1).toDouble();
  return times;
}

// The source address lab_responder is told to forge. The capture waits for this address, so the
// injected reply can be told apart from the real router replies.
const QString INJECTED_FROM = "198.18.200.1";

}  // namespace

class TestLabScenarios : public QObject {
  Q_OBJECT
 private slots:
  // Fails the whole run at once if the lab cannot be built, or if either tool does not exit 0
  // within 5 seconds. Otherwise every row would fail later with less clear output.
  void initTestCase() {
    QString why;
    if (!Lab::available(&why)) QFAIL(qPrintable(why));
    for (const QStringList &tool :
         {QStringList{"traceroute", "--version"}, QStringList{"ping", "-V"}}) {
      QProcess p;
      p.start(tool.first(), tool.mid(1));
      if (!p.waitForFinished(5000) || p.exitCode() != 0) {
        QFAIL(qPrintable(tool.first() + " is missing (tools/install-deps.sh installs it)"));
      }
    }
  }

  void scenarios_data() {
    QTest::addColumn<int>("routers");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("hops");  // expected first replier per TTL
    QTest::addColumn<QString>("mark");  // expected on the last hop, "" = none

    // One probe per hop with a one-second wait, so each silent hop adds about a second.
    const QStringList quick{"-q", "1", "-w", "1"};
    QTest::newRow("plain icmp") << 3 << "plain" << quick + QStringList{"-I"} << "r1 r2 r3 t"
                                << "";
    QTest::newRow("plain udp") << 3 << "plain" << quick + QStringList{"-U"} << "r1 r2 r3 t"
                               << "";
    QTest::newRow("plain tcp") << 3 << "plain" << quick + QStringList{"-T"} << "r1 r2 r3 t"
                               << "";
    QTest::newRow("silent router icmp")
        << 3 << "silent:2" << quick + QStringList{"-I"} << "r1 * r3 t"
        << "";
    QTest::newRow("silent router udp")
        << 3 << "silent:2" << quick + QStringList{"-U"} << "r1 * r3 t"
        << "";
    QTest::newRow("syn-only firewall passes syn")
        << 3 << "synonly:2" << quick + QStringList{"-T"} << "r1 r2 r3 t"
        << "";
    QTest::newRow("syn-only firewall passes icmp")
        << 3 << "synonly:2" << quick + QStringList{"-I"} << "r1 r2 r3 t"
        << "";
    // -m 4 caps the trace at four hops, so traceroute stops once the firewall drops probes. The
    // two stars are TTL 3 and 4.
    QTest::newRow("syn-only firewall drops fin")
        << 3 << "synonly:2" << quick + QStringList{"-T", "-O", "fin", "-m", "4"} << "r1 r2 * *"
        << "";
    QTest::newRow("syn-only firewall drops syn+ack")
        << 3 << "synonly:2" << quick + QStringList{"-T", "-O", "syn,ack", "-m", "4"} << "r1 r2 * *"
        << "";
    // Only three hops: router 2 answers the third probe with !X, which ends the trace there, and
    // the mark sits on that last hop.
    QTest::newRow("prohibited udp") << 3 << "prohibit:2" << quick + QStringList{"-U"} << "r1 r2 r2"
                                    << "!X";
    QTest::newRow("prohibited tcp") << 3 << "prohibit:2" << quick + QStringList{"-T"} << "r1 r2 r2"
                                    << "!X";
    QTest::newRow("prohibited icmp") << 3 << "prohibit:2" << quick + QStringList{"-I"} << "r1 r2 r2"
                                     << "!X";
    QTest::newRow("masquerade icmp")
        << 3 << "masquerade:1" << quick + QStringList{"-I"} << "r1 r2 r3 t"
        << "";
    QTest::newRow("masquerade udp")
        << 3 << "masquerade:1" << quick + QStringList{"-U"} << "r1 r2 r3 t"
        << "";
    QTest::newRow("masquerade tcp")
        << 3 << "masquerade:1" << quick + QStringList{"-T"} << "r1 r2 r3 t"
        << "";
    // -O info makes TCP traceroute print the target's reply flags, for example <syn,ack> from the
    // listener on 8080 and <rst,ack> for the closed 8081 below.
    QTest::newRow("open port") << 2 << "listen:8080"
                               << quick + QStringList{"-T", "-p", "8080", "-O", "info"} << "r1 r2 t"
                               << "<syn,ack>";
    QTest::newRow("closed port") << 2 << "plain"
                                 << quick + QStringList{"-T", "-p", "8081", "-O", "info"}
                                 << "r1 r2 t"
                                 << "<rst,ack>";
    QTest::newRow("syn dropped at target")
        << 2 << "dropsyn" << quick + QStringList{"-T", "-m", "3"} << "r1 r2 *"
        << "";
    QTest::newRow("echo dropped at target")
        << 2 << "dropecho" << quick + QStringList{"-I", "-m", "3"} << "r1 r2 *"
        << "";
    // The same dropecho scenario as the row above, but with UDP probes. The row expects the target
    // to answer them, so it appears as the last hop.
    QTest::newRow("udp port unreachable at target")
        << 2 << "dropecho" << quick + QStringList{"-U"} << "r1 r2 t"
        << "";
    QTest::newRow("target ignores fin")
        << 2 << "dropfin" << quick + QStringList{"-T", "-O", "fin", "-m", "3"} << "r1 r2 *"
        << "";
    QTest::newRow("target answers syn+ack")
        << 2 << "dropfin" << quick + QStringList{"-T", "-O", "syn,ack,info"} << "r1 r2 t"
        << "<rst>";
    QTest::newRow("delayed router udp")
        << 3 << "delay:2:100" << quick + QStringList{"-U"} << "r1 r2 r3 t"
        << "";
    QTest::newRow("delayed router tcp")
        << 3 << "delay:2:100" << quick + QStringList{"-T"} << "r1 r2 r3 t"
        << "";
    QTest::newRow("tracer behind a tun, icmp")
        << 2 << "tun:0" << quick + QStringList{"-I"} << "r1 r2 t"
        << "";
    QTest::newRow("tracer behind a tun, tcp")
        << 2 << "tun:0" << quick + QStringList{"-T"} << "r1 r2 t"
        << "";
    // Two scenarios joined by "+" in one string, both given to a single apply call.
    QTest::newRow("tracer behind a tun, delayed router")
        << 3 << "tun:20+delay:1:100" << quick + QStringList{"-U"} << "r1 r2 r3 t"
        << "";
  }

  void scenarios() {
    QFETCH(int, routers);
    QFETCH(QString, scenario);
    QFETCH(QStringList, options);
    QFETCH(QString, hops);
    QFETCH(QString, mark);
    ChainLab chain("scn", routers);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QVERIFY2(chain.apply(scenario), qPrintable(chain.lab().lastError()));
    const TracerouteRun run =
        runTraceroute(chain.lab(), chain.tracer(), options, chain.targetAddress());
    // Exit code 0 is required even for rows that end in stars or !X.
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.text));
    const QString difference = hopDifference(run, expectedHops(chain, hops));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // lastTtl is 0 when nothing was parsed. hop(0) is then null and QVERIFY fails here, before any
    // dereference.
    const TracerouteHop *last = run.hop(run.lastTtl());
    QVERIFY(last);
    if (mark.isEmpty()) {
      QVERIFY2(last->marks.isEmpty(), qPrintable(run.text));
    } else {
      // Only membership is checked, so other marks on the same hop do not fail the row.
      QVERIFY2(last->marks.contains(mark), qPrintable(run.text));
    }
  }

  void masqueradeHidesTheTracer_data() {
    QTest::addColumn<bool>("masquerade");
    QTest::addColumn<QString>("peer");
    QTest::newRow("plain") << false << "198.18.0.1";
    QTest::newRow("masquerading first router") << true << "198.18.1.1";
  }

  // The target's listener sees who connects: the tracer itself, or the
  // masquerading router's right address.
  void masqueradeHidesTheTracer() {
    QFETCH(bool, masquerade);
    QFETCH(QString, peer);
    ChainLab chain("nat", 2);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    if (masquerade) QVERIFY2(chain.masqueradeAt(1), qPrintable(chain.lab().lastError()));
    const int listener = chain.listenAtTarget(8080);
    QVERIFY2(listener >= 0, qPrintable(chain.lab().lastError()));
    // bash's /dev/tcp redirection opens the TCP connection, so no client program is needed in the
    // namespace. The listener's output is then polled for up to 3 seconds.
    const QString connect = QString("exec 3<>/dev/tcp/%1/8080").arg(chain.targetAddress());
    QVERIFY2(chain.lab().exec(chain.tracer(), {"bash", "-c", connect}),
             qPrintable(chain.lab().lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(chain.lab().output(listener).contains("accepted " + peer + ":"), 3000);
  }

  void lossDropsAShare_data() {
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("fewest");  // replies out of 30 probes
    QTest::addColumn<int>("most");
    QTest::newRow("none") << 0 << 30 << 30;
    // 50% loss over 30 probes averages 15 replies. The 3 to 27 bounds keep an unlucky random run
    // from failing.
    QTest::newRow("half") << 50 << 3 << 27;
    QTest::newRow("all") << 100 << 0 << 0;
  }

  void lossDropsAShare() {
    QFETCH(int, percent);
    QFETCH(int, fewest);
    QFETCH(int, most);
    ChainLab chain("loss", 2);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QVERIFY2(chain.lossAt(1, percent), qPrintable(chain.lab().lastError()));
    int replies = 0;
    for (int round = 0; round < 3; ++round) {
      // -f 3 -m 3 probes only TTL 3, which is the target behind two routers. Ten probes go out
      // together (-N 10), each waiting half a second, so three rounds give the 30 probes the
      // bounds count.
      const TracerouteRun run = runTraceroute(
          chain.lab(), chain.tracer(),
          {"-I", "-q", "10", "-N", "10", "-w", "0.5", "-f", "3", "-m", "3"}, chain.targetAddress());
      QVERIFY2(run.finished && run.hop(3), qPrintable(run.text));
      // Each unanswered probe prints one "*", so replies at this hop are 10 minus its stars.
      replies += 10 - run.hop(3)->stars;
      // Whenever anything answered at TTL 3, the first replier must be the target.
      if (run.hop(3)->stars < 10) QCOMPARE(run.firstAddress(3), chain.targetAddress());
    }
    QVERIFY2(replies >= fewest && replies <= most, qPrintable(QString::number(replies)));
  }

  void ecmp_data() {
    QTest::addColumn<bool>("perPacket");
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("repliersAtTwo");
    // Varying UDP ports make each probe its own flow, so per-flow hashing can reach both branches.
    // ICMP echo probes share one flow and stay on one branch.
    QTest::newRow("per flow, udp ports vary") << false << "-U" << 2;
    QTest::newRow("per flow, icmp is one flow") << false << "-I" << 1;
    QTest::newRow("per packet, icmp") << true << "-I" << 2;
    QTest::newRow("per packet, tcp") << true << "-T" << 2;
  }

  void ecmp() {
    QFETCH(bool, perPacket);
    QFETCH(QString, method);
    QFETCH(int, repliersAtTwo);
    EcmpLab ecmp("ecmp", perPacket ? EcmpLab::Balance::PerPacket : EcmpLab::Balance::PerFlow);
    QVERIFY2(ecmp.ok(), qPrintable(ecmp.lab().lastError()));
    // Ten flows can all hash onto one branch now and then (or a busy machine can lose a
    // branch's late replies): a second or third run adds what the first did not see.
    TracerouteRun run;
    QStringList atTwo;
    // At most three runs, stopping early once the expected number of distinct TTL 2 repliers is
    // seen.
    for (int attempt = 0; attempt < 3 && atTwo.size() < repliersAtTwo; ++attempt) {
      run = runTraceroute(ecmp.lab(), ecmp.tracer(), {method, "-q", "10", "-w", "1"},
                          ecmp.targetAddress());
      QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.text));
      for (const QString &a : run.addresses(2))
        if (!atTwo.contains(a)) atTwo << a;
    }
    // TTL 1, 3 and 4 are checked on the last run only. The TTL 2 set is the union over all runs.
    QCOMPARE(run.addresses(1), QStringList{ecmp.firstRouterAddress()});
    QCOMPARE(atTwo.size(), repliersAtTwo);
    for (const QString &a : atTwo) {
      QVERIFY2(ecmp.branchAddresses().contains(a), qPrintable(run.text));
    }
    QCOMPARE(run.addresses(3), QStringList{ecmp.lastRouterAddress()});
    QCOMPARE(run.addresses(4), QStringList{ecmp.targetAddress()});
    // Four hops: the first router, one branch, the last router, then the target.
    QCOMPARE(run.lastTtl(), 4);
  }

  void routeRemovedLater() {
    ChainLab chain("noroute", 1);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    // The first trace has to finish inside the 700 ms. The route check just before it confirms the
    // route is still there.
    QVERIFY2(chain.removeTracerRouteAfter(700), qPrintable(chain.lab().lastError()));
    QString routes;
    QVERIFY(chain.lab().exec(chain.tracer(), {"ip", "route", "show", "198.18.0.0/15"}, &routes));
    QVERIFY2(routes.contains("198.18.0.0/15"), qPrintable(routes));
    const TracerouteRun before = runTraceroute(chain.lab(), chain.tracer(),
                                               {"-I", "-q", "1", "-w", "1"}, chain.targetAddress());
    // With one router, TTL 2 is the target.
    QCOMPARE(before.firstAddress(2), chain.targetAddress());
    // Polls for up to 3 seconds until the route listing comes back empty.
    QTRY_VERIFY_WITH_TIMEOUT(
        chain.lab().exec(chain.tracer(), {"ip", "route", "show", "198.18.0.0/15"}, &routes) &&
            routes.trimmed().isEmpty(),
        3000);
    const TracerouteRun after = runTraceroute(chain.lab(), chain.tracer(),
                                              {"-I", "-q", "1", "-w", "1"}, chain.targetAddress());
    // The test expects "unreachable" somewhere in the output, in any case. firstAddress(1) is "*"
    // both when hop 1 had no replier and when no hop was parsed.
    QVERIFY2(after.text.contains("unreachable", Qt::CaseInsensitive), qPrintable(after.text));
    QCOMPARE(after.firstAddress(1), QString("*"));
  }

  void delayedRouter_data() {
    QTest::addColumn<int>("routers");
    QTest::addColumn<int>("k");  // the delaying router
    QTest::addColumn<int>("ms");
    QTest::newRow("second of three, 150 ms") << 3 << 2 << 150;
    QTest::newRow("first of two, 80 ms") << 2 << 1 << 80;
  }

  // What router k forwards toward the target waits `ms`; the replies of
  // the routers up to k, and everything coming back, do not.
  void delayedRouter() {
    QFETCH(int, routers);
    QFETCH(int, k);
    QFETCH(int, ms);
    // 250 ms of slack over the added delay. With 150 ms, round trips from 150 up to, but not
    // including, 400 ms pass.
    const double most = ms + 250;
    ChainLab chain("delay", routers);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QVERIFY2(chain.apply(QString("delay:%1:%2").arg(k).arg(ms)),
             qPrintable(chain.lab().lastError()));

    QString ping;
    // Three echoes 200 ms apart, each waiting up to 2 seconds. Every round trip must include the
    // delay, because the echo crosses router k.
    QVERIFY2(chain.lab().exec(
                 chain.tracer(),
                 {"ping", "-n", "-c", "3", "-i", "0.2", "-W", "2", chain.targetAddress()}, &ping),
             qPrintable(chain.lab().lastError()));
    const QList<double> times = pingRoundTrips(ping);
    QCOMPARE(times.size(), 3);
    for (double t : times) QVERIFY2(t >= ms && t < most, qPrintable(ping));

    const TracerouteRun run =
        runTraceroute(chain.lab(), chain.tracer(), {"-q", "1", "-w", "3"}, chain.targetAddress());
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.text));
    QStringList hops;
    for (int i = 1; i <= routers; ++i) hops << QString("r%1").arg(i);
    const QString difference = hopDifference(run, expectedHops(chain, hops.join(' ') + " t"));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    for (int ttl = 1; ttl <= run.lastTtl(); ++ttl) {
      QCOMPARE(run.hop(ttl)->rttsMs.size(), 1);
      const double rtt = run.hop(ttl)->rttsMs.front();
      // With three routers and k = 2, TTL 1 and 2 must stay under 50 ms. TTL 3 and 4 must fall
      // between 150 and 400 ms.
      if (ttl <= k) {
        QVERIFY2(rtt < 50, qPrintable(run.text));
      } else {
        QVERIFY2(rtt >= ms && rtt < most, qPrintable(run.text));
      }
    }
  }

  void delayedRouterExpiresOnce_data() {
    QTest::addColumn<int>("ttl");
    QTest::addColumn<int>("replier");  // router number
    QTest::newRow("expires at the delaying router") << 2 << 2;
    QTest::newRow("expires just behind it") << 3 << 3;
  }

  // A probe that runs out at the delaying router gets one time-exceeded
  // from it; one a hop further gets one from the next router and none
  // from the delaying one, whose re-injection must not cost a hop.
  void delayedRouterExpiresOnce() {
    QFETCH(int, ttl);
    QFETCH(int, replier);
    ChainLab chain("expire", 3);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QVERIFY2(chain.delayAt(2, 100), qPrintable(chain.lab().lastError()));
    std::vector<std::vector<uint8_t>> arrived;
    bool captured = false;
    // Runs the lambda in the tracer's namespace, so the capture and the probe use its interfaces.
    // `captured` records whether the packet socket opened, since a failure inside cannot call
    // QVERIFY.
    QVERIFY(runInNamespace(chain.tracer(), [&] {
      FrameCapture capture("right");
      if (!capture.ok()) return;
      captured = true;
      const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      // The probe's TTL comes from the row: 2 makes it expire at router 2, and 3 one hop further.
      setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(33435);
      to.sin_addr.s_addr = inet_addr(qPrintable(chain.targetAddress()));
      // The 9 characters plus zero fill. All 12 bytes are sent.
      const char data[12] = "lab probe";
      sendto(fd, data, sizeof data, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
      // Collects for a whole second, so a second time-exceeded arriving late behind the 100 ms
      // delay would also be counted.
      arrived = capture.collect(1000);
      close(fd);
    }));
    QVERIFY(captured);
    QStringList icmpFrom;
    for (const auto &datagram : arrived) {
      // Byte 9 is the protocol. Byte 20, the first byte after a 20-byte header, is the ICMP type,
      // and 11 is time exceeded.
      if (datagram[9] == IPPROTO_ICMP && datagram.size() > 20 && datagram[20] == 11) {
        icmpFrom << sourceOf(datagram);
      }
    }
    // Exactly one entry: a time-exceeded from any other router, or a second one, fails.
    QCOMPARE(icmpFrom, QStringList{chain.routerAddress(replier)});
  }

  void tracerBehindTun_data() {
    QTest::addColumn<int>("ms");
    QTest::newRow("no delay") << 0;
    QTest::newRow("50 ms") << 50;
  }

  // The tracer's way into the lab is tun0 with its own address: the route
  // names it, traceroute goes through it, and the target sees its address.
  void tracerBehindTun() {
    QFETCH(int, ms);
    ChainLab chain("tun", 2);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QVERIFY2(chain.apply(QString("tun:%1").arg(ms)), qPrintable(chain.lab().lastError()));

    QString route;
    QVERIFY2(
        chain.lab().exec(chain.tracer(), {"ip", "route", "get", chain.targetAddress()}, &route),
        qPrintable(chain.lab().lastError()));
    // ip route get prints "dev NAME" and "src ADDRESS" between spaces. The spaces keep tun0 from
    // matching tun01, and an address from matching a longer one.
    QVERIFY2(
        route.contains(" dev tun0 ") && route.contains(" src " + chain.tracerTunAddress() + " "),
        qPrintable(route));

    const TracerouteRun run =
        runTraceroute(chain.lab(), chain.tracer(), {"-q", "1", "-w", "3"}, chain.targetAddress());
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.text));
    const QString difference = hopDifference(run, expectedHops(chain, "r1 r2 t"));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    for (const TracerouteHop &hop : run.hops) {
      QCOMPARE(hop.rttsMs.size(), 1);
      // Every hop, routers and target alike, lies behind the tun delay. So each single round trip
      // must be at least `ms` and below `ms` + 250.
      QVERIFY2(hop.rttsMs.front() >= ms && hop.rttsMs.front() < ms + 250, qPrintable(run.text));
    }

    const int listener = chain.listenAtTarget(8080);
    QVERIFY2(listener >= 0, qPrintable(chain.lab().lastError()));
    const QString connect = QString("exec 3<>/dev/tcp/%1/8080").arg(chain.targetAddress());
    QVERIFY2(chain.lab().exec(chain.tracer(), {"bash", "-c", connect}),
             qPrintable(chain.lab().lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(
        chain.lab().output(listener).contains("accepted " + chain.tracerTunAddress() + ":"), 3000);
  }

  // An interface added while the host runs shows with its address.
  void dummyInterface() {
    ChainLab chain("dummy", 1);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QString before;
    QVERIFY(chain.lab().exec(chain.tracer(), {"ip", "-4", "-o", "addr"}, &before));
    // Checking that extra0 is absent first makes the later match prove that addDummy created it.
    QVERIFY2(!before.contains("extra0"), qPrintable(before));
    QVERIFY2(chain.lab().addDummy(chain.tracer(), "extra0", "198.18.250.1/24"),
             qPrintable(chain.lab().lastError()));
    QString after;
    QVERIFY(chain.lab().exec(chain.tracer(), {"ip", "-4", "-o", "addr"}, &after));
    static const QRegularExpression added(R"(\bextra0\s+inet 198\.18\.250\.1/24\b)");
    QVERIFY2(added.match(after).hasMatch(), qPrintable(after));
    QString link;
    QVERIFY(chain.lab().exec(chain.tracer(), {"ip", "-o", "link", "show", "extra0"}, &link));
    // The flags inside <...> must contain UP as a whole word. "_" is a word character, so LOWER_UP
    // on its own does not match.
    QVERIFY2(link.contains(QRegularExpression("<[^>]*\\bUP\\b")), qPrintable(link));
    // The name is taken now.
    QVERIFY(!chain.lab().addDummy(chain.tracer(), "extra0", "198.18.251.1/24"));
  }

  void responder_data() {
    QTest::addColumn<QStringList>("responder");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("hops");
    QTest::addColumn<QString>("mark");
    const QStringList quick{"-q", "1", "-w", "1"};
    QTest::newRow("host, icmp") << QStringList{} << quick + QStringList{"-I"} << "r1 r2 t"
                                << "";
    QTest::newRow("host, udp") << QStringList{} << quick + QStringList{"-U"} << "r1 r2 t"
                               << "";
    QTest::newRow("host, tcp") << QStringList{} << quick + QStringList{"-T", "-O", "info"}
                               << "r1 r2 t"
                               << "<rst,ack>";
    QTest::newRow("syn+ack") << QStringList{"--answer", "synack"}
                             << quick + QStringList{"-T", "-O", "info"} << "r1 r2 t"
                             << "<syn,ack>";
    // The target answers time-exceeded, so traceroute never sees the destination answer and keeps
    // going to -m 5. TTL 3 to 5 all show the target.
    QTest::newRow("router with nothing behind it")
        << QStringList{"--answer", "time-exceeded"} << quick + QStringList{"-I", "-m", "5"}
        << "r1 r2 t t t"
        << "";
    // Replies leave with the TTL the probe arrived with. TTL 3 arrives with 1, and that reply dies
    // at a router on the way back. TTL 4 arrives with 2 and dies too. TTL 5 arrives with 3 and
    // reaches the tracer, so the target appears there.
    QTest::newRow("reused ttl, icmp")
        << QStringList{"--reused-ttl"} << quick + QStringList{"-I", "-m", "6"} << "r1 r2 * * t"
        << "";
    QTest::newRow("reused ttl, tcp")
        << QStringList{"--reused-ttl"} << quick + QStringList{"-T", "-m", "6"} << "r1 r2 * * t"
        << "";
    QTest::newRow("duplicates") << QStringList{"--duplicate"} << quick + QStringList{"-I"}
                                << "r1 r2 t"
                                << "";
    // 1500 ms is longer than -w 1, so the late reply is not counted and TTL 3 shows "*".
    QTest::newRow("late beyond the wait")
        << QStringList{"--delay", "1500"} << quick + QStringList{"-I", "-m", "3"} << "r1 r2 *"
        << "";
    // 300 ms is well inside a 2-second wait, so the target still counts at TTL 3.
    QTest::newRow("late within the wait")
        << QStringList{"--delay", "300"} << QStringList{"-q", "1", "-w", "2", "-I"} << "r1 r2 t"
        << "";
  }

  // lab_responder standing in for the target.
  void responder() {
    QFETCH(QStringList, responder);
    QFETCH(QStringList, options);
    QFETCH(QString, hops);
    QFETCH(QString, mark);
    ChainLab chain("resp", 2);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    const int id = chain.respondAtTarget(responder);
    QVERIFY2(id >= 0, qPrintable(chain.lab().lastError()));
    const TracerouteRun run =
        runTraceroute(chain.lab(), chain.tracer(), options, chain.targetAddress());
    QVERIFY2(run.finished, qPrintable(run.text));
    const QString difference = hopDifference(run, expectedHops(chain, hops));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    if (!mark.isEmpty()) {
      QVERIFY2(run.hop(run.lastTtl())->marks.contains(mark), qPrintable(run.text));
    }
    // The responder must have logged a line with "probe proto", so the target's answers came from
    // it.
    QVERIFY2(chain.lab().output(id).contains("probe proto"), qPrintable(chain.lab().output(id)));
  }

  void hostileRepliesReachTheTracer_data() {
    QTest::addColumn<QString>("hostile");
    QTest::addColumn<int>("offset");  // a byte of the received datagram
    QTest::addColumn<int>("value");   // and what it holds; -1: the datagram's length
    // Outer IP header, ICMP header, quoted IP header, and 4 bytes of the quoted transport header:
    // 52 bytes.
    QTest::newRow("truncated quote") << "truncated-quote" << -1 << 20 + 8 + 20 + 4;
    // Offset 28 is the first byte of the quoted IP header, after 20 IP and 8 ICMP bytes. 0x4F is
    // version 4 with IHL 15, which claims 60 header bytes.
    QTest::newRow("quoted IHL 15") << "quote-ihl15" << 28 << 0x4F;
    QTest::newRow("quote too long") << "quote-too-long" << 28 << 0x46;
    // Offset 0 is the outer header itself: version 4 with IHL 4.
    QTest::newRow("outer IHL 4") << "outer-ihl-low" << 0 << 0x44;
    // Offset 37 is byte 9 of the quoted header, its protocol. 6 is TCP, while the probe sent here
    // is UDP.
    QTest::newRow("quoted protocol") << "quoted-protocol" << 37 << 6;
  }

  // Replies injected by lab_responder on the first router reach the
  // tracer's wire exactly as built, alongside the real ones.
  void hostileRepliesReachTheTracer() {
    QFETCH(QString, hostile);
    QFETCH(int, offset);
    QFETCH(int, value);
    ChainLab chain("inject", 2);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QVERIFY2(chain.injectAtRouter(1, {"--from", INJECTED_FROM, "--hostile", hostile}) >= 0,
             qPrintable(chain.lab().lastError()));
    std::vector<uint8_t> received;
    bool captured = false;
    QVERIFY(runInNamespace(chain.tracer(), [&] {
      FrameCapture capture("right");
      if (!capture.ok()) return;
      captured = true;
      const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(33435);
      to.sin_addr.s_addr = inet_addr(qPrintable(chain.targetAddress()));
      const char data[12] = "lab probe";
      sendto(fd, data, sizeof data, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
      // Waits up to 2 seconds for the first datagram whose source is INJECTED_FROM. Real replies
      // from other addresses are skipped.
      received = capture.await(INJECTED_FROM, 2000);
      close(fd);
    }));
    QVERIFY(captured);
    QVERIFY2(!received.empty(), "no injected reply arrived");
    if (offset < 0) {
      QCOMPARE(int(received.size()), value);
    } else {
      QVERIFY(size_t(offset) < received.size());
      QCOMPARE(int(received[size_t(offset)]), value);
    }
    // The real path is still there.
    const TracerouteRun run = runTraceroute(chain.lab(), chain.tracer(),
                                            {"-I", "-q", "1", "-w", "1"}, chain.targetAddress());
    // Router 1 still comes first at TTL 1, and the target at TTL 3.
    QCOMPARE(run.firstAddress(1), chain.routerAddress(1));
    QCOMPARE(run.firstAddress(3), chain.targetAddress());
  }
};

QTEST_GUILESS_MAIN(TestLabScenarios)
#include "tst_lab_scenarios.moc"
