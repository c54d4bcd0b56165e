// The report model: hop records by TTL, their statistics, responders and lookups.
#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <memory>

#include "services/asn_resolver.h"
#include "services/crv_rep_model.h"
#include "services/report_generation.h"

namespace {

// One probe outcome in the shape AddProbeResult takes: whether a reply came, its latency in
// milliseconds and the address that answered.
struct Probe {
  bool replied;
  double ms;
  QString ip;
};
using Probes = QList<Probe>;

// Most rows use the default address, so all their replies come from one responder and only the
// statistics vary.
Probe Reply(double ms, const QString &ip = QStringLiteral("8.8.8.8")) {
  return {true, ms, ip};
}
// Lost probes carry zero latency and an empty address; the tests expect neither to reach the
// statistics or the responder list.
Probe Lost() {
  return {false, 0.0, QString()};
}

// Reference statistics computed the textbook way: two passes over the replies.
struct Expected {
  // Counts are unsigned so they compare directly with the hop's probes and replies fields.
  unsigned probes = 0, replies = 0;
  // Zero is what a hop with no replies must report for every statistic, so these defaults double
  // as the no-reply expectation.
  double loss = 0, min = 0, max = 0, avg = 0, stdDev = 0;
};

// Loss is taken over all probes; extremes, mean and a population deviation (dividing by n) over
// the replies only. Every data row passes at least one probe, since the loss divides by the probe
// count.
Expected Reference(const Probes &probes) {
  Expected e;
  QList<double> samples;
  for (const Probe &p : probes) {
    ++e.probes;
    if (p.replied) samples << p.ms;
  }
  e.replies = unsigned(samples.size());
  // Example: "lost then replies" has 3 probes and 2 replies, so 100 * 1 / 3 ≈ 33.33. Replies are
  // counted from the same probes, so they never exceed them and the unsigned difference cannot
  // wrap.
  e.loss = 100.0 * (e.probes - e.replies) / e.probes;
  // No replies: the extremes, mean and deviation keep their zero defaults.
  if (samples.isEmpty()) return e;
  e.min = *std::min_element(samples.begin(), samples.end());
  e.max = *std::max_element(samples.begin(), samples.end());
  double total = 0;
  for (double s : samples) total += s;
  e.avg = total / samples.size();
  // The second pass subtracts the mean before squaring, so it does not lose digits the way a plain
  // sum of squares does. Example: 10 and 20 give mean 15, squares 25 + 25, variance 25, deviation
  // 5.
  double squares = 0;
  for (double s : samples) squares += (s - e.avg) * (s - e.avg);
  e.stdDev = std::sqrt(squares / samples.size());
  return e;
}

// Relative tolerance of 1e-9, which becomes an absolute 1e-9 when the expected value is below 1 in
// size. Example: expecting 1000 allows a difference of 1e-6; expecting 0.01 allows 1e-9.
bool Close(double actual, double expected) {
  return std::fabs(actual - expected) <= 1e-9 * std::max(1.0, std::fabs(expected));
}

// On failure prints the expression text and both values with 17 significant digits, enough to tell
// any two distinct doubles apart.
#define QCOMPARE_CLOSE(actual, expected)                                               \
  QVERIFY2(Close(actual, expected), qPrintable(QStringLiteral("%1 is %2, expected %3") \
                                                   .arg(QString::fromLatin1(#actual))  \
                                                   .arg(actual, 0, 'g', 17)            \
                                                   .arg(expected, 0, 'g', 17)))

// Posting and then flushing only this receiver's queue makes the resolver handle the event before
// Deliver returns; Qt owns a posted event and deletes it after delivery.
void Deliver(ASNResolver &resolver, QEvent *event) {
  QCoreApplication::postEvent(&resolver, event);
  QCoreApplication::sendPostedEvents(&resolver);
}

// Takes the queued host-name requests of every name thread and counts them; the tests read each
// result as the requests queued since the previous call.
int PendingHostNames(ASNResolver &resolver) {
  int count = 0;
  for (int t = 0; t < ASNResolver::kNameThreadCount; ++t)
    count += int(resolver.takeHostNameRequests(t).size());
  return count;
}

// A non-null pointer the tests only compare, to see that the session given to the model is kept by
// the model and reaches the queued AS requests unchanged.
VKTSession *FakeSession() {
  return reinterpret_cast<VKTSession *>(quintptr(0x4000));
}

}  // namespace

// Registers Probes with the meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(Probes)

class TestRepModel : public QObject {
  Q_OBJECT

  std::unique_ptr<ASNResolver> resolver;

 private slots:
  // Every test function gets its own resolver, published through ASNResolver::instance, so caches
  // and request queues filled by one test start empty in the next.
  void init() {
    resolver = std::make_unique<ASNResolver>(nullptr, AsnSourceQuillnet);
    ASNResolver::instance = resolver.get();
  }
  // Destroys the test's resolver after each test function, once per data row for data-driven
  // tests.
  void cleanup() { resolver.reset(); }

  // A new model starts with minLatency 1 above maxLatency 0, the pair the other tests expect to
  // stay unchanged until a reply arrives, and reserves room for kInitialHops hops before any
  // probe.
  void emptyModel() {
    CRVRepModel model(nullptr, FakeSession());
    QCOMPARE(model.metaObject()->className(), "CRVRepModel");
    QCOMPARE(model.minLatency, 1.0);
    QCOMPARE(model.maxLatency, 0.0);
    QCOMPARE(model.lookupSession, FakeSession());
    QVERIFY(model.hops.empty());
    QVERIFY(model.hops.capacity() >= CRVRepModel::kInitialHops);
  }

  // Rows cover no replies, losses before and after replies, a second responder, submillisecond
  // values, a wide spread and a large mean with a tiny spread, where a one-pass variance loses
  // precision.
  void hopStatistics_data() {
    QTest::addColumn<Probes>("probes");
    QTest::newRow("several latencies")
        << Probes{Reply(12.5), Reply(30.25), Reply(7.0), Reply(19.75)};
    QTest::newRow("identical latencies") << Probes{Reply(0.1), Reply(0.1), Reply(0.1)};
    QTest::newRow("single reply") << Probes{Reply(42.125)};
    QTest::newRow("single lost probe") << Probes{Lost()};
    QTest::newRow("all lost") << Probes{Lost(), Lost(), Lost(), Lost()};
    QTest::newRow("lost then replies") << Probes{Lost(), Reply(10.0), Reply(20.0, "9.9.9.9")};
    QTest::newRow("replies then lost") << Probes{Reply(3.3), Reply(4.4), Lost()};
    QTest::newRow("submillisecond") << Probes{Reply(0.012), Reply(0.019), Lost(), Reply(0.015)};
    QTest::newRow("wide spread") << Probes{Reply(0.5), Reply(2999.0), Reply(150.0), Lost(), Lost()};
    QTest::newRow("large offset, small spread")
        << Probes{Reply(1000.001), Reply(1000.002), Reply(1000.003), Reply(1000.004)};
  }
  void hopStatistics() {
    QFETCH(Probes, probes);
    CRVRepModel model(nullptr, nullptr);
    // Every probe goes to TTL 7 with anomaly 0, so however many probes a row has, they must fold
    // into one hop.
    for (const Probe &p : probes) model.AddProbeResult(7, p.ip, p.replied, p.ms, 0);
    const Expected e = Reference(probes);

    QCOMPARE(model.hops.size(), std::size_t(1));
    const HopRecord &hop = *model.hops[0];
    QCOMPARE(hop.ttl, 7);
    QCOMPARE(hop.owner, &model);
    QCOMPARE(hop.probes, e.probes);
    QCOMPARE(hop.replies, e.replies);
    // Loss, extremes and mean must match the reference within 1e-9 relative; only the deviation
    // gets the looser bound below.
    QCOMPARE_CLOSE(hop.lossPercent, e.loss);
    QCOMPARE_CLOSE(hop.minLatency, e.min);
    QCOMPARE_CLOSE(hop.maxLatency, e.max);
    QCOMPARE_CLOSE(hop.avgLatency, e.avg);
    QVERIFY(!std::isnan(hop.stdDev));
    // Sum-of-squares cancellation costs digits when the spread is tiny next to the mean.
    QVERIFY2(std::fabs(hop.stdDev - e.stdDev) <= 1e-6 * std::max(1.0, e.stdDev),
             qPrintable(QStringLiteral("%1 vs %2").arg(hop.stdDev).arg(e.stdDev)));
    // Without a reply the hop has no current responder and no responders, its deviation is exactly
    // 0 and the model's 1-over-0 extremes are left as constructed.
    if (e.replies == 0) {
      QVERIFY(hop.current == nullptr);
      QVERIFY(hop.responders.empty());
      QCOMPARE(hop.stdDev, 0.0);
      QCOMPARE(model.minLatency, 1.0);  // no reply: extremes untouched
      QCOMPARE(model.maxLatency, 0.0);
    } else {
      // Exact comparison: the model's extremes are copies of input latencies, so no rounding can
      // enter.
      QCOMPARE(model.minLatency, e.min);
      QCOMPARE(model.maxLatency, e.max);
      QVERIFY(hop.current != nullptr);
    }
    // Equal samples must give exactly 0, not a tiny positive value or a NaN from the square root
    // of a slightly negative variance.
    if (e.replies > 0 && e.min == e.max) QCOMPARE(hop.stdDev, 0.0);
  }

  // Trace: a lost probe and a 10 ms reply give loss 1/2 = 50 and mean 10. A 20 ms reply from a
  // second address becomes current and first in responders; mean (10 + 20) / 2 = 15, deviation
  // sqrt((25 + 25) / 2) = 5, loss 1/3 of 100.
  void workedExample() {
    CRVRepModel model(nullptr, nullptr);
    model.AddProbeResult(3, QString(), false, 0.0, 0);
    model.AddProbeResult(3, "4.4.4.4", true, 10.0, 0);
    // The reference is held across later AddProbeResult calls, so the test needs the hop record to
    // stay at the same address while more probes arrive for its TTL.
    const HopRecord &hop = *model.hops[0];
    QCOMPARE(hop.lossPercent, 50.0);
    QCOMPARE(hop.avgLatency, 10.0);
    model.AddProbeResult(3, "5.5.5.5", true, 20.0, 0);
    QCOMPARE(hop.current->ip, QStringLiteral("5.5.5.5"));
    QCOMPARE(hop.responders[0]->ip, QStringLiteral("5.5.5.5"));
    QCOMPARE(hop.avgLatency, 15.0);
    QCOMPARE(hop.stdDev, 5.0);
    QCOMPARE_CLOSE(hop.lossPercent, 100.0 / 3.0);
  }

  void identicalLatenciesNeverNaN_data() {
    // Seven latencies times five counts give 35 rows; most of these values have no exact binary
    // form, so summing many copies rounds.
    QTest::addColumn<double>("ms");
    QTest::addColumn<int>("count");
    for (double ms : {0.1, 0.001, 0.3, 7.7, 333.333, 12345.678, 1e-9})
      for (int count : {2, 3, 7, 50, 1000}) QTest::addRow("%g ms x %d", ms, count) << ms << count;
  }
  // Deviation and extremes must be exact for equal samples; only the mean may differ by rounding
  // of the repeated sum.
  void identicalLatenciesNeverNaN() {
    QFETCH(double, ms);
    QFETCH(int, count);
    CRVRepModel model(nullptr, nullptr);
    for (int i = 0; i < count; ++i) model.AddProbeResult(1, "1.1.1.1", true, ms, 0);
    const HopRecord &hop = *model.hops[0];
    QVERIFY(!std::isnan(hop.stdDev));
    QCOMPARE(hop.stdDev, 0.0);
    QCOMPARE(hop.minLatency, ms);
    QCOMPARE(hop.maxLatency, ms);
    QCOMPARE_CLOSE(hop.avgLatency, ms);
  }

  void nearlyIdenticalLatenciesNeverNaN() {
    // Neighbouring doubles: the sums cancel to rounding noise of either sign.
    const double base = 0.1;
    for (int i = 0; i < 200; ++i) {
      CRVRepModel model(nullptr, nullptr);
      double value = base;
      // 3 + i % 17 gives 3 to 19 samples, so both odd and even counts of the two neighbouring
      // values occur.
      for (int k = 0; k < 3 + i % 17; ++k) {
        model.AddProbeResult(1, "1.1.1.1", true, value, 0);
        // Trace: base is added, then stepped one unit toward 0; that value is added and stepped
        // back toward 1. Samples alternate between base and the double just below it.
        value = (k % 2) ? std::nextafter(value, 1.0) : std::nextafter(value, 0.0);
      }
      const double sd = model.hops[0]->stdDev;
      // Any deviation below 1e-6 is accepted; it must just never be NaN or negative.
      QVERIFY2(!std::isnan(sd) && sd >= 0.0 && sd < 1e-6, qPrintable(QString::number(sd)));
    }
  }

  void hopsSortedByTtl_data() {
    QTest::addColumn<QList<int>>("ttls");
    QTest::newRow("5, 3, 4") << QList<int>{5, 3, 4};
    QTest::newRow("ascending") << QList<int>{1, 2, 3, 4};
    QTest::newRow("repeats and gaps") << QList<int>{30, 1, 15, 30, 2, 1, 15, 64};
    QList<int> descending;
    for (int ttl = 255; ttl >= 1; ttl -= 2) descending << ttl;  // past the first growth step
    QTest::newRow("128 descending") << descending;
    QList<int> interleaved;
    // (i * 37) % 101 + 1 gives 100 distinct TTLs between 1 and 101 in jumbled order, because 37
    // and the prime 101 share no factor.
    for (int i = 0; i < 100; ++i) interleaved << (i * 37) % 101 + 1;
    QTest::newRow("100 scattered") << interleaved;
  }
  // QMap iterates its keys in ascending order, so walking it alongside model.hops checks both that
  // hops are sorted by TTL and that repeated TTLs merged into one hop with every probe counted.
  void hopsSortedByTtl() {
    QFETCH(QList<int>, ttls);
    CRVRepModel model(nullptr, nullptr);
    QMap<int, unsigned> probesPerTtl;
    for (int i = 0; i < ttls.size(); ++i) {
      // Even indexes reply and odd ones are lost; a probe counts toward its hop either way.
      model.AddProbeResult(ttls[i], QStringLiteral("20.0.0.%1").arg(ttls[i]), i % 2 == 0, 5.0 + i,
                           0);
      ++probesPerTtl[ttls[i]];
    }
    QCOMPARE(model.hops.size(), std::size_t(probesPerTtl.size()));
    auto expected = probesPerTtl.cbegin();
    for (const auto &hop : model.hops) {
      QCOMPARE(hop->ttl, expected.key());
      QCOMPARE(hop->probes, expected.value());
      ++expected;
    }
  }

  void respondersNewestFirst_data() {
    QTest::addColumn<QStringList>("replies");
    QTest::newRow("two addresses") << QStringList{"1.0.0.1", "1.0.0.2"};
    QTest::newRow("answering again keeps place")
        << QStringList{"1.0.0.1", "1.0.0.2", "1.0.0.1", "1.0.0.3", "1.0.0.2"};
    QTest::newRow("one address") << QStringList{"1.0.0.9", "1.0.0.9", "1.0.0.9"};
    QStringList many;
    // 45 replies cycle through 31 addresses, so the first 14 addresses answer twice.
    for (int i = 0; i < 45; ++i) many << QStringLiteral("2.0.0.%1").arg(i % 31);
    QTest::newRow("31 addresses, past growth") << many;
  }
  // Expected order is first-seen order reversed: a responder that answers again keeps its place
  // instead of moving to the front. Example: replies 1, 2, 1, 3, 2 expect 3, 2, 1 although the
  // last reply came from 2.
  void respondersNewestFirst() {
    QFETCH(QStringList, replies);
    CRVRepModel model(nullptr, nullptr);
    QStringList firstSeen;
    for (int i = 0; i < replies.size(); ++i) {
      // Anomaly i % 4 changes with every reply, so the current responder's anomaly shows whether
      // the last reply set it.
      model.AddProbeResult(4, replies[i], true, 1.0 + i, i % 4);
      if (!firstSeen.contains(replies[i])) firstSeen << replies[i];
    }
    const HopRecord &hop = *model.hops[0];
    QStringList order;
    for (const auto &responder : hop.responders) {
      order << responder->ip;
      // Each responder must point back to the hop that holds it.
      QCOMPARE(responder->owner, &hop);
    }
    std::reverse(firstSeen.begin(), firstSeen.end());
    QCOMPARE(order, firstSeen);
    QCOMPARE(hop.current->ip, replies.last());
    // The last reply has index size − 1, so its anomaly is (size − 1) % 4.
    QCOMPARE(hop.current->anomaly, int(replies.size() - 1) % 4);
    QCOMPARE(hop.replies, unsigned(replies.size()));
  }

  void anomalyFollowsLatestReply() {
    CRVRepModel model(nullptr, nullptr);
    const int kinds[] = {int(AnomalyKind::inspfirewall), int(AnomalyKind::filtfirewall),
                         int(AnomalyKind::bcdbug), int(AnomalyKind::none)};
    // Each answered probe replaces the current responder's anomaly, including the step back to
    // none at the end.
    for (int kind : kinds) {
      model.AddProbeResult(9, "3.3.3.3", true, 2.0, kind);
      QCOMPARE(model.hops[0]->current->anomaly, kind);
      model.AddProbeResult(9, QString(), false, 0.0, int(AnomalyKind::bcdbug));  // ignored
      QCOMPARE(model.hops[0]->current->anomaly, kind);
    }
  }

  // Each reply lands on a new TTL, so the model-wide extremes must be tracked across hops. Trace:
  // 25 sets both; 3.5 lowers min; 80.25 raises max; 3.75 and 79.0 change nothing.
  void modelExtremesAcrossHops() {
    CRVRepModel model(nullptr, nullptr);
    // A lost probe comes first, to show that it leaves the 1-over-0 start alone.
    model.AddProbeResult(1, QString(), false, 0.0, 0);
    QCOMPARE(model.minLatency, 1.0);
    QCOMPARE(model.maxLatency, 0.0);
    const double samples[] = {25.0, 3.5, 80.25, 3.75, 79.0};
    double lo = samples[0], hi = samples[0];
    int ttl = 2;
    for (double ms : samples) {
      model.AddProbeResult(ttl++, "6.6.6.6", true, ms, 0);
      lo = std::min(lo, ms);
      hi = std::max(hi, ms);
      QCOMPARE(model.minLatency, lo);
      QCOMPARE(model.maxLatency, hi);
    }
  }

  void generationStamps() {
    // Each constructed model draws a new stamp from the shared counter, so the later model holds
    // the larger one and it equals the counter's current value.
    CRVRepModel first(nullptr, nullptr);
    CRVRepModel second(nullptr, nullptr);
    QVERIFY(second.generation > first.generation);
    QCOMPARE(reportGenerationCounter.load(), second.generation);

    second.AddProbeResult(1, "7.7.7.1", true, 1.0, 0);
    second.AddProbeResult(2, "7.7.7.2", true, 1.0, 0);
    second.AddProbeResult(2, "7.7.7.3", true, 1.0, 0);
    // Stamp of the first pass, kept to compare against after it is advanced.
    const int firstPass = second.generation;
    for (const auto &hop : second.hops) {
      QCOMPARE(hop->generation, firstPass);
      for (const auto &responder : hop->responders) QCOMPARE(responder->generation, firstPass);
    }

    // A tree rebuild between passes advances the model's stamp.
    second.generation = AdvanceReportGeneration();
    QVERIFY(second.generation > firstPass);
    second.AddProbeResult(2, "7.7.7.2", true, 1.0, 0);
    second.AddProbeResult(3, QString(), false, 0.0, 0);
    // hops[0] to hops[2] are TTLs 1 to 3 because hops stay sorted by TTL.
    const HopRecord &hop1 = *second.hops[0];
    const HopRecord &hop2 = *second.hops[1];
    const HopRecord &hop3 = *second.hops[2];
    // Records touched in the second pass carry the new stamp, the new hop 3 with only a lost probe
    // included; untouched hop 1 keeps the old one.
    QCOMPARE(hop1.generation, firstPass);
    QCOMPARE(hop2.generation, second.generation);
    QCOMPARE(hop3.generation, second.generation);
    QCOMPARE(hop2.FindResponder("7.7.7.2")->generation, second.generation);
    // A responder that did not answer this pass keeps its old stamp even though its hop was
    // restamped.
    QCOMPARE(hop2.FindResponder("7.7.7.3")->generation, firstPass);
    QCOMPARE(hop1.current->generation, firstPass);
  }

  // Clear drops every hop and resets the extremes to 1 over 0, but keeps the vector's capacity,
  // the generation stamp and the configuration fields set below.
  void clearStartsOver() {
    CRVRepModel model(nullptr, FakeSession());
    model.firstTtl = 3;
    model.targetIp = QStringLiteral("9.9.9.9");
    model.sessId = 17;
    for (int ttl = 1; ttl <= 50; ++ttl) model.AddProbeResult(ttl, "9.9.9.9", true, ttl * 1.5, 0);
    const std::size_t capacity = model.hops.capacity();
    const int generation = model.generation;

    model.Clear();
    QVERIFY(model.hops.empty());
    QCOMPARE(model.hops.capacity(), capacity);
    QCOMPARE(model.minLatency, 1.0);
    QCOMPARE(model.maxLatency, 0.0);
    QCOMPARE(model.generation, generation);
    QCOMPARE(model.firstTtl, 3);
    QCOMPARE(model.targetIp, QStringLiteral("9.9.9.9"));
    QCOMPARE(model.sessId, 17);
    QCOMPARE(model.lookupSession, FakeSession());

    // After Clear the model behaves like a fresh one: one hop, and its single latency as both
    // model extremes.
    model.AddProbeResult(4, "9.9.9.9", true, 6.0, 0);
    QCOMPARE(model.hops.size(), std::size_t(1));
    QCOMPARE(model.hops[0]->probes, 1u);
    QCOMPARE(model.hops[0]->avgLatency, 6.0);
    QCOMPARE(model.minLatency, 6.0);
    QCOMPARE(model.maxLatency, 6.0);
  }

  // An address that does not parse counts as reserved too; the last two rows are public addresses.
  void reservedAddresses_data() {
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("reserved");
    QTest::newRow("private 10/8") << "10.0.0.1" << true;
    QTest::newRow("private 192.168") << "192.168.1.254" << true;
    QTest::newRow("shared 100.64") << "100.64.0.1" << true;
    QTest::newRow("benchmark 198.18") << "198.18.0.1" << true;
    QTest::newRow("multicast") << "224.0.0.5" << true;
    QTest::newRow("not an address") << "gateway" << true;
    QTest::newRow("public") << "193.0.6.139" << false;
    QTest::newRow("formerly special 14/8") << "14.1.1.1" << false;
  }
  // Reserved addresses are settled at once (asnKnown, AS 0, no network name) and queue no AS
  // request; public ones queue exactly one carrying the model's sessId and lookupSession. Either
  // way one host-name request is queued.
  void reservedAddresses() {
    QFETCH(QString, ip);
    QFETCH(bool, reserved);
    CRVRepModel model(nullptr, FakeSession());
    model.sessId = 23;
    model.AddProbeResult(2, ip, true, 4.0, 0);
    const ResponderRecord &responder = *model.hops[0]->current;
    QCOMPARE(responder.reserved, reserved);
    QCOMPARE(responder.asnKnown, reserved);
    QCOMPARE(responder.asn, 0u);
    QCOMPARE(responder.netName, QString());
    QVERIFY(!responder.hostKnown);  // names are asked for every address
    QCOMPARE(PendingHostNames(*resolver), 1);

    const QList<AsnRecord> queued = resolver->takeAsnRequests();
    if (reserved) {
      QVERIFY(queued.isEmpty());
      // Entered into the AS cache so that nobody queues it later.
      quint32 asn = 1;
      QString netName = QStringLiteral("x");
      // asn and netName start as 1 and "x", so passing shows the cache answered with AS 0 and an
      // empty name.
      QVERIFY(resolver->lookupAsn(1, ip, nullptr, asn, netName, false));
      QCOMPARE(asn, 0u);
      QCOMPARE(netName, QString());
    } else {
      QCOMPARE(queued.size(), 1);
      QCOMPARE(queued[0].ip, ip);
      QCOMPARE(queued[0].sessId, 23);
      QCOMPARE(queued[0].session, FakeSession());
    }
  }

  void emptyAddressAsksNoAsLookup() {
    CRVRepModel model(nullptr, nullptr);
    // An answered probe with an empty address is neither reserved nor sent for an AS lookup.
    model.AddProbeResult(2, QString(), true, 4.0, 0);
    const ResponderRecord &responder = *model.hops[0]->current;
    QVERIFY(!responder.reserved);
    QVERIFY(!responder.asnKnown);
    QVERIFY(resolver->takeAsnRequests().isEmpty());
  }

  void lookupsFromFilledCaches_data() {
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("host");
    QTest::addColumn<quint32>("asn");
    QTest::addColumn<QString>("netName");
    QTest::newRow("RIPE") << "193.0.6.139"
                          << "www.ripe.net" << 3333u << "RIPE-NCC";
    QTest::newRow("Quad9") << "9.9.9.9"
                           << "dns9.quad9.net" << 19281u << "QUAD9-AS-1";
  }
  // Answers reach the resolver's caches before the model exists; a first reply from that address
  // must then copy host, AS and network name from them and queue nothing.
  void lookupsFromFilledCaches() {
    QFETCH(QString, ip);
    QFETCH(QString, host);
    QFETCH(quint32, asn);
    QFETCH(QString, netName);
    AsnRecord answer;
    answer.ip = ip;
    answer.asn = asn;
    answer.netName = netName;
    // Both answers are handled synchronously, so the caches are filled before the probe below.
    Deliver(*resolver, new ResolvedEvent(answer));
    Deliver(*resolver, new HostNameAcquiredEvent(HostNameRecord{ip, host}));

    CRVRepModel model(nullptr, nullptr);
    model.AddProbeResult(5, ip, true, 8.0, 0);
    const ResponderRecord &responder = *model.hops[0]->current;
    QVERIFY(responder.hostKnown);
    QCOMPARE(responder.host, host);
    QVERIFY(responder.asnKnown);
    QCOMPARE(responder.asn, asn);
    QCOMPARE(responder.netName, netName);
    QVERIFY(!responder.reserved);
    QVERIFY(resolver->takeAsnRequests().isEmpty());
    QCOMPARE(PendingHostNames(*resolver), 0);
  }

  // While the host or AS is unknown, every reply from the responder asks again, one request of
  // each; once answers are cached the next reply copies them into the existing record, and later
  // replies ask for nothing.
  void laterRepliesRefreshMissingLookups() {
    CRVRepModel model(nullptr, nullptr);
    const QString ip = QStringLiteral("62.40.98.1");
    model.AddProbeResult(6, ip, true, 8.0, 0);
    // Non-const reference kept across calls: the updates must land in this same record.
    ResponderRecord &responder = *model.hops[0]->current;
    QVERIFY(!responder.hostKnown);
    QVERIFY(!responder.asnKnown);
    QCOMPARE(PendingHostNames(*resolver), 1);
    QCOMPARE(resolver->takeAsnRequests().size(), 1);

    // Still unanswered: asked again.
    model.AddProbeResult(6, ip, true, 9.0, 0);
    QCOMPARE(PendingHostNames(*resolver), 1);
    QCOMPARE(resolver->takeAsnRequests().size(), 1);

    AsnRecord answer;
    answer.ip = ip;
    answer.asn = 20965;
    answer.netName = QStringLiteral("GEANT");
    Deliver(*resolver, new ResolvedEvent(answer));
    Deliver(*resolver, new HostNameAcquiredEvent(HostNameRecord{ip, "ae1.geant.net"}));
    model.AddProbeResult(6, ip, true, 10.0, 0);
    QVERIFY(responder.hostKnown);
    QCOMPARE(responder.host, QStringLiteral("ae1.geant.net"));
    QVERIFY(responder.asnKnown);
    QCOMPARE(responder.asn, 20965u);
    QCOMPARE(responder.netName, QStringLiteral("GEANT"));

    // Answered lookups are not repeated.
    model.AddProbeResult(6, ip, true, 11.0, 0);
    QCOMPARE(PendingHostNames(*resolver), 0);
    QVERIFY(resolver->takeAsnRequests().isEmpty());
    // Repeated replies from one address never add a second responder.
    QCOMPARE(model.hops[0]->responders.size(), std::size_t(1));
  }
};

// Runs with a QCoreApplication and no GUI; it provides the event queue Deliver posts into.
QTEST_GUILESS_MAIN(TestRepModel)
#include "tst_rep_model.moc"
