// Replies matched to probes on synthetic sessions: TCP and UDP passes,
// the target hop, duplicates, foreign and hostile replies, ICMP echo, and
// the port table of the one-port-per-probe mode.
#include <QtTest>

#include "capture.h"
#include "engine/codes.h"
#include "engine/icmp_probe.h"
#include "engine/port_probe.h"
#include "engine/reply_match.h"
#include "engine/target_hop.h"
#include "synthetic.h"

namespace {

// Every packet goes through vkt_parse as a fresh buffer whose size is exactly the packet's length,
// so the parser has nothing to read past the end.
void feed(VKTSession *s, const Packet &p) {
  std::vector<uint8_t> exact = p.bytes;  // exactly sized: overreads are caught
  vkt_parse(s, exact.data(), exact.size());
}

// Keeps the event codes in the order the capture received them. Tests can then check whether a
// code occurred (std::count) or which came last (back()).
std::vector<int32_t> eventCodes(const EngineCapture &c) {
  std::vector<int32_t> codes;
  for (const auto &e : c.events) codes.push_back(e.code);
  return codes;
}

}  // namespace

class TestMatching : public QObject {
  Q_OBJECT
 private slots:
  void udpPortUnreachableMatchesItsProbe() {
    EngineCapture capture;
    VKTSession *s = syntheticSession(VKT_PROTO_UDP);
    s->dport = 33433;
    // UDP probes are keyed by destination port. The quoted datagram below names 33438, so only p4
    // can match, and p3 at 33437 must stay unanswered.
    ProbeRecord *p4 = addProbe(s, 4, 33438);
    ProbeRecord *p3 = addProbe(s, 3, 33437);
    feed(s, icmpError(TARGET, 3, 3, udpProbe(53, 33438)));
    QVERIFY(p4->replied_at.seconds != 0);
    QCOMPARE(p4->reply_code, 3);
    QCOMPARE(p4->replier, ipv4(TARGET));
    QCOMPARE(p3->replied_at.seconds, 0);
    // target_hop stays 0 while no target is known. Elsewhere a target answering at hop index 0 is
    // stored as 1 and read back through vkt_target_index as 0.
    QCOMPARE(s->target_hop, 4);
    QCOMPARE(s->hops[4].answered, 1);
    QCOMPARE(s->replies, 1);
    vkt_session_free(s);
  }

  void udpErrorCreditsTheProbeItQuotes() {
    EngineCapture capture;
    VKTSession *s = syntheticSession(VKT_PROTO_UDP);
    s->dport = 33433;
    s->sport = 53;
    ProbeRecord *first = addProbe(s, 4, 33438, 0, 0, 900);
    // Both probes share port 33438. Only the quoted IP identification (0x100 or 0x101) can tell
    // them apart.
    first->ip_id = 0x100;
    ProbeRecord *resent = addProbe(s, 4, 33438, 0, 0, 10);
    resent->ip_id = 0x101;
    // The late answer to the first probe is timed from the first probe.
    feed(s, icmpError("198.18.4.2", 11, 0, udpProbe(53, 33438, US, TARGET, 0x100)));
    QVERIFY(first->replied_at.seconds != 0);
    QCOMPARE(resent->replied_at.seconds, 0);
    QVERIFY(timediff_ms(first->sent_at, first->replied_at) >= 899);
    // A translator that rewrote the identification: the newest probe of the port.
    feed(s, icmpError("198.18.4.2", 11, 0, udpProbe(53, 33438, US, TARGET, 0x7777)));
    QVERIFY(resent->replied_at.seconds != 0);
    QCOMPARE(s->replies, 2);
    vkt_session_free(s);
  }

