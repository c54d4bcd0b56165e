// The engine on a real network of namespaces: probes built by the engine
// are accepted by Linux peers (which proves their checksums), interfaces
// are named from the namespace's real address table, and a host without
// a route fails cleanly.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <QtTest>
#include <optional>
#include <thread>

#include "capture.h"
#include "engine/codes.h"
#include "engine/execute.h"
#include "engine/interfaces.h"
#include "engine/prepare.h"
#include "engine/probe_build.h"
#include "engine/resolve.h"
#include "engine/session.h"
#include "lab.h"

namespace {

uint32_t ip(const QString &dotted) {
  // inet_addr yields network byte order, the same form that interface_address results and
  // VKT_ADDRESS_NONE are compared in.
  return inet_addr(qPrintable(dotted));
}

uint16_t be16(const std::vector<uint8_t> &b, size_t at) {
  // Reads big-endian without bounds checks, so every caller checks the size first.
  return uint16_t(b[at] << 8 | b[at + 1]);
}
uint32_t be32(const std::vector<uint8_t> &b, size_t at) {
  return uint32_t(be16(b, at)) << 16 | be16(b, at + 2);
}

// What came back for a probe, decoded with bounds checks.
struct Reply {
  QString kind;  // "rst", "synack", "icmp 11/0", "icmp 3/3", ...
  QString from;
  // The acknowledgment number of a TCP reply, in host order.
  uint32_t ack = 0;
  uint16_t quotedPort = 0;  // destination port in the quoted header
};

// Returns nullopt for anything too short, neither TCP nor ICMP, or not addressed to sport.
std::optional<Reply> decode(const std::vector<uint8_t> &b, uint16_t sport) {
  if (b.size() < 20) return std::nullopt;
  // The IHL nibble counts 32-bit words, so 0x45 gives 20 bytes.
  const size_t ihl = size_t(b[0] & 0x0F) * 4;
  // Both branches read at least 8 bytes past the IP header, so that much is required up front.
  if (ihl < 20 || b.size() < ihl + 8) return std::nullopt;
  in_addr from{};
  std::memcpy(&from, &b[12], 4);
  Reply r;
  r.from = inet_ntoa(from);
  if (b[9] == 6) {
    // A TCP reply needs its full 20-byte header, and its destination port at offset 2 must be our
    // source port.
    if (b.size() < ihl + 20 || be16(b, ihl + 2) != sport) return std::nullopt;
    const uint8_t flags = b[ihl + 13];
    // RST is tested first. SYN and ACK must both be set to count as a synack, and anything else is
    // plain "tcp".
    r.kind = (flags & 0x04) ? "rst" : (flags & 0x12) == 0x12 ? "synack" : "tcp";
    r.ack = be32(b, ihl + 8);
    return r;
  }
  if (b[9] == 1) {
    // The quoted datagram starts after the 8-byte ICMP header.
    const size_t quoted = ihl + 8;
    if (b.size() < quoted + 20) return std::nullopt;
    const size_t qihl = size_t(b[quoted] & 0x0F) * 4;
    // Four bytes past the quoted IP header cover both ports. The quoted source port must then
    // match ours.
    if (qihl < 20 || b.size() < quoted + qihl + 4) return std::nullopt;
    if (be16(b, quoted + qihl) != sport) return std::nullopt;  // not our probe
    // The ICMP type and code are the first two bytes after the outer IP header.
    r.kind = QString("icmp %1/%2").arg(b[ihl]).arg(b[ihl + 1]);
    r.quotedPort = be16(b, quoted + qihl + 2);
    return r;
  }
  return std::nullopt;
}

// Waits for the first reply to our source port on either receive socket.
std::optional<Reply> awaitReply(const VKTSession *s, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < timeoutMs) {
    pollfd fds[2] = {{s->recv_socket, POLLIN, 0}, {s->recv_tcp_socket, POLLIN, 0}};
    // recv_tcp_socket may be negative, in which case only the first socket is polled.
    const int nfds = s->recv_tcp_socket >= 0 ? 2 : 1;
    // The remaining time is recomputed on each pass, and a timeout or error simply loops until the
    // budget is spent.
    if (poll(fds, nfds, int(timeoutMs - timer.elapsed())) <= 0) continue;
    for (int i = 0; i < nfds; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      std::vector<uint8_t> buffer(2048);
      const ssize_t n = recv(fds[i].fd, buffer.data(), buffer.size(), 0);
      if (n <= 0) continue;
      buffer.resize(size_t(n));
      // Packets that do not decode as a reply to our port are dropped and waiting continues.
      if (auto reply = decode(buffer, uint16_t(s->sport))) return reply;
    }
  }
  return std::nullopt;
}

