// Raw sockets and the probe template on loopback; refusals without the
// raw-socket right; no descriptor survives a failed set-up.
#include <arpa/inet.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtTest>

#include "capture.h"
#include "engine/codes.h"
#include "engine/prepare.h"
#include "engine/session.h"
#include "engine/sockets.h"
#include "lab.h"

// Each slot prepares a session aimed at loopback through vkt_prepare_run or vkt_open_sockets and
// checks the fields it fills in. EngineCapture collects the errors reported meanwhile, so each
// case can check them too.
class TestSockets : public QObject {
  Q_OBJECT
 private slots:
  // Runs once before any case; when Lab::available reports a problem, the whole run stops with the
  // reason it wrote into why.
  void initTestCase() {
    QString why;
    if (!Lab::available(&why)) QFAIL(qPrintable(why));
  }

  // Rows with protocol 0 are named TCP and those with 1 UDP. A default TCP probe is 40 bytes with
  // no payload; a UDP one is 38 bytes with 10 payload bytes. A set length of 60 leaves 60 - 40 =
  // 20 payload bytes for TCP and 60 - 28 = 32 for UDP. Protocol 4 at 100 leaves 100 - 40 = 60, as
  // TCP does. Low delay sets a ToS of 0x10 only for TCP.
  void probeTemplate_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("packetLength");
    QTest::addColumn<bool>("lowDelay");
    QTest::addColumn<int>("payload");
    QTest::addColumn<int>("totalLength");
    QTest::addColumn<int>("tos");