  // The protocol column holds raw numbers. The test body compares them with VKT_PROTO_UDP, so 1 is
  // the UDP row, and the row labels name 0 as TCP.
  void targetsOwnUnreachable_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("targetHop");
    QTest::newRow("UDP: the target's port unreachable") << 1 << TARGET << 4;
    QTest::newRow("UDP: a router's port unreachable") << 1 << "198.18.2.2" << 0;
    QTest::newRow("TCP: the target's own prohibition") << 0 << TARGET << 4;
  }

  void targetsOwnUnreachable() {
    QFETCH(int, protocol);
    QFETCH(QString, from);
    QFETCH(int, targetHop);
    EngineCapture capture;
    VKTSession *s = syntheticSession(protocol);
    // With stop_on_any_reply cleared, only an error sent from the target address itself may set
    // target_hop. That is what separates the first two rows.
    s->stop_on_any_reply = 0;  // "stop on ICMP" off
    s->sport = 53;
    s->dport = protocol == VKT_PROTO_UDP ? 33433 : 80;
    const QByteArray source = from.toLatin1();
    if (protocol == VKT_PROTO_UDP) {
      addProbe(s, 4, 33438);
      feed(s, icmpError(source.constData(), 3, 3, udpProbe(53, 33438)));
    } else {
      addProbe(s, 4, 42, TCP_SYN);
      // Type 3 code 13 quoting the TCP probe with sequence 42, sent from the address in "from".
      feed(s, icmpError(source.constData(), 3, 13, tcpProbe(53, 80, 42)));
    }
    QCOMPARE(s->target_hop, targetHop);
    vkt_session_free(s);
  }

  // The flags are the target's answers: 0x12 is SYN+ACK, 0x14 is RST+ACK. Per the rows, an RST
  // before or after a SYN+ACK leaves the state at 1, two SYN+ACKs give 2, and RSTs alone give -1.
  void openPortStaysOpen_data() {
    QTest::addColumn<QList<int>>("flags");  // the target's answers, in order
    QTest::addColumn<int>("targetState");
    QTest::newRow("SYN+ACK, then RST+ACK to a later SYN") << QList<int>{0x12, 0x14} << 1;
    QTest::newRow("RST+ACK, then SYN+ACK") << QList<int>{0x14, 0x12} << 1;
    QTest::newRow("two SYN+ACK") << QList<int>{0x12, 0x12} << 2;
    QTest::newRow("RST+ACK only") << QList<int>{0x14, 0x14} << -1;
  }

  void openPortStaysOpen() {
    QFETCH(QList<int>, flags);
    QFETCH(int, targetState);
    EngineCapture capture;
    VKTSession *s = syntheticSession(VKT_PROTO_TCP);
    s->sport = 53;
    for (int i = 0; i < flags.size(); ++i) {
      addProbe(s, 5, 5000 + uint32_t(i), TCP_SYN);
      // Probe i has sequence 5000+i, and its answer acknowledges 5001+i, that is sequence+1. Each
      // segment therefore matches exactly the probe sent just before it, all at hop index 5.
      feed(s, tcpSegment(80, 53, 1, 5001 + uint32_t(i), uint8_t(flags[i])));
    }
    QCOMPARE(s->replies, int(flags.size()));
    QCOMPARE(s->target_state, targetState);
    vkt_session_free(s);
  }

  void resetWithoutAckMatchesByItsSequence() {
    // A reset answering a SYN+ACK probe takes its sequence from the probe's
    // acknowledgement, which carries the probe's key.
    EngineCapture capture;
    VKTSession *s = syntheticSession(VKT_PROTO_TCP);
    s->adaptive = 1;
    s->sport = 53;
    // In adaptive mode both probes are SYN+ACK. The older one (key 0x51000, sent 200 ms ago) is
    // the one the reset below names by its sequence, not the newer one at hop 6.
    ProbeRecord *older = addProbe(s, 5, 0x51000, TCP_SYN | TCP_ACK, 0, 200);
    ProbeRecord *newer = addProbe(s, 6, 0x62000, TCP_SYN | TCP_ACK, 0, 5);
    feed(s, tcpSegment(80, 53, 0x51000, 0, 0x04));
    QVERIFY(older->replied_at.seconds != 0);
    QCOMPARE(newer->replied_at.seconds, 0);
    // The match is exact, so no sequence anomaly is noted. The target is placed at the older
    // probe's hop, index 5.
    QCOMPARE(s->sequence_anomaly, 0);
    QCOMPARE(s->target_state, 0);  // a reset to SYN+ACK says nothing of the port
    QCOMPARE(vkt_target_index(s), 5);
    vkt_session_free(s);
  }

  void tcpTargetReplies_data() {
    QTest::addColumn<uint32_t>("ack");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("event");  // inexact-match event, 0 for none
    QTest::addColumn<int>("targetState");
    // The probe's sequence is 5000 and its payload 20 bytes. ACK 5001 is the exact match. 5000
    // raises event 36. 5021 = 5000 + 20 + 1 raises 37. No row expects 38.
    QTest::newRow("RST+ACK on sequence + 1") << 5001u << 0x14 << 0 << -1;
    QTest::newRow("ACK equal to the sequence") << 5000u << 0x14 << 36 << -1;
    QTest::newRow("RST counting the payload") << 5021u << 0x14 << 37 << -1;
    QTest::newRow("SYN+ACK: port open") << 5001u << 0x12 << 0 << 1;
  }

  void tcpTargetReplies() {
    QFETCH(uint32_t, ack);
    QFETCH(int, flags);
    QFETCH(int, event);
    QFETCH(int, targetState);
    EngineCapture capture;
    VKTSession *s = syntheticSession(VKT_PROTO_TCP);
    s->verbosity = 2;
    s->payload_length = 20;
    s->sport = 53;
    ProbeRecord *probe = addProbe(s, 5, 5000, TCP_SYN);
    feed(s, tcpSegment(80, 53, 1, ack, uint8_t(flags)));
    QVERIFY(probe->replied_at.seconds != 0);
    // A reply straight from the target is recorded with reply_code -1. Router errors keep their
    // ICMP code, and time exceeded appears as -2 in the printer rows.
    QCOMPARE(probe->reply_code, -1);
    QCOMPARE(s->target_state, targetState);
    QCOMPARE(s->target_hop, 5);
    // Bit 0 of hop_flags marks a hop answered by the target itself.
    QCOMPARE(s->hops[5].hop_flags & 1, 1);
    const auto codes = eventCodes(capture);
    // For each of the inexact-match events 36–38 the loop checks that it was raised exactly when
    // the row names it. So an exact match raises none of them.
    for (int inexact : {36, 37, 38}) {
      const bool raised = std::count(codes.begin(), codes.end(), inexact) > 0;
      QCOMPARE(raised, inexact == event);
    }
    vkt_session_free(s);
  }

  void duplicateChangesNothing() {
    EngineCapture capture;
    VKTSession *s = syntheticSession(VKT_PROTO_TCP);
    s->verbosity = 1;
    ProbeRecord *probe = addProbe(s, 2, 7000, TCP_SYN);
    const Packet reply = icmpError("198.18.2.2", 11, 0, tcpProbe(53, 80, 7000));
    feed(s, reply);
    const VKTTime first = probe->replied_at;
    // The same bytes again: the reply time, the reply counters and the hop's answered count must
    // keep their first values, and the last event logged must be EVT_DUPLICATE.
    feed(s, reply);
    QCOMPARE(probe->replied_at.seconds, first.seconds);
    QCOMPARE(probe->replied_at.microseconds, first.microseconds);
    QCOMPARE(s->replies, 1);
    QCOMPARE(s->hops[2].answered, 1);
    QCOMPARE(eventCodes(capture).back(), int32_t(EVT_DUPLICATE));
    vkt_session_free(s);
  }

  void targetAtTtlOne() {
    EngineCapture capture;
    VKTSession *s = syntheticSession(VKT_PROTO_TCP);
    addProbe(s, 0, 100, TCP_SYN);
    ProbeRecord *second = addProbe(s, 1, 200, TCP_SYN);
    // ACK 101 answers the TTL-one probe (sequence 100). target_hop becomes 1, meaning hop index 0.
    feed(s, tcpSegment(80, 53, 1, 101, 0x14));
    QCOMPARE(s->target_hop, 1);
    QCOMPARE(vkt_target_index(s), 0);
    // The target also answers the TTL 2 probe sent before its first answer
    // came: the route stays one hop long.
    feed(s, tcpSegment(80, 53, 1, 201, 0x14));
    QVERIFY(second->replied_at.seconds != 0);
    QCOMPARE(vkt_target_index(s), 0);
    QCOMPARE(vkt_last_hop_index(s), 0);
    vkt_session_free(s);
  }

  void unreachableFromARouter_data() {
    QTest::addColumn<int>("stopOnAny");
    QTest::addColumn<int>("lowerTarget");  // a lower hop already marked, 0 for none
    QTest::addColumn<int>("targetHop");
    // A router's unreachable at hop 3 ends the route there only with stop-on-any on. It leaves a
    // lower mark that is already set (2) in place.
    QTest::newRow("stops on any reply") << 1 << 0 << 3;
    QTest::newRow("only the target's own reply") << 0 << 0 << 0;
    QTest::newRow("a lower hop already marked") << 1 << 2 << 2;
  }

  void unreachableFromARouter() {
    QFETCH(int, stopOnAny);
    QFETCH(int, lowerTarget);
    QFETCH(int, targetHop);
    EngineCapture capture;
    VKTSession *s = syntheticSession(VKT_PROTO_TCP);
    s->stop_on_any_reply = stopOnAny;
    s->target_hop = lowerTarget;
    ProbeRecord *probe = addProbe(s, 3, 42, TCP_SYN);
    feed(s, icmpError("198.18.3.1", 3, 13, tcpProbe(53, 80, 42)));
    QCOMPARE(probe->reply_code, 13);
    QCOMPARE(s->target_hop, targetHop);
    vkt_session_free(s);
  }

  void sendIntervalFollowsRoundTrips() {
    EngineCapture capture;
    VKTSession *s = syntheticSession(VKT_PROTO_TCP);
    // The fifth argument is the probe's port and the sixth its age in ms. With a 70 ms age, the
    // round trip lands between 70 and 90 ms.
    ProbeRecord *probe = addProbe(s, 1, 9, TCP_SYN, 80, 70);
    feed(s, icmpError("198.18.1.2", 11, 0, tcpProbe(53, 80, 9)));
    const double rtt = timediff_ms(probe->sent_at, probe->replied_at);
    QVERIFY(rtt >= 70 && rtt < 90);
    // The new interval is a 1:4 blend of the measured round trip and 20 ms. For example, rtt 75
    // gives (75 + 80) / 5 = 31 ms.
    QCOMPARE(s->send_interval_ms, (rtt + 4 * 20.0) / 5);
    vkt_session_free(s);
  }

  // Replies that must never be taken for one of our probes.
  void foreignAndHostileReplies_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QByteArray>("bytes");
    auto add = [](const char *name, int protocol, const Packet &p) {
      QTest::newRow(name) << protocol
                          << QByteArray(reinterpret_cast<const char *>(p.bytes.data()),
                                        qsizetype(p.bytes.size()));
    };
    // Source port 99 instead of the session's 53.
    add("UDP: quote from another source port", 1, icmpError(TARGET, 3, 3, udpProbe(99, 33438)));
    // The quoted datagram's source is not our address.
    add("UDP: quote from another host", 1,
        icmpError(TARGET, 3, 3, udpProbe(53, 33438, "198.18.0.9")));
    // The quoted datagram went to a host other than the target.
    add("UDP: quote toward another target", 1,
        icmpError(TARGET, 3, 3, udpProbe(53, 33438, US, "198.18.9.9")));
    // A TCP datagram that only borrows the probe's port numbers.
    add("UDP: quote of a TCP datagram", 1, icmpError(TARGET, 3, 3, tcpProbe(53, 33438, 33438)));
    add("UDP: port of no probe", 1, icmpError(TARGET, 3, 3, udpProbe(53, 40000)));
    // The quote is cut to 22 bytes, too short to reach the destination port of the quoted
    // datagram.
    add("UDP: quote cut short", 1,
        icmpError(TARGET, 3, 3, Packet(udpProbe(53, 33438)).truncate(22)));
    add("TCP: quote to another port", 0, icmpError(TARGET, 11, 0, tcpProbe(53, 81, 7000)));
    add("TCP: segment to another of our ports", 0, tcpSegment(80, 40000, 1, 7001, 0x14));
    add("TCP: segment from another port", 0, tcpSegment(81, 53, 1, 7001, 0x14));
    add("TCP: segment from another host", 0, tcpSegment(80, 53, 1, 7001, 0x14, "198.18.1.2"));
    add("TCP: no SYN, RST or ACK", 0, tcpSegment(80, 53, 1, 7001, 0x01));
    add("ICMP echo of no probe", 0, echoReply(TARGET, 1, 7000));
    // A hand-built ICMP message of a type none of the other rows use. It carries a quote that
    // would otherwise match the TCP probe with sequence 7000.
    add("unknown ICMP type", 0,
        Packet::ip(TARGET, US, 1)
            .u8(5)
            .u8(0)
            .u16(0)
            .u32(0)
            .append(tcpProbe(53, 80, 7000))
            .sealed());
  }

  void foreignAndHostileReplies() {
    QFETCH(int, protocol);
    QFETCH(QByteArray, bytes);
    EngineCapture capture;
    VKTSession *s = syntheticSession(protocol);
    // Protocol 1 means UDP here: the probe is keyed by port 33438. Otherwise the key is TCP
    // sequence 7000. TCP_SYN is passed in both cases.
    s->dport = protocol == 1 ? 33433 : 80;
    ProbeRecord *probe = addProbe(s, 5, protocol == 1 ? 33438 : 7000, TCP_SYN);
    Packet p;
    p.bytes.assign(bytes.begin(), bytes.end());
    feed(s, p);
    QCOMPARE(probe->replied_at.seconds, 0);
    QCOMPARE(s->replies, 0);
    QCOMPARE(s->target_hop, 0);
    QCOMPARE(s->target_state, 0);
    // The status check also makes sure no fatal error was raised while the bytes were thrown away.
    QCOMPARE(s->status, 0);
    vkt_session_free(s);
  }

  void lastResortOnlyForTheTarget() {
    EngineCapture capture;
    VKTSession *s = syntheticSession(VKT_PROTO_TCP);
    s->adaptive = 1;
    ProbeRecord *synAck = addProbe(s, 4, 300, TCP_SYN | TCP_ACK);
    // A router's error quoting an unknown sequence takes no probe.
    feed(s, icmpError("198.18.3.1", 11, 0, tcpProbe(53, 80, 999)));
    QCOMPARE(synAck->replied_at.seconds, 0);
    QCOMPARE(s->sequence_anomaly, 0);
    // The target's reply with an acknowledgement far off takes the SYN+ACK probe.
    feed(s, tcpSegment(80, 53, 1, 123456, 0x04 | 0x10));
    QVERIFY(synAck->replied_at.seconds != 0);
    QCOMPARE(s->sequence_anomaly, 1);
    vkt_session_free(s);
  }

  void icmpEcho_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("foreignId");
    // reply_code -1 is the target's echo reply, -2 is time exceeded, and any other value is the
    // unreachable code. The unreachable row both answers the probe and sets the target to hop 4.
    QTest::addColumn<int>("replyCode");  // 99: no reply recorded
    QTest::addColumn<int>("targetHop");
    QTest::newRow("echo reply from the target") << TARGET << 0 << 0 << false << -1 << 4;
    QTest::newRow("echo reply from another address") << "198.18.2.2" << 0 << 0 << false << -1 << 0;
    QTest::newRow("echo reply, foreign identifier") << TARGET << 0 << 0 << true << 99 << 0;
    QTest::newRow("time exceeded") << "198.18.2.2" << 11 << 0 << false << -2 << 0;
    QTest::newRow("host unreachable stops the route") << "198.18.2.2" << 3 << 1 << false << 1 << 4;
    QTest::newRow("error quoting a foreign identifier")
        << "198.18.2.2" << 11 << 0 << true << 99 << 0;
  }

  void icmpEcho() {
    QFETCH(QString, from);
    QFETCH(int, type);
    QFETCH(int, code);
    QFETCH(bool, foreignId);
    QFETCH(int, replyCode);
    QFETCH(int, targetHop);
    EngineCapture capture;
    VKTSession *s = syntheticSession(VKT_PROTO_ICMP);
    s->icmp_identifier = 0x4242;
    // The session expects 0x4242, so the foreign rows use 0x1111. Both the echo reply and the
    // error quote must be rejected then.
    const uint16_t id = foreignId ? 0x1111 : 0x4242;
    ProbeRecord *probe = addProbe(s, 4, 77);
    const QByteArray source = from.toLatin1();
    const Packet reply =
        type == 0 ? echoReply(source.constData(), id, 77)
                  : icmpError(source.constData(), uint8_t(type), uint8_t(code), echoProbe(id, 77));
    std::vector<uint8_t> exact = reply.bytes;
    // Goes to icmp_parse directly rather than through vkt_parse, again with a buffer of the
    // packet's exact size.
    icmp_parse(s, exact.data(), exact.size());
    if (replyCode == 99) {
      QCOMPARE(probe->replied_at.seconds, 0);
    } else {
      QVERIFY(probe->replied_at.seconds != 0);
      QCOMPARE(probe->reply_code, replyCode);
      // Only the target's own echo reply marks the TTL for the reused-TTL note.
      QCOMPARE(s->hops[4].hop_flags & 1, type == 0 && from == TARGET ? 1 : 0);
    }
    QCOMPARE(s->target_hop, targetHop);
    vkt_session_free(s);
  }

  void icmpEchoTargetAtHopZero() {
    EngineCapture capture;
    VKTSession *s = syntheticSession(VKT_PROTO_ICMP);
    s->icmp_identifier = 5;
    addProbe(s, 0, 1);
    std::vector<uint8_t> reply = echoReply(TARGET, 5, 1).bytes;
    icmp_parse(s, reply.data(), reply.size());
    // A target at hop index 0 is stored as 1, because 0 means none.
    QCOMPARE(s->target_hop, 1);
    vkt_session_free(s);
  }

  // Out-of-order echo replies from the target: the lowest hop wins.
  void icmpEchoLowestTargetHopWins() {
    EngineCapture capture;
    VKTSession *s = syntheticSession(VKT_PROTO_ICMP);
    s->icmp_identifier = 5;
    addProbe(s, 3, 1);
    addProbe(s, 5, 2);
    // The reply to the hop-5 probe (seq 2) arrives before the one for hop 3 (seq 1). The second,
    // lower hop must replace the first.
    for (uint16_t seq : {2, 1}) {
      std::vector<uint8_t> reply = echoReply(TARGET, 5, seq).bytes;
      icmp_parse(s, reply.data(), reply.size());
    }
    QCOMPARE(s->target_hop, 3);
    vkt_session_free(s);
  }

  void icmpPacketSizes_data() {
    QTest::addColumn<int>("packetLength");
    QTest::addColumn<int>("total");
    QTest::addColumn<QByteArray>("payload");
    // Without a packet length the packet is 20 IP bytes plus 8 ICMP bytes, 28 in all, so the
    // payload is empty.
    QTest::newRow("default: no payload") << 0 << 28 << QByteArray();
    // A 60-byte packet leaves 60 − 28 = 32 payload bytes taken from a repeating pattern.
    QTest::newRow("60 bytes") << 60 << 60 << QByteArray("HALVICKHALVICKHALVICKHALVICKHALV");
    // 61 is rounded up to 64, giving 36 payload bytes. The check on payload_length shows the
    // session records this rounded size.
    QTest::newRow("61 bytes round up")
        << 61 << 64 << QByteArray("HALVICKHALVICKHALVICKHALVICKHALVICKH");
  }

  void icmpPacketSizes() {
    QFETCH(int, packetLength);
    QFETCH(int, total);
    QFETCH(QByteArray, payload);
    EngineCapture capture;
    VKTSession *s = syntheticSession(VKT_PROTO_ICMP);
    s->packet_length = packetLength;
    s->low_delay = 1;
    VKTIcmpPacket packet;
    QCOMPARE(icmp_build_packet(s, &packet, 7, 0x1234, 0x0102), total);
    QCOMPARE(int(packet.buffer.size()), total);
    const uint8_t *b = packet.buffer.data();
    // 0x45 is IPv4 with a 20-byte header. 0x10 in the type-of-service byte follows from low_delay.
    QCOMPARE(int(b[0]), 0x45);
    QCOMPARE(int(b[1]), 0x10);
    QCOMPARE(int(b[8]), 7);
    QCOMPARE(int(b[9]), 1);
    // The echo identifier 0x1234 is also written as the IP identification.
    QCOMPARE(int(b[4] << 8 | b[5]), 0x1234);  // IP identification = echo identifier
    // ICMP starts at byte 20 with type 8, an echo request. The identifier and sequence follow at
    // bytes 24 and 26.
    QCOMPARE(int(b[20]), 8);
    QCOMPARE(int(b[24] << 8 | b[25]), 0x1234);
    QCOMPARE(int(b[26] << 8 | b[27]), 0x0102);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(b + 28), total - 28), payload);
    QCOMPARE(s->payload_length, payload.size());
    vkt_session_free(s);
  }

  void portTable() {
    EngineCapture capture;
    VKTSession *s = syntheticSession(VKT_PROTO_TCP_PORTS);
    s->dport = 80;
    s->max_probes = 2;
    s->max_ttl = 30;
    // The first call fills the table: slot 0 holds the real port 80, and 60 more slots hold 81 to
    // 140. The cursor skips slot 0, so 81 comes first.
    QCOMPARE(port_table_next(s, true), 81);
    QCOMPARE(s->port_count, 61);
    QCOMPARE(s->port_table.back().port, 140);
    // Claiming 81 for hop 0 succeeds. The cursor then moves on to 82.
    QCOMPARE(port_table_claim(81, s, 0), 1);
    QCOMPARE(port_table_next(s, true), 82);
    QCOMPARE(port_table_claim(82, s, 1), 1);
    // A freed slot below the cursor is not handed out again by the cursor.
    s->port_table[1] = PortSlot{-1, 81, 0};
    QCOMPARE(port_table_next(s, true), 83);
    // Without the cursor the search starts at the real port.
    QCOMPARE(port_table_next(s, false), 80);
    QCOMPARE(s->port_cursor, 3);
    // Claims: another hop's slot (60), outside the table (61).
    QCOMPARE(port_table_claim(82, s, 5), 0);
    QCOMPARE(port_table_claim(200, s, 5), 0);
    // Neither failed claim is fatal. Error 60 is 82 claimed for hop 5 while hop 1 holds it, and 61
    // is port 200, outside the table. The printer table shows both print nothing.
    QCOMPARE(capture.errorCodes(), (std::vector<int32_t>{60, 61}));
    QCOMPARE(s->status, 0);
    // Once the cursor has passed the last slot every probe goes to dport.
    for (int i = 0; i < 70; ++i) port_table_next(s, true);
    QCOMPARE(port_table_next(s, true), 80);
    vkt_session_free(s);
  }

  void portReplyFreesItsSlot() {
    EngineCapture capture;
    VKTSession *s = syntheticSession(VKT_PROTO_TCP_PORTS);
    s->dport = 80;
    QCOMPARE(port_table_next(s, true), 81);
    port_table_claim(81, s, 2);
    ProbeRecord *probe = addProbe(s, 2, 555, TCP_SYN, 81);
    std::vector<uint8_t> reply = icmpError("198.18.2.2", 11, 0, tcpProbe(53, 81, 555)).bytes;
    // The time exceeded quoting port 81 and sequence 555 answers the hop-2 probe, and it must also
    // free port 81's slot.
    tcp_port_parse(s, reply.data(), reply.size());
    QVERIFY(probe->replied_at.seconds != 0);
    QCOMPARE(s->port_table[1].owner, -1);
    QCOMPARE(s->port_table[1].uses, 0);
    // The target answering on another port marks its probe for confirmation.
    ProbeRecord *atTarget = addProbe(s, 4, 777, TCP_SYN, 95);
    // An RST from port 95, acknowledging 777 + 1.
    std::vector<uint8_t> rst = tcpSegment(95, 53, 1, 778, 0x14).bytes;
    tcp_port_parse(s, rst.data(), rst.size());
    QCOMPARE(s->target_hop, 4);
    QCOMPARE(s->hops[4].target_probe, atTarget);
    // An answer on a borrowed port places the target and records its probe as target_probe, but
    // leaves the open/closed state unset.
    QCOMPARE(s->target_state, 0);  // only the real port tells open or closed
    vkt_session_free(s);
  }
};

QTEST_APPLESS_MAIN(TestMatching)
#include "tst_matching.moc"