struct TraceOutcome {
  bool entered = false;
  std::vector<int32_t> errors;
  QString output;  // what the default printers wrote
  int32_t status = 0;
  int32_t targetHop = 0;
  QMap<int, QStringList> repliers;  // hop index -> replying addresses
  // descriptorsAfter starts at -1, so a run that never measures cannot match the default
  // descriptorsBefore of 0.
  int descriptorsBefore = 0, descriptorsAfter = -1;
};

// Runs one whole trace in the tracer's namespace.
TraceOutcome trace(const QString &ns, const std::function<void(VKTSession *)> &setup) {
  TraceOutcome outcome;
  // Every field is filled inside the lambda by reference. entered only reports whether the
  // namespace was joined.
  outcome.entered = runInNamespace(ns, [&] {
    EngineCapture capture;
    VKTSession *s = vkt_session_new();
    s->resolve_names = 0;
    s->quiet = 1;
    // A 400 ms timeout keeps the runs short. setup may override it, as the route-removal test does
    // with 2000.
    s->timeout_ms = 400;
    setup(s);
    // The descriptor count is taken just around vkt_execute, so equal counts mean the run closed
    // everything it opened.
    outcome.descriptorsBefore = openDescriptorCount();
    vkt_execute(s);
    outcome.descriptorsAfter = openDescriptorCount();
    outcome.errors = capture.errorCodes();
    for (const auto &e : capture.events) outcome.output += QString::fromStdString(e.text);
    outcome.status = s->status;
    outcome.targetHop = s->target_hop;
    for (const ProbeRecord *p = s->probes; p; p = p->next_probe) {
      // Probes that were never answered have replied_at.seconds of 0 and are skipped.
      if (p->replied_at.seconds == 0) continue;
      QStringList &list = outcome.repliers[p->hop_index];
      const QString from = QString::fromStdString(vkt_dotted(p->replier));
      // Each address is listed once per hop, in the order of the probes.
      if (!list.contains(from)) list << from;
    }
    vkt_session_free(s);
  });
  return outcome;
}

}  // namespace

