// The report builder on synthetic hop tables: one row per answered probe,
// one per silent TTL, the anomaly rules, and the last reply code.
#include <QtTest>

#include "engine/codes.h"
#include "event_sink.h"
#include "report/crv_rep_model.h"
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
