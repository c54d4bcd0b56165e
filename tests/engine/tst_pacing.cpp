// Pacing decisions on synthetic sessions: how long the receive step may
// wait before the rules can act, and that a trace is told only once every
// probe sent has been answered or has timed out.
#include <QtTest>

#include "capture.h"
#include "engine/pacing.h"
#include "engine/receive.h"
#include "engine/target_hop.h"
#include "synthetic.h"

namespace {

VKTTime plusUs(VKTTime t, int64_t us) {
  const int64_t total = int64_t(t.seconds) * 1000000 + t.microseconds + us;
  return {int32_t(total / 1000000), int32_t(total % 1000000)};
}

}  // namespace

class TestPacing : public QObject {
  Q_OBJECT
 private slots:
  void waitUntilTheNextThingToDo_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<double>("intervalMs");
    QTest::addColumn<int>("sinceSendUs");            // time since the last send
    QTest::addColumn<QList<int>>("probeAgesMs");     // unanswered probes, oldest first
    QTest::addColumn<QList<int>>("answeredAgesMs");  // answered probes
    QTest::addColumn<qint64>("expectedUs");
    QTest::newRow("interval still running, to the microsecond")
        << 2 << 20.0 << 12345 << QList<int>{0} << QList<int>{} << qint64(20000 - 12345);
    QTest::newRow("fractional interval rounds up to whole microseconds")
        << 1 << 0.0125 << 0 << QList<int>{0} << QList<int>{} << qint64(13);
    QTest::newRow("interval over: the earliest probe timeout")
        << 0 << 20.0 << 300000 << QList<int>{700, 300} << QList<int>{} << qint64(100000);
    QTest::newRow("answered probes have no timeout")
        << 1 << 20.0 << 300000 << QList<int>{300} << QList<int>{700} << qint64(500000);
    QTest::newRow("every probe timed out: a pass every 100 ms")
        << 2 << 20.0 << 900000 << QList<int>{950, 900} << QList<int>{} << qint64(100000);
    QTest::newRow("one port per probe keeps its 100 ms passes")
        << 4 << 20.0 << 300000 << QList<int>{300} << QList<int>{} << qint64(100000);
  }

  void waitUntilTheNextThingToDo() {
    QFETCH(int, protocol);
    QFETCH(double, intervalMs);
    QFETCH(int, sinceSendUs);
    QFETCH(QList<int>, probeAgesMs);
    QFETCH(QList<int>, answeredAgesMs);
    QFETCH(qint64, expectedUs);
    EngineCapture capture;
    VKTSession *s = syntheticSession(protocol);
    s->timeout_ms = 800;
    s->send_interval_ms = intervalMs;
    for (int age : answeredAgesMs) {
      answerProbe(s, addProbe(s, 1, 1, 0, 0, age), "198.18.1.2", -2, 100);
    }
    for (int age : probeAgesMs) addProbe(s, 2, 2, 0, 0, age);
    // A fixed "now": the probes' send times are relative to it.
    VKTTime now = plusUs(s->probes->sent_at, probeAgesMs.last() * 1000);
    s->last_send = plusUs(now, -sinceSendUs);
    const int64_t wait = vkt_wait_us(s, now);
    QVERIFY2(std::llabs(wait - expectedUs) <= 2000, qPrintable(QString::number(wait)));
    if (expectedUs < 1000) QCOMPARE(wait, expectedUs);
    vkt_session_free(s);
  }

  void firstProbeWithoutWaiting() {
    EngineCapture capture;
    VKTSession *s = vkt_session_new();
    VKTTime now;
    now_timeval(&now);
    QCOMPARE(vkt_wait_us(s, now), 0);
    vkt_session_free(s);
  }

  void concludesOnlyWithNothingInFlight() {
    // Target known at hop index 2, every hop topped up to its probes: the
    // last probe of hop 2 is still on its way, so the trace goes on.
    EngineCapture capture;
    VKTSession *s = syntheticSession(VKT_PROTO_TCP);
    s->hops_opened = 3;
    s->min_probes = s->max_probes = 2;
    s->timeout_ms = 800;
    s->last_send = {0, 0};
    for (int hop = 0; hop < 3; ++hop) {
      ProbeRecord *p = addProbe(s, hop, uint32_t(10 + hop), TCP_SYN, 0, 100);
      answerProbe(s, p, hop == 2 ? TARGET : "198.18.0.2", hop == 2 ? -1 : -2, 1000);
      addProbe(s, hop, uint32_t(20 + hop), TCP_SYN, 0, hop == 2 ? 50 : 100);
    }
    for (int hop = 0; hop < 2; ++hop) {
      ProbeRecord *second = s->hops[hop].hop_probes;
      answerProbe(s, second, "198.18.0.2", -2, 1000);
    }
    vkt_set_target_index(s, 2);
    QCOMPARE(vkt_check(s), 0);
    QVERIFY(!s->concluded);
    QVERIFY(vkt_probes_in_flight(s));

    // Its reply comes: now the route is told.
    answerProbe(s, s->hops[2].hop_probes, TARGET, -1, 1000);
    s->last_send = {0, 0};
    QVERIFY(!vkt_probes_in_flight(s));
    QCOMPARE(vkt_check(s), 1);
    QVERIFY(s->concluded);
    vkt_session_free(s);
  }

  void timedOutProbesDoNotHoldTheEnd() {
    EngineCapture capture;
    VKTSession *s = syntheticSession(VKT_PROTO_UDP);
    s->timeout_ms = 800;
    addProbe(s, 0, 33434, 0, 0, 900);
    now_timeval(&s->now);
    QVERIFY(!vkt_probes_in_flight(s));
    addProbe(s, 1, 33435, 0, 0, 10);
    QVERIFY(vkt_probes_in_flight(s));
    vkt_session_free(s);
  }
};

QTEST_APPLESS_MAIN(TestPacing)
#include "tst_pacing.moc"
