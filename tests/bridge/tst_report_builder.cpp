// The report builder on synthetic hop tables: one row per answered probe,
// one per silent TTL, the anomaly rules, and the last reply code.
#include <QtTest>

#include "engine/codes.h"
#include "event_sink.h"
#include "services/crv_rep_model.h"
#include "services/engine_callbacks.h"
#include "tests/engine/synthetic.h"

namespace {

void answer(VKTSession *s, ProbeRecord *p, const char *from, int32_t code) {
  answerProbe(s, p, from, code, 1000);
}

const HopRecord *hopOf(const CRVRepModel &m, int ttl) {
  for (const auto &h : m.hops) {
    if (h->ttl == ttl) return h.get();
  }
  return nullptr;
}

}  // namespace

class TestReportBuilder : public QObject {
  Q_OBJECT
 private slots:
  void rowsAndLastReply() {
    EventSink sink;
    CRVRepModel model(nullptr, nullptr);
    VKTSession *s = syntheticSession(VKT_PROTO_TCP);
    s->hops_opened = 5;
    answer(s, addProbe(s, 0, 1), "198.18.0.2", -2);
    answer(s, addProbe(s, 0, 2), "198.18.0.2", -2);
    addProbe(s, 1, 3);  // silent TTL 2
    addProbe(s, 1, 4);
    answer(s, addProbe(s, 2, 5), "198.18.2.2", 3);
    answer(s, addProbe(s, 3, 6), TARGET, -1);
    answer(s, addProbe(s, 4, 7), TARGET, -1);  // beyond the target hop
    s->target_hop = 3;
    // The last answer before the target hop decides: the target's own (-1).
    QCOMPARE(buildTraceReport(&sink, s, &model), -1);
    sink.deliver();
    QCOMPARE(sink.beginReports, 1);
    const HopRecord *first = hopOf(model, 1);
    QVERIFY(first);
    QCOMPARE(first->replies, 2u);
    QCOMPARE(first->responders.size(), size_t(1));
    const HopRecord *silent = hopOf(model, 2);
    QVERIFY(silent);
    QCOMPARE(silent->probes, 1u);  // one row for the whole silent TTL
    QCOMPARE(silent->replies, 0u);
    QVERIFY(hopOf(model, 5));  // answers beyond the target still add rows
    QCOMPARE(model.targetIp, QString(TARGET));
    vkt_session_free(s);
  }

  // Every probe sent to a hop counts in its loss: a router that drops every other reply
  // shows 50, not 0. A probe still within its lifetime when the run ended is not counted.
  void lossCountsEveryProbe_data() {
    QTest::addColumn<QList<int>>("ages");       // ms since each probe of the hop was sent
    QTest::addColumn<QList<bool>>("answered");  // whether each probe was answered
    QTest::addColumn<uint>("probes");
    QTest::addColumn<double>("loss");
    QTest::newRow("one of two lost")
        << QList<int>{2000, 1500} << QList<bool>{true, false} << 2u << 50.0;
    QTest::newRow("lost first, answered on resend")
        << QList<int>{2000, 1000} << QList<bool>{false, true} << 2u << 50.0;
    QTest::newRow("two of three lost")
        << QList<int>{3000, 2000, 1000} << QList<bool>{false, true, false} << 3u << 200.0 / 3;
    QTest::newRow("last probe still in flight")
        << QList<int>{2000, 10} << QList<bool>{true, false} << 1u << 0.0;
    QTest::newRow("all answered") << QList<int>{2000, 1000} << QList<bool>{true, true} << 2u << 0.0;
    QTest::newRow("silent, both expired")
        << QList<int>{2000, 1000} << QList<bool>{false, false} << 2u << 100.0;
    QTest::newRow("silent, none expired yet")
        << QList<int>{20, 10} << QList<bool>{false, false} << 1u << 100.0;
  }
  void lossCountsEveryProbe() {
    QFETCH(QList<int>, ages);
    QFETCH(QList<bool>, answered);
    QFETCH(uint, probes);
    QFETCH(double, loss);
    EventSink sink;
    CRVRepModel model(nullptr, nullptr);
    VKTSession *s = syntheticSession(VKT_PROTO_ICMP);
    s->timeout_ms = 800;
    s->hops_opened = 2;
    for (int i = 0; i < ages.size(); ++i) {
      ProbeRecord *p = addProbe(s, 0, uint32_t(1 + i), 0, 0, ages[i]);
      if (answered[i]) answer(s, p, "198.18.0.2", -2);
    }
    answer(s, addProbe(s, 1, 9, 0, 0, 500), TARGET, -1);
    s->target_hop = 1;
    buildTraceReport(&sink, s, &model);
    const HopRecord *hop = hopOf(model, 1);
    QVERIFY(hop);
    QCOMPARE(hop->probes, probes);
    QCOMPARE(hop->lossPercent, loss);
    const HopRecord *target = hopOf(model, 2);
    QVERIFY(target);
    QCOMPARE(target->lossPercent, 0.0);
    vkt_session_free(s);
  }