class TestEngineLab : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QString why;
    // The whole test fails, rather than skipping, when the lab cannot be built.
    if (!Lab::available(&why)) QFAIL(qPrintable(why));
  }

  void probesAreAcceptedByLinux_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("packetLength");
    QTest::addColumn<int>("ttl");
    QTest::addColumn<bool>("corrupt");      // flip a payload-covered checksum bit
    QTest::addColumn<QString>("expected");  // "" = nothing comes back
    QTest::addColumn<int>("ackOffset");     // TCP: ack - sequence

    // In these rows, protocol 0 is TCP and 1 is UDP. A SYN with no data is acknowledged at its
    // sequence plus 1.
    QTest::newRow("TCP SYN, closed port: RST") << 0 << 0 << 64 << false << "rst" << 1;
    // A packet length of 100 leaves 100 - 20 IP - 20 TCP = 60 data bytes, plus 1 for the SYN,
    // which gives 61.
    QTest::newRow("TCP SYN with 60 data bytes") << 0 << 100 << 64 << false << "rst" << 61;
    // A packet length of 61 leaves 21 data bytes, plus 1, which gives 22.
    QTest::newRow("TCP SYN with odd data length") << 0 << 61 << 64 << false << "rst" << 22;
    QTest::newRow("TCP bad checksum: dropped") << 0 << 0 << 64 << true << "" << 0;
    QTest::newRow("UDP, closed port: unreachable") << 1 << 0 << 64 << false << "icmp 3/3" << 0;
    QTest::newRow("UDP with odd data length") << 1 << 61 << 64 << false << "icmp 3/3" << 0;
    QTest::newRow("UDP bad checksum: dropped") << 1 << 0 << 64 << true << "" << 0;
    // TTL 1 expires at the first router, so the time-exceeded reply comes from routerAddress(1).
    QTest::newRow("TTL 1: time exceeded at the router") << 0 << 0 << 1 << false << "icmp 11/0" << 0;
  }

  void probesAreAcceptedByLinux() {
    QFETCH(int, protocol);
    QFETCH(int, packetLength);
    QFETCH(int, ttl);
    QFETCH(bool, corrupt);
    QFETCH(QString, expected);
    QFETCH(int, ackOffset);

    ChainLab chain("wire", 1);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));

    bool ran = false;
    std::optional<Reply> reply;
    // The expected RST ack is key plus ackOffset, so the key ends up as the probe's sequence
    // number.
    uint32_t key = 0x01020304;
    uint16_t dport = 0;
    QString device;
    const bool entered = runInNamespace(chain.tracer(), [&] {
      EngineCapture capture;
      VKTSession *s = vkt_session_new();
      s->target_name = chain.targetAddress().toStdString();
      // The session keeps the fixed source port 40123, which decode matches replies against.
      s->auto_ports = 0;
      s->sport = 40123;
      s->protocol = protocol;
      s->dport = protocol == 1 ? 33433 : 9;
      s->packet_length = packetLength;
      // If preparation fails, ran stays false and the failure is reported after leaving the
      // namespace.
      if (!vkt_prepare_run(s)) {
        vkt_session_free(s);
        return;
      }
      ran = true;
      device = QString::fromStdString(s->device_name);
      // The probe goes to dport + 1 for UDP (33434), and that is the port the quote must show.
      dport = uint16_t(protocol == 1 ? s->dport + 1 : s->dport);
      // The image is a copy by value, so filling and corrupting it leave the session's template
      // untouched.
      VKTPacketTemplate image = s->packet_template;
      vkt_fill_probe_image(s, image, uint8_t(ttl), key, TCP_SYN, dport);
      if (corrupt) {
        (protocol == 1 ? image.udp.checksum : image.tcp.checksum) ^= htons(0x0100);
      }
      const std::vector<uint8_t> datagram = vkt_serialize_probe(s, image);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_addr.s_addr = s->target_address;
      // The test only waits if sendto wrote the whole datagram. Otherwise reply stays empty.
      if (sendto(s->send_socket, datagram.data(), datagram.size(), 0,
                 reinterpret_cast<sockaddr *>(&to), sizeof to) == ssize_t(datagram.size())) {
        // Expected silence is confirmed after 800 ms, while expected replies get 3000 ms.
        reply = awaitReply(s, expected.isEmpty() ? 800 : 3000);
      }
      vkt_session_free(s);
    });
    QVERIFY(entered);
    QVERIFY2(ran, "the session could not be prepared in the tracer namespace");
    // The tracer's single interface is named eth0 by the engine, whatever the lab called the link.
    QCOMPARE(device, QString("eth0"));

    if (expected.isEmpty()) {
      QVERIFY2(!reply, reply ? qPrintable(reply->kind) : "");
      return;
    }
    QVERIFY2(reply, "no reply");
    QCOMPARE(reply->kind, expected);
    // RST and port-unreachable come from the target, while time-exceeded comes from the first
    // router.
    if (expected == "rst") {
      QCOMPARE(reply->from, chain.targetAddress());
      QCOMPARE(reply->ack, key + uint32_t(ackOffset));
    } else if (expected == "icmp 3/3") {
      QCOMPARE(reply->from, chain.targetAddress());
      QCOMPARE(reply->quotedPort, dport);
    } else {
      QCOMPARE(reply->from, chain.routerAddress(1));
    }
  }

  void interfacesOfANamespace() {
    Lab lab("ifaces");
    // The host gets links a0 and b0, plus a second address on a0. The engine names them from the
    // address table, not from these link names.
    const QString host = lab.addHost("host");
    const QString peerA = lab.addHost("pa");
    const QString peerB = lab.addHost("pb");
    QVERIFY(!host.isEmpty() && !peerA.isEmpty() && !peerB.isEmpty());
    QVERIFY2(lab.link(host, "a0", "198.18.10.1/24", peerA, "p0", "198.18.10.2/24"),
             qPrintable(lab.lastError()));
    QVERIFY2(lab.link(host, "b0", "198.18.11.1/24", peerB, "p0", "198.18.11.2/24"),
             qPrintable(lab.lastError()));
    QVERIFY2(lab.addAddress(host, "a0", "198.18.10.5/24"), qPrintable(lab.lastError()));

    QMap<QString, QString> names;
    QMap<QString, uint32_t> addresses;
    QString routeA, routeB;
    QVERIFY(runInNamespace(host, [&] {
      for (const char *a : {"127.0.0.1", "198.18.10.1", "198.18.10.5", "198.18.11.1"}) {
        // value_or("none") records addresses that map to no interface.
        names[a] = QString::fromStdString(interface_name(inet_addr(a)).value_or("none"));
      }
      // eth2 does not exist, so its address must be VKT_ADDRESS_NONE.
      for (const char *n : {"lo", "eth0", "eth0:0", "eth1", "eth2"}) {
        addresses[n] = interface_address(n);
      }
      EngineCapture capture;
      VKTSession *s = vkt_session_new();
      routeA = QString::fromStdString(vkt_route_interface(s, "198.18.10.7").value_or("none"));
      routeB = QString::fromStdString(vkt_route_interface(s, "198.18.11.2").value_or("none"));
      vkt_session_free(s);
    }));
    QCOMPARE(names["127.0.0.1"], QString("lo"));
    QCOMPARE(names["198.18.10.1"], QString("eth0"));
    QCOMPARE(names["198.18.10.5"], QString("eth0:0"));
    QCOMPARE(names["198.18.11.1"], QString("eth1"));
    QCOMPARE(addresses["lo"], ip("127.0.0.1"));
    QCOMPARE(addresses["eth0"], ip("198.18.10.1"));
    QCOMPARE(addresses["eth0:0"], ip("198.18.10.5"));
    QCOMPARE(addresses["eth1"], ip("198.18.11.1"));
    QCOMPARE(addresses["eth2"], VKT_ADDRESS_NONE);
    QCOMPARE(routeA, QString("eth0"));
    QCOMPARE(routeB, QString("eth1"));
  }

  // The interface and source address of every run are the ones the kernel
  // chooses at that moment: an interface appearing between two runs renames
  // the others, and an address on lo (anycast) is used as it is.
  void sourceFollowsTheRoute() {
    Lab lab("srcroute");
    const QString host = lab.addHost("host");
    const QString peer = lab.addHost("peer");
    QVERIFY(!host.isEmpty() && !peer.isEmpty());
    QVERIFY2(lab.link(host, "a0", "198.18.10.1/24", peer, "p0", "198.18.10.2/24"),
             qPrintable(lab.lastError()));

    struct Prepared {
      QString device;
      QString source;
    };
    auto prepare = [&](const char *target) {
      // "none" remains whenever vkt_prepare_run fails.
      Prepared out{"none", "none"};
      runInNamespace(host, [&] {
        EngineCapture capture;
        VKTSession *s = vkt_session_new();
        s->target_name = target;
        // Each call uses a fresh session, so names and source are worked out again at that moment.
        if (vkt_prepare_run(s)) {
          out.device = QString::fromStdString(s->device_name);
          out.source = QString::fromStdString(vkt_dotted(s->source_address));
        }
        vkt_session_free(s);
      });
      return out;
    };
    const Prepared first = prepare("198.18.10.7");
    QCOMPARE(first.device, QString("eth0"));
    QCOMPARE(first.source, QString("198.18.10.1"));

    // A new interface with a lower address takes the name eth0.
    QVERIFY2(lab.exec(host, {"ip", "link", "add", "d0", "type", "veth", "peer", "name", "d1"}) &&
                 lab.exec(host, {"ip", "addr", "add", "198.18.9.1/24", "dev", "d0"}) &&
                 lab.exec(host, {"ip", "link", "set", "d0", "up"}),
             qPrintable(lab.lastError()));
    const Prepared second = prepare("198.18.10.7");
    // Only the name changes. The source address chosen by the kernel stays 198.18.10.1.
    QCOMPARE(second.device, QString("eth1"));
    QCOMPARE(second.source, QString("198.18.10.1"));

    // An address on lo chosen as the route's source.
    QVERIFY2(lab.exec(host, {"ip", "addr", "add", "198.18.12.1/32", "dev", "lo"}) &&
                 lab.exec(host, {"ip", "route", "add", "198.18.13.0/24", "via", "198.18.10.2",
                                 "src", "198.18.12.1"}),
             qPrintable(lab.lastError()));
    const Prepared anycast = prepare("198.18.13.5");
    QCOMPARE(anycast.device, QString("lo"));
    QCOMPARE(anycast.source, QString("198.18.12.1"));
  }

  void setupFailures_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("givenInterface");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("status");
    // Each row expects exactly one error code and a final status.
    QTest::newRow("no route to the target") << "198.19.200.1"
                                            << "" << -31 << -12;
    QTest::newRow("given address is not local") << "127.0.0.1"
                                                << "198.19.7.7" << -32 << -13;
    // The .invalid domain is reserved and never resolves.
    QTest::newRow("unknown host") << "no-such-host.invalid"
                                  << "" << -18 << -2;
  }

  // A host with only its loopback: the run stops before any socket opens.
  void setupFailures() {
    QFETCH(QString, target);
    QFETCH(QString, givenInterface);
    QFETCH(int, code);
    QFETCH(int, status);
    Lab lab("isolated");
    const QString host = lab.addHost("alone");
    QVERIFY(!host.isEmpty());

    std::vector<int32_t> codes;
    int32_t finalStatus = 0;
    int before = -1, after = -2;
    // prepared and socketLeftOpen start true, and before and after start unequal, so the checks
    // only pass if the lambda really ran.
    bool prepared = true;
    bool socketLeftOpen = true;
    QVERIFY(runInNamespace(host, [&] {
      EngineCapture capture;
      VKTSession *s = vkt_session_new();
      s->target_name = target.toStdString();
      if (!givenInterface.isEmpty()) {
        s->use_given_interface = 1;
        s->given_interface = givenInterface.toStdString();
      }
      before = openDescriptorCount();
      prepared = vkt_prepare_run(s);
      after = openDescriptorCount();
      codes = capture.errorCodes();
      finalStatus = s->status;
      // After a failed preparation, both sockets must be back at VKT_NO_SOCKET.
      socketLeftOpen = s->send_socket != VKT_NO_SOCKET || s->recv_socket != VKT_NO_SOCKET;
      vkt_session_free(s);
    }));
    QVERIFY(!prepared);
    QVERIFY(!socketLeftOpen);
    QCOMPARE(codes, std::vector<int32_t>{code});
    QCOMPARE(finalStatus, status);
    // Equal descriptor counts show that a failed preparation leaves nothing open.
    QCOMPARE(after, before);
  }
  void wholeTraces_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("maxTtl");
    QTest::addColumn<int>("targetHop");  // 0: not reached
    QTest::addColumn<QString>("lastLine");
    // With three routers the target is at hop index 3.
    QTest::newRow("TCP reaches the closed port") << 0 << 30 << 3 << " [target closed] ";
    QTest::newRow("UDP reaches the target") << 1 << 30 << 3 << " [port unreachable] ";
    QTest::newRow("ICMP echo reaches the target") << 2 << 30 << 3 << " [target] ";
    // The row labelled port per probe uses protocol 4.
    QTest::newRow("port per probe reaches the target") << 4 << 30 << 3 << " [target closed] ";
    // With max TTL 2, only the first two routers are probed and the target is never reached.
    QTest::newRow("max TTL ends the trace") << 2 << 2 << 0 << "no reply from target";
  }

  void wholeTraces() {
    QFETCH(int, protocol);
    QFETCH(int, maxTtl);
    QFETCH(int, targetHop);
    QFETCH(QString, lastLine);
    ChainLab chain("run", 3);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    const TraceOutcome outcome = trace(chain.tracer(), [&](VKTSession *s) {
      s->target_name = chain.targetAddress().toStdString();
      s->protocol = protocol;
      if (protocol == 1) s->dport = 33433;
      s->max_ttl = maxTtl;
    });
    QVERIFY(outcome.entered);
    QVERIFY2(outcome.errors.empty(), qPrintable(outcome.output));
    QCOMPARE(outcome.status, -100);
    QCOMPARE(outcome.targetHop, targetHop);
    // Router r answers alone at hop index r - 1, capped by maxTtl.
    for (int router = 1; router <= std::min(3, maxTtl); ++router) {
      QCOMPARE(outcome.repliers.value(router - 1), QStringList{chain.routerAddress(router)});
    }
    if (targetHop) {
      QCOMPARE(outcome.repliers.value(3), QStringList{chain.targetAddress()});
    } else {
      // With max TTL 2, hop index 2 is never probed, so it has no repliers.
      QVERIFY(!outcome.repliers.contains(2));
    }
    QVERIFY2(outcome.output.contains(lastLine), qPrintable(outcome.output));
    QCOMPARE(outcome.descriptorsAfter, outcome.descriptorsBefore);
  }

  void probeLargerThanTheMtu() {
    ChainLab chain("mtu", 1);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    const TraceOutcome outcome = trace(chain.tracer(), [&](VKTSession *s) {
      s->target_name = chain.targetAddress().toStdString();
      // 16384 bytes exceeds what the link carries, so sendto fails. Only ERR_SENDTO_FAILED is
      // reported and the status is -7.
      s->packet_length = 16384;
    });
    QVERIFY(outcome.entered);
    QCOMPARE(outcome.errors, std::vector<int32_t>{ERR_SENDTO_FAILED});
    QCOMPARE(outcome.status, -7);
    QVERIFY2(outcome.output.isEmpty() || !outcome.output.contains("TTL VKT trace"),
             qPrintable(outcome.output));
    QCOMPARE(outcome.descriptorsAfter, outcome.descriptorsBefore);
  }

  void routeRemovedMidTrace() {
    ChainLab chain("unroute", 2);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    // The target stays silent, so the trace is still sending when the route goes.
    QVERIFY2(
        chain.lab().exec(chain.target(), {"nft",
                                          "add table inet t { chain in { type filter hook input "
                                          "priority 0; tcp dport 80 drop; }; }"}),
        qPrintable(chain.lab().lastError()));
    QElapsedTimer timer;
    timer.start();
    std::thread remover([&] {
      QThread::msleep(400);
      Lab &lab = chain.lab();
      lab.run({"ip", "-n", chain.tracer(), "route", "del", "198.18.0.0/15"});
    });
    const TraceOutcome outcome = trace(chain.tracer(), [&](VKTSession *s) {
      s->target_name = chain.targetAddress().toStdString();
      // The 2000 ms timeout keeps the run going past the 400 ms removal.
      s->timeout_ms = 2000;
    });
    // The thread is joined before any check, so it cannot outlive the chain it uses.
    remover.join();
    QVERIFY(outcome.entered);
    QCOMPARE(outcome.errors, std::vector<int32_t>{ERR_SENDTO_FAILED});
    QCOMPARE(outcome.status, -7);
    // Under 20 s shows the run ends soon after sending fails, instead of waiting out every hop.
    QVERIFY(timer.elapsed() < 20000);
    QCOMPARE(outcome.descriptorsAfter, outcome.descriptorsBefore);
  }
};

QTEST_GUILESS_MAIN(TestEngineLab)
#include "tst_engine_lab.moc"
