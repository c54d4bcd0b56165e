// The conclusion: banner, hop lines, and the notes on silent runs,
// firewall-like gateways and reused TTLs, as the default printer shows them.
#include <QtTest>

#include "capture.h"
#include "engine/conclude.h"
#include "engine/icmp_probe.h"
#include "synthetic.h"

namespace {

void answer(VKTSession *s, ProbeRecord *p, const char *from, int32_t code) {
  // Every answered probe gets the same 1500 value, and the expected text shows each of those times
  // as 1.5ms.
  answerProbe(s, p, from, code, 1500);
}

QString printed(const EngineCapture &c) {
  QString text;
  // Joins every captured event's text in order, so a single comparison covers the printer's whole
  // output.
  for (const auto &e : c.events) text += QString::fromStdString(e.text);
  return text;
}

VKTSession *concludingSession(int32_t protocol) {
  // Quiet is cleared and name lookup is off, so the printer writes and the expected text holds
  // dotted addresses.
  VKTSession *s = syntheticSession(protocol);
  s->quiet = 0;
  s->resolve_names = 0;
  return s;
}

}  // namespace

class TestConclude : public QObject {
  Q_OBJECT
 private slots:
  void silentRunBeforeTheTarget() {
    EngineCapture capture;
    VKTSession *s = concludingSession(VKT_PROTO_TCP);
    // Five hops cover hop indexes 0 to 4. The printed TTL is the index plus one, from " 1" up to "
    // 5".
    s->hops_opened = 5;
    answer(s, addProbe(s, 0, 1), "198.18.0.2", -2);
    answer(s, addProbe(s, 0, 2), "198.18.0.2", -2);
    answer(s, addProbe(s, 1, 3), "198.18.1.2", -2);
    answer(s, addProbe(s, 1, 4), "198.18.1.9", -2);  // a second replier on the same TTL
    // Hop indexes 2 and 3 get probes but no answer, which yields the note about TTLs 3 through 4.
    addProbe(s, 2, 5);
    addProbe(s, 3, 6);
    ProbeRecord *target = addProbe(s, 4, 7);
    // In this file, answers from the target use the code -1 and router answers use -2.
    answer(s, target, TARGET, -1);
    target->is_target = 1;
    s->target_hop = 4;
    s->target_state = -1;
    QCOMPARE(vkt_finish(s), 0);
    QCOMPARE(printed(capture),
             QString("T\n"
                     "TTL VKT trace to 198.18.3.2:80/tcp\n"
                     " 1  198.18.0.2 1.5/1.5ms\n"
                     " 2  198.18.1.9 1.5 198.18.1.2 1.5ms\n"
                     "**  [neglected] no reply packets received from TTLs 3 through 4\n"
                     // The target answered after a silent run of half the route.
                     "**  [4.2-3 BSD bug?] the next gateway may errantly reply with reused "
                     "TTLs\n"
                     " 5  [target closed] 198.18.3.2:80 1.5ms\n"));
    // After finishing, the status is -100 and the target probe keeps hop index 4, unlike the ICMP
    // case below where the hop is rewritten.
    QCOMPARE(s->status, -100);
    QCOMPARE(int(target->hop_index), 4);
    // A second conclusion does nothing.
    const size_t events = capture.events.size();
    // Calling vkt_finish again on a concluded session must add no events.
    vkt_finish(s);
    QCOMPARE(capture.events.size(), events);
    vkt_session_free(s);
  }

  void targetNeverReached() {
    EngineCapture capture;
    VKTSession *s = concludingSession(VKT_PROTO_UDP);
    // With dport 33433 and 13 hops, the header names ports 33434 through 33446, that is 33433+1
    // through 33433+13.
    s->dport = 33433;
    s->hops_opened = 13;
    answer(s, addProbe(s, 0, 33434), "198.18.0.2", -2);
    vkt_finish(s);
    QCOMPARE(printed(capture),
             QString("\n"
                     "TTL VKT trace to 198.18.3.2:33434-33446/udp\n"
                     " 1  198.18.0.2 1.5ms\n"
                     "**  [33434-33446/udp no reply from target]  Use -VV to see packets.\n"));
    vkt_session_free(s);
  }