  // A TTL to which no probe went out (its send failed) has nothing to report: no silent row.
  void ttlWithoutProbesHasNoRecord() {
    EventSink sink;
    CRVRepModel model(nullptr, nullptr);
    VKTSession *s = syntheticSession(VKT_PROTO_ICMP);
    s->hops_opened = 1;
    QCOMPARE(buildTraceReport(&sink, s, &model), -10);
    QVERIFY(model.hops.empty());
    vkt_session_free(s);
  }

  void nothingAnswered() {
    EventSink sink;
    CRVRepModel model(nullptr, nullptr);
    VKTSession *s = syntheticSession(VKT_PROTO_UDP);
    s->hops_opened = 2;
    addProbe(s, 0, 1);
    addProbe(s, 1, 2);
    QCOMPARE(buildTraceReport(&sink, s, &model), -10);
    QCOMPARE(model.hops.size(), size_t(2));
    vkt_session_free(s);
  }

  void noHopTable() {
    EventSink sink;
    CRVRepModel model(nullptr, nullptr);
    VKTSession *s = vkt_session_new();  // a fatal error before the sockets opened
    QCOMPARE(buildTraceReport(&sink, s, &model), -10);
    QVERIFY(model.hops.empty());
    vkt_session_free(s);
  }

  void anomalies_data() {
    QTest::addColumn<QList<int>>("states");    // tcp_state per hop
    QTest::addColumn<QList<int>>("answered");  // hops with a reply
    QTest::addColumn<int>("targetHop");
    QTest::addColumn<int>("ttl");   // the row to look at
    QTest::addColumn<int>("kind");  // its anomaly
    QTest::newRow("stateful inspection")
        << QList<int>{0, 0, 1, 1} << QList<int>{0, 1, 2, 3} << 3 << 2 << 1;
    QTest::newRow("flag-based filter")
        << QList<int>{0, 0, 0, 18} << QList<int>{0, 1, 2, 3} << 3 << 3 << 2;
    QTest::newRow("reused TTLs") << QList<int>{0, 0, 0, 0, 0, 0} << QList<int>{0, 1, 5} << 5 << 6
                                 << 3;
    QTest::newRow("filter before the target, reused TTLs at it")
        << QList<int>{0, 0, 0, 0, 0, 18} << QList<int>{0, 5} << 5 << 6 << 3;
    QTest::newRow("plain hop") << QList<int>{0, 0, 0} << QList<int>{0, 1, 2} << 2 << 2 << 0;
  }

  void anomalies() {
    QFETCH(QList<int>, states);
    QFETCH(QList<int>, answered);
    QFETCH(int, targetHop);
    QFETCH(int, ttl);
    QFETCH(int, kind);
    EventSink sink;
    CRVRepModel model(nullptr, nullptr);
    VKTSession *s = syntheticSession(VKT_PROTO_TCP);
    s->hops_opened = int(states.size());
    for (int i = 0; i < states.size(); ++i) {
      s->hops[i].tcp_state = uint16_t(states[i]);
      ProbeRecord *p = addProbe(s, i, uint32_t(10 + i));
      if (answered.contains(i))
        answer(s, p, i == targetHop ? TARGET : "198.18.1.2", i == targetHop ? -1 : -2);
    }
    s->target_hop = targetHop;
    buildTraceReport(&sink, s, &model);
    const HopRecord *hop = hopOf(model, ttl);
    QVERIFY(hop);
    QVERIFY(!hop->responders.empty());
    QCOMPARE(hop->responders[0]->anomaly, kind);
    vkt_session_free(s);
  }

  void silentTtlKeepsNoAnomaly() {
    EventSink sink;
    CRVRepModel model(nullptr, nullptr);
    VKTSession *s = syntheticSession(VKT_PROTO_TCP);
    s->hops_opened = 3;
    s->hops[1].tcp_state = 0;
    s->hops[2].tcp_state = 1;  // the rule of stateful inspection matches TTL 2
    answer(s, addProbe(s, 0, 1), "198.18.0.2", -2);
    addProbe(s, 1, 2);
    answer(s, addProbe(s, 2, 3), TARGET, -1);
    s->target_hop = 2;
    buildTraceReport(&sink, s, &model);
    const HopRecord *hop = hopOf(model, 2);
    QVERIFY(hop);
    QCOMPARE(hop->replies, 0u);
    QVERIFY(hop->responders.empty());
    vkt_session_free(s);
  }
};

QTEST_GUILESS_MAIN(TestReportBuilder)
#include "tst_report_builder.moc"