    QTest::newRow("TCP default") << 0 << 0 << false << 0 << 40 << 0;
    QTest::newRow("UDP default") << 1 << 0 << false << 10 << 38 << 0;
    QTest::newRow("TCP length 60") << 0 << 60 << false << 20 << 60 << 0;
    QTest::newRow("UDP length 60") << 1 << 60 << false << 32 << 60 << 0;
    QTest::newRow("TCP low delay") << 0 << 0 << true << 0 << 40 << 0x10;
    QTest::newRow("UDP never low delay") << 1 << 0 << true << 10 << 38 << 0;
    QTest::newRow("per-probe ports like TCP") << 4 << 100 << false << 60 << 100 << 0;
  }

  void probeTemplate() {
    QFETCH(int, protocol);
    QFETCH(int, packetLength);
    QFETCH(bool, lowDelay);
    QFETCH(int, payload);
    QFETCH(int, totalLength);
    QFETCH(int, tos);

    EngineCapture capture;
    VKTSession *s = vkt_session_new();
    s->target_name = "127.0.0.1";
    s->auto_ports = 0;
    s->protocol = protocol;
    s->packet_length = packetLength;
    s->low_delay = lowDelay;
    // On failure the first captured error text becomes the failure message, or an empty string
    // when nothing was captured.
    QVERIFY2(vkt_prepare_run(s), capture.errors.empty() ? "" : capture.errors[0].text.c_str());
    // A loopback target selects the device lo and the source address 127.0.0.1.
    QCOMPARE(QString::fromStdString(s->device_name), QString("lo"));
    QCOMPARE(s->source_address, inet_addr("127.0.0.1"));
    QCOMPARE(s->payload_length, payload);
    const VKTPacketTemplate &t = s->packet_template;
    QCOMPARE(t.payload_length, payload);
    QCOMPARE(int(ntohs(t.ip.total_length)), totalLength);
    QCOMPARE(int(t.ip.tos), tos);
    // 0x45 is IPv4 with a 20-byte header (version 4, IHL of 5 words), and 0x4000 is the
    // don't-fragment bit in host order.
    QCOMPARE(int(t.ip.version_ihl), 0x45);
    QCOMPARE(ntohs(t.ip.fragment), uint16_t(0x4000));
    // The expected IP protocol is 17 (UDP) for protocol 1 and 6 (TCP) otherwise, which includes
    // protocol 4.
    QCOMPARE(int(t.ip.protocol), protocol == 1 ? 17 : 6);
    // When a length is set, packet_length is rewritten to the payload size; for example, 60
    // becomes 20 for TCP.
    if (packetLength) QCOMPARE(s->packet_length, payload);
    QVERIFY(s->send_socket >= 0);
    QVERIFY(s->recv_socket >= 0);
    // The extra TCP receive socket is open for protocols 0 and 4 here, but not for 1.
    QCOMPARE(s->recv_tcp_socket >= 0, protocol != 1);
    QVERIFY(s->hops);
    // The hop table reaches index 255, and no probe has been counted as sent yet.
    QCOMPARE(s->hops[255].sent, 0);
    QVERIFY(capture.errors.empty());
    vkt_session_free(s);
  }

  // Expected adjustments: adaptive mode lifts both counts from 1 to 2; UDP lowers the minimum from
  // 5 to 2 and keeps the maximum of 6; a maximum below the minimum is raised to it (4, 1 gives 4,
  // 4); valid counts stay.
  void probeCounts_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<bool>("adaptive");
    QTest::addColumn<int>("minIn");
    QTest::addColumn<int>("maxIn");
    QTest::addColumn<int>("minOut");
    QTest::addColumn<int>("maxOut");
    QTest::newRow("adaptive needs two") << 0 << true << 1 << 1 << 2 << 2;
    QTest::newRow("UDP at most two") << 1 << false << 5 << 6 << 2 << 6;
    QTest::newRow("max raised to min") << 0 << false << 4 << 1 << 4 << 4;
    QTest::newRow("kept") << 0 << false << 1 << 3 << 1 << 3;
  }

  void probeCounts() {
    QFETCH(int, protocol);
    QFETCH(bool, adaptive);
    QFETCH(int, minIn);
    QFETCH(int, maxIn);
    QFETCH(int, minOut);
    QFETCH(int, maxOut);
    EngineCapture capture;
    VKTSession *s = vkt_session_new();
    s->target_name = "127.0.0.1";
    s->protocol = protocol;
    s->adaptive = adaptive;
    s->min_probes = minIn;
    s->max_probes = maxIn;
    QVERIFY(vkt_prepare_run(s));
    QCOMPARE(s->min_probes, minOut);
    QCOMPARE(s->max_probes, maxOut);
    vkt_session_free(s);
  }

  // With max_ttl 30, protocol 4 needs the 61 ports from dport to dport + 60. So 65530 reaches
  // 65590 and is refused, while 65475 ends at 65535 and fits. UDP needs dport + 1 to dport + 30:
  // 65521 to 65550 is refused and 65506 to 65535 fits. Protocol 2 ignores the port, so 70000
  // passes.
  void destinationPortsMustFit_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("dport");
    QTest::addColumn<int>("maxTtl");
    QTest::addColumn<QString>("error");  // empty: the run may start
    QTest::newRow("one port per probe, table past 65535")
        << 4 << 65530 << 30
        << "Destination ports 65530 to 65590 do not fit in the port range (1 to 65535); "
           "choose a lower port or fewer hops.";
    QTest::newRow("one port per probe, table ends at 65535") << 4 << 65475 << 30 << "";
    QTest::newRow("UDP ports past 65535")
        << 1 << 65520 << 30
        << "Destination ports 65521 to 65550 do not fit in the port range (1 to 65535); "
           "choose a lower port or fewer hops.";
    QTest::newRow("UDP ports end at 65535") << 1 << 65505 << 30 << "";
    QTest::newRow("TCP port 0") << 0 << 0 << 30
                                << "Destination port 0 is out of range (1 to 65535).";
    QTest::newRow("TCP port 65535") << 0 << 65535 << 30 << "";
    QTest::newRow("echo has no port") << 2 << 70000 << 30 << "";
  }

  void destinationPortsMustFit() {
    QFETCH(int, protocol);
    QFETCH(int, dport);
    QFETCH(int, maxTtl);
    QFETCH(QString, error);
    EngineCapture capture;
    VKTSession *s = vkt_session_new();
    s->target_name = "127.0.0.1";
    s->auto_ports = 0;
    s->protocol = protocol;
    s->dport = dport;
    s->max_ttl = maxTtl;
    // A refusal must give a negative status and exactly one ERR_MESSAGE error, whose text is the
    // row's message between "VKT: " and a newline.
    const bool prepared = vkt_prepare_run(s);
    QCOMPARE(prepared, error.isEmpty());
    if (!error.isEmpty()) {
      QVERIFY(s->status < 0);
      QCOMPARE(int(capture.errors.size()), 1);
      QCOMPARE(capture.errors[0].code, int32_t(ERR_MESSAGE));
      QCOMPARE(QString::fromStdString(capture.errors[0].text), "VKT: " + error + "\n");
    }
    // Closes whatever sockets a successful preparation opened before the session is freed.
    vkt_close_sockets(s);
    vkt_session_free(s);
  }

  // A max_ttl of 4000 comes back as 255, the highest index of the hop table checked in
  // probeTemplate.
  void maxTtlIsClampedToTheHopTable() {
    EngineCapture capture;
    VKTSession *s = vkt_session_new();
    s->target_name = "127.0.0.1";
    s->max_ttl = 4000;
    QVERIFY(vkt_prepare_run(s));
    QCOMPARE(s->max_ttl, 255);
    vkt_session_free(s);
  }

  // Calls vkt_open_sockets directly with only a source address set. Binding to an address the host
  // lacks must fail with ERR_BIND_FAILED and status -4, and it must leave both sockets at
  // VKT_NO_SOCKET. The process's descriptor count must also end where it began, so any socket
  // opened before the bind is closed again.
  void bindFailureLeavesNothingOpen() {
    EngineCapture capture;
    VKTSession *s = vkt_session_new();
    s->source_address = inet_addr("198.51.100.7");  // not an address of this host
    const int before = openDescriptorCount();
    QVERIFY(!vkt_open_sockets(s));
    QCOMPARE(capture.errorCodes(), std::vector<int32_t>{ERR_BIND_FAILED});
    QCOMPARE(s->status, -4);
    QCOMPARE(s->send_socket, VKT_NO_SOCKET);
    QCOMPARE(s->recv_socket, VKT_NO_SOCKET);
    QCOMPARE(openDescriptorCount(), before);
    vkt_session_free(s);
  }

  // Without CAP_NET_RAW the raw sockets are refused with -19 and nothing
  // stays open. The child drops root for good before it tries.
  void withoutRawSocketRight() {
    // Forking keeps the permanent loss of root out of the test process, which goes on to run other
    // cases.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
      // Groups, gid and uid are dropped in that order, because once the uid is changed the other
      // two calls are no longer allowed. A process that is not root drops nothing, and a failed
      // drop exits with 10.
      if (geteuid() == 0 &&
          (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
        _exit(10);
      }
      EngineCapture capture;
      VKTSession *s = vkt_session_new();
      s->target_name = "127.0.0.1";
      const int before = openDescriptorCount();
      const bool opened = vkt_prepare_run(s);
      const int after = openDescriptorCount();
      // Each failed check gives its own exit code from 11 to 15, so the parent's exit-status check
      // shows which one failed.
      int result = 0;
      if (opened)
        result = 11;
      else if (capture.errorCodes() != std::vector<int32_t>{ERR_RAW_SOCKET_FAILED})
        result = 12;
      else if (capture.errors[0].text != "VKT: raw socket: Operation not permitted\n")
        result = 13;
      else if (s->status != -3)
        result = 14;
      else if (after != before)
        result = 15;
      vkt_session_free(s);
      // _exit skips the atexit handlers and stdio flushing that the child inherited from the
      // parent.
      _exit(result);
    }
    int status = 0;
    // Waits for this child only; a death by signal or any nonzero exit code fails the case.
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
  }
};

QTEST_GUILESS_MAIN(TestSockets)
#include "tst_sockets.moc"