  void gatewayNotes_data() {
    // Row i of states becomes hops[i].tcp_state. Hops listed in answered get a reply, from TARGET
    // with -1 at the target hop and from a router address with -2 elsewhere.
    QTest::addColumn<QList<int>>("states");    // tcp_state of hops 0..6
    QTest::addColumn<QList<int>>("answered");  // hops with a reply
    QTest::addColumn<int>("targetHop");
    QTest::addColumn<QString>("note");
    QTest::newRow("stateful inspection") << QList<int>{0, 0, 0, 1, 1} << QList<int>{0, 1, 3, 4} << 4
                                         << "may statefully inspect packets";
    QTest::newRow("flag-based filter") << QList<int>{0, 0, 0, 0, 18} << QList<int>{0, 1, 2, 4} << 4
                                       << "may implement a flag-based state filter";
    QTest::newRow("reused TTLs") << QList<int>{0, 0, 0, 0, 0, 0, 0} << QList<int>{0, 1, 6} << 6
                                 << "may errantly reply with reused TTLs";
    // The target sits at index 3 of a 4-hop route, so no gateway note may appear.
    QTest::newRow("short route: no reused-TTL note")
        << QList<int>{0, 0, 0, 0} << QList<int>{0, 3} << 3 << "";
  }

  void gatewayNotes() {
    QFETCH(QList<int>, states);
    QFETCH(QList<int>, answered);
    QFETCH(int, targetHop);
    QFETCH(QString, note);
    EngineCapture capture;
    VKTSession *s = concludingSession(VKT_PROTO_TCP);
    s->adaptive = 1;
    s->hops_opened = int(states.size());
    for (int i = 0; i < states.size(); ++i) {
      s->hops[i].tcp_state = uint16_t(states[i]);
      // Each hop gets its own probe number, 100 plus the hop index.
      ProbeRecord *p = addProbe(s, i, uint32_t(100 + i));
      if (answered.contains(i)) {
        answer(s, p, i == targetHop ? TARGET : "198.18.1.2", i == targetHop ? -1 : -2);
      }
    }
    s->target_hop = targetHop;
    vkt_finish(s);
    const QString text = printed(capture);
    // Each known note must appear exactly when it is the row's expected note, so the empty note
    // asserts that none of them is printed.
    for (const char *each :
         {"may statefully inspect packets", "may implement a flag-based state filter",
          "may errantly reply with reused TTLs"}) {
      QVERIFY2(text.contains(each) == (note == each), qPrintable(text));
    }
    vkt_session_free(s);
  }

  void icmpTargetProbes() {
    EngineCapture capture;
    VKTSession *s = concludingSession(VKT_PROTO_ICMP);
    s->hops_opened = 4;
    ProbeRecord *older = addProbe(s, 3, 1);
    ProbeRecord *newer = addProbe(s, 3, 2);
    answer(s, older, TARGET, -1);
    answer(s, newer, TARGET, -1);
    older->is_target = newer->is_target = 1;
    older->hop_index = newer->hop_index = 3;
    // The target hop is set below the index of both target probes, so icmp_finish has to move one
    // of them.
    s->target_hop = 2;
    icmp_finish(s);
    QCOMPARE(int(newer->hop_index), 2);  // only the newest takes the target hop
    QCOMPARE(int(older->hop_index), 3);
    // ICMP has no ports, so the header names only the address and the protocol.
    QVERIFY(printed(capture).contains("TTL VKT trace to 198.18.3.2/icmp\n"));
    vkt_session_free(s);
  }
};

QTEST_APPLESS_MAIN(TestConclude)
#include "tst_conclude.moc"
