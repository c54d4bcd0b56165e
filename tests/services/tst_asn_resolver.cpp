// The lookup object: caches, pending requests, the name-thread rotation and the answer events.
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <thread>
#include <vector>

#include "services/asn_resolver.h"

// QTest columns and QFETCH need the enum registered as a metatype.
Q_DECLARE_METATYPE(AsnDataSource)

namespace {

// Stand-ins for window lookup sessions: only their addresses travel with the requests.
VKTSession *FakeSession(int n) {
  // Multiplying by 0x1000 gives each n a distinct non-null value; for example, n = 3 gives 0x3000.
  // The tests only compare these pointers.
  return reinterpret_cast<VKTSession *>(quintptr(0x1000 * n));
}

// Posting and then flushing only this receiver's queue handles the event before Deliver returns,
// without a running event loop. Qt takes ownership of a posted event, which is why every caller
// passes a new heap object.
void Deliver(ASNResolver &resolver, QEvent *event) {
  QCoreApplication::postEvent(&resolver, event);
  QCoreApplication::sendPostedEvents(&resolver);
}

// Every answer carries FakeSession(3) and, by default, sessId 7. The tests that read these answers
// check only the address, the AS number and the name.
AsnRecord AsnAnswer(const QString &ip, quint32 asn, const QString &netName, int sessId = 7) {
  AsnRecord record;
  record.ip = ip;
  record.asn = asn;
  record.netName = netName;
  record.sessId = sessId;
  record.session = FakeSession(3);
  return record;
}

// Country and region are fixed here; geoAnswerEvent compares against exactly these values.
GeoRecord GeoAnswer(const QString &ip, double longitude, double latitude, const QString &city) {
  GeoRecord record;
  record.ip = ip;
  record.longitude = longitude;
  record.latitude = latitude;
  record.country = QStringLiteral("NL");
  record.region = QStringLiteral("Noord-Holland");
  record.city = city;
  record.sessId = 4;
  return record;
}

}  // namespace

// Each slot builds its own resolver with no parent, so caches and queues never carry over between
// tests.
class TestAsnResolver : public QObject {
  Q_OBJECT

 private slots:
  // Pins the numeric event types. otherEventsGoToQObject relies on 2002 and 2020 not being answer
  // types.
  void eventTypeNumbers() {
    QCOMPARE(int(ResolvedEvent(AsnRecord{}).type()), 2001);
    QCOMPARE(int(HostNameAcquiredEvent(HostNameRecord{}).type()), 2010);
    QCOMPARE(int(GeoLocatedEvent(GeoRecord{}).type()), 2033);
    QCOMPARE(int(GeoUnavailableEvent().type()), 2034);
    // A default-built unavailable event carries session 0; geoUnavailablePassesSessId checks that
    // an explicit 0 passes through unchanged.
    QCOMPARE(GeoUnavailableEvent().sessId, 0);
  }

  void asnMissQueuesAndLeavesOutputs_data() {
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("sessId");
    QTest::addColumn<int>("session");
    QTest::newRow("public") << "8.8.8.8" << 1 << 1;
    QTest::newRow("other session") << "193.0.6.139" << 42 << 2;
    // An empty address is still queued as given, not rejected.
    QTest::newRow("empty text") << "" << 3 << 3;
  }
  void asnMissQueuesAndLeavesOutputs() {
    QFETCH(QString, ip);
    QFETCH(int, sessId);
    QFETCH(int, session);
    ASNResolver resolver(nullptr, AsnSourceQuillnet);
    // Non-zero starting values make an accidental write on a miss visible.
    quint32 asn = 77;
    QString netName = QStringLiteral("untouched");
    // With the last argument false the call only reads. A miss returns false and queues a request.
    QVERIFY(!resolver.lookupAsn(sessId, ip, FakeSession(session), asn, netName, false));
    QCOMPARE(asn, 77u);
    QCOMPARE(netName, QStringLiteral("untouched"));

    const QList<AsnRecord> requests = resolver.takeAsnRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].ip, ip);
    QCOMPARE(requests[0].sessId, sessId);
    QCOMPARE(requests[0].session, FakeSession(session));
    // Taking the requests drains the queue, so a second take is empty.
    QVERIFY(resolver.takeAsnRequests().isEmpty());
  }

  void asnRequestQueuedOncePerAddress() {
    ASNResolver resolver(nullptr, AsnSourceQuillnet);
    const QStringList ips{"8.8.8.8", "1.1.1.1", "8.8.8.8", "9.9.9.9", "1.1.1.1"};
    for (const QString &ip : ips) {
      quint32 asn = 0;
      QString netName;
      QVERIFY(!resolver.lookupAsn(1, ip, nullptr, asn, netName, false));
    }
    QStringList queued;
    for (const AsnRecord &request : resolver.takeAsnRequests()) queued << request.ip;
    QCOMPARE(queued, (QStringList{"8.8.8.8", "1.1.1.1", "9.9.9.9"}));
  }

  void storeThenHit_data() {
    QTest::addColumn<QString>("ip");
    QTest::addColumn<quint32>("asn");
    QTest::addColumn<QString>("netName");
    // AS 0 with an empty name, stored directly, still counts as a hit here. An answer event
    // carrying AS 0 is dropped instead (see asnAnswerEvent).
    QTest::newRow("reserved entry") << "10.0.0.1" << 0u << "";
    QTest::newRow("named network") << "193.0.6.139" << 3333u << "RIPE-NCC";
    QTest::newRow("4-byte AS") << "45.10.20.30" << 213230u << "HETZNER-CLOUD2";
    // Above 2^31: would turn negative in a signed 32-bit number.
    QTest::newRow("private 4-byte AS") << "45.10.20.31" << 4200000001u << "PRIVATE-USE";
  }
  void storeThenHit() {
    QFETCH(QString, ip);
    QFETCH(quint32, asn);
    QFETCH(QString, netName);
    ASNResolver resolver(nullptr, AsnSourceRipeRis);
    quint32 storedAsn = asn;
    QString storedName = netName;
    // With the last argument true the call stores the given values and returns true.
    QVERIFY(resolver.lookupAsn(5, ip, FakeSession(1), storedAsn, storedName, true));

    quint32 foundAsn = 1;
    QString foundName = QStringLiteral("before");
    // The lookup uses a different sessId and session from the store and still hits, so a hit
    // depends only on the address.
    QVERIFY(resolver.lookupAsn(6, ip, FakeSession(2), foundAsn, foundName, false));
    QCOMPARE(foundAsn, asn);
    QCOMPARE(foundName, netName);
    // Neither the store nor the hit queued a request.
    QVERIFY(resolver.takeAsnRequests().isEmpty());

    // Another address still misses.
    QVERIFY(!resolver.lookupAsn(6, ip + QStringLiteral("1"), nullptr, foundAsn, foundName, false));
  }

  void asnAnswerEvent_data() {
    QTest::addColumn<quint32>("asn");
    QTest::addColumn<QString>("netName");
    QTest::newRow("answer") << 3320u << "DTAG";
    QTest::newRow("answer without name") << 15169u << "";
    QTest::newRow("AS above 2^31") << 4294967294u << "RESERVED-TOP";
    // An answer with AS 0 is expected to be discarded whole, name included.
    QTest::newRow("no AS number") << 0u << "IGNORED";
  }
  void asnAnswerEvent() {
    QFETCH(quint32, asn);
    QFETCH(QString, netName);
    ASNResolver resolver(nullptr, AsnSourceQuillnet);
    QSignalSpy spy(&resolver, &ASNResolver::ipresolved);
    const QString ip = QStringLiteral("80.146.191.1");

    Deliver(resolver, new ResolvedEvent(AsnAnswer(ip, asn, netName)));

    quint32 foundAsn = 1;
    QString foundName = QStringLiteral("before");
    // The result is read only after Deliver has finished, so the cache already reflects the event.
    const bool hit = resolver.lookupAsn(1, ip, nullptr, foundAsn, foundName, false);
    if (asn != 0) {
      QCOMPARE(spy.count(), 1);
      QCOMPARE(spy.at(0).at(0).toString(), ip);
      QVERIFY(hit);
      QCOMPARE(foundAsn, asn);
      QCOMPARE(foundName, netName);
    } else {
      // Dropped: the address keeps missing and is queued again.
      QCOMPARE(spy.count(), 0);
      QVERIFY(!hit);
      QCOMPARE(foundAsn, 1u);
      // The dropped answer leaves the address uncached and able to be queued again: exactly one
      // request.
      QCOMPARE(resolver.takeAsnRequests().size(), 1);
    }
  }

  void firstAnswerWins() {
    ASNResolver resolver(nullptr, AsnSourceQuillnet);
    const QString ip = QStringLiteral("62.40.98.1");
    // Both AS answers and both name answers are for the same address. The expected results are the
    // first of each, so later answers must not overwrite a cached entry.
    Deliver(resolver, new ResolvedEvent(AsnAnswer(ip, 20965, "GEANT")));
    Deliver(resolver, new ResolvedEvent(AsnAnswer(ip, 1103, "SURFNET")));
    Deliver(resolver, new HostNameAcquiredEvent(HostNameRecord{ip, "first.example"}));
    Deliver(resolver, new HostNameAcquiredEvent(HostNameRecord{ip, "second.example"}));
    quint32 asn = 0;
    QString netName, host;
    QVERIFY(resolver.lookupAsn(1, ip, nullptr, asn, netName, false));
    QCOMPARE(asn, 20965u);
    QCOMPARE(netName, QStringLiteral("GEANT"));
    QVERIFY(resolver.lookupHostName(ip, host));
    QCOMPARE(host, QStringLiteral("first.example"));
  }

  void hostNameAnswerEvent_data() {
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("name");
    QTest::newRow("named") << "193.0.6.139"
                           << "www.ripe.net";
    // An empty host name still counts as an answer: it emits the signal and later lookups hit with
    // an empty result.
    QTest::newRow("empty name") << "192.0.2.7"
                                << "";
  }
  void hostNameAnswerEvent() {
    QFETCH(QString, ip);
    QFETCH(QString, name);
    ASNResolver resolver(nullptr, AsnSourceQuillnet);
    QSignalSpy spy(&resolver, &ASNResolver::nameaquired);
    QString found = QStringLiteral("untouched");
    // A host-name miss leaves the output untouched, just as AS and position misses do.
    QVERIFY(!resolver.lookupHostName(ip, found));
    QCOMPARE(found, QStringLiteral("untouched"));

    Deliver(resolver, new HostNameAcquiredEvent(HostNameRecord{ip, name}));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), ip);
    QVERIFY(resolver.lookupHostName(ip, found));
    QCOMPARE(found, name);
  }

  void geoAnswerEvent() {
    ASNResolver resolver(nullptr, AsnSourceRipeRis);
    QSignalSpy spy(&resolver, &ASNResolver::geolocated);
    const QString ip = QStringLiteral("145.100.1.1");
    double longitude = -1.0, latitude = -1.0;
    QString country, region, city;
    // Before the answer arrives the position lookup misses and leaves all outputs at their
    // starting values.
    QVERIFY(!resolver.lookupGeolocation(9, ip, longitude, latitude, country, region, city));
    QCOMPARE(longitude, -1.0);

    Deliver(resolver, new GeoLocatedEvent(GeoAnswer(ip, 4.9, 52.37, "Amsterdam")));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), ip);
    // The position answer carried sessId 4, but this lookup with session 9 still hits.
    QVERIFY(resolver.lookupGeolocation(9, ip, longitude, latitude, country, region, city));
    QCOMPARE(longitude, 4.9);
    QCOMPARE(latitude, 52.37);
    QCOMPARE(country, QStringLiteral("NL"));
    QCOMPARE(region, QStringLiteral("Noord-Holland"));
    QCOMPARE(city, QStringLiteral("Amsterdam"));
  }

  void geoMissQueuing_data() {
    QTest::addColumn<AsnDataSource>("asnSource");
    QTest::addColumn<bool>("geoQuillnet");
    QTest::addColumn<bool>("queued");
    // This is the only combination, Quillnet for both AS and positions, in which a position miss
    // queues nothing.
    QTest::newRow("Quillnet AS and positions") << AsnSourceQuillnet << true << false;
    QTest::newRow("Quillnet AS, CAIDA positions") << AsnSourceQuillnet << false << true;
    QTest::newRow("RIPE AS, Quillnet positions") << AsnSourceRipeRis << true << true;
    QTest::newRow("Cymru AS, Quillnet positions") << AsnSourceCymru << true << true;
    QTest::newRow("RIPE AS, CAIDA positions") << AsnSourceRipeRis << false << true;
  }
  void geoMissQueuing() {
    QFETCH(AsnDataSource, asnSource);
    QFETCH(bool, geoQuillnet);
    QFETCH(bool, queued);
    ASNResolver resolver(nullptr, asnSource);
    resolver.setGeoDataSource(geoQuillnet);
    double longitude = 0, latitude = 0;
    QString country, region, city;
    QVERIFY(
        !resolver.lookupGeolocation(12, "81.2.69.142", longitude, latitude, country, region, city));
    const QList<GeoRequest> requests = resolver.takeGeoRequests();
    // When a request is queued, it carries the address and the sessId of the lookup that missed.
    QCOMPARE(requests.size(), queued ? 1 : 0);
    if (queued) {
      QCOMPARE(requests[0].ip, QStringLiteral("81.2.69.142"));
      QCOMPARE(requests[0].sessId, 12);
    }
  }

  void geoUnavailablePassesSessId_data() {
    QTest::addColumn<bool>("quillnet");
    QTest::addColumn<int>("sessId");
    QTest::newRow("CAIDA, session 1") << false << 1;
    QTest::newRow("Quillnet, session 77") << true << 77;
    // Session 0 must pass through like any other value, not be treated as absent.
    QTest::newRow("Quillnet, session 0") << true << 0;
  }
  void geoUnavailablePassesSessId() {
    QFETCH(bool, quillnet);
    QFETCH(int, sessId);
    ASNResolver resolver(nullptr, AsnSourceQuillnet);
    resolver.setGeoDataSource(quillnet);
    QSignalSpy spy(&resolver, &ASNResolver::geounavailable);
    Deliver(resolver, new GeoUnavailableEvent(sessId));
    QCOMPARE(spy.count(), 1);
    // The first signal argument follows the source set by setGeoDataSource; the second is the
    // sessId carried by the event.
    QCOMPARE(spy.at(0).at(0).toBool(), quillnet);
    QCOMPARE(spy.at(0).at(1).toInt(), sessId);
  }

  void setAsnDataSourceEmptiesOnChange_data() {
    QTest::addColumn<AsnDataSource>("initial");
    QTest::addColumn<AsnDataSource>("next");
    QTest::newRow("Quillnet to Quillnet") << AsnSourceQuillnet << AsnSourceQuillnet;
    QTest::newRow("Quillnet to RIPE") << AsnSourceQuillnet << AsnSourceRipeRis;
    QTest::newRow("RIPE to RIPE") << AsnSourceRipeRis << AsnSourceRipeRis;
    QTest::newRow("RIPE to Cymru") << AsnSourceRipeRis << AsnSourceCymru;
  }
  void setAsnDataSourceEmptiesOnChange() {
    QFETCH(AsnDataSource, initial);
    QFETCH(AsnDataSource, next);
    ASNResolver resolver(nullptr, initial);
    // Two kinds of entry are placed in the cache: one fed by an answer event and one stored
    // directly through lookupAsn.
    Deliver(resolver, new ResolvedEvent(AsnAnswer("193.0.6.139", 3333, "RIPE-NCC")));
    quint32 reservedAsn = 0;
    QString reservedName;
    resolver.lookupAsn(1, "10.1.1.1", nullptr, reservedAsn, reservedName, true);

    resolver.setAsnDataSource(next);
    // asnSource is an atomic int, so the enum is compared as int.
    QCOMPARE(resolver.asnSource.load(), int(next));
    // Re-setting the same source keeps both entries. Any change of source empties both, whichever
    // way they were added.
    const bool kept = initial == next;
    for (const QString &ip : {QStringLiteral("193.0.6.139"), QStringLiteral("10.1.1.1")}) {
      quint32 asn = 1;
      QString netName;
      QCOMPARE(resolver.lookupAsn(1, ip, nullptr, asn, netName, false), kept);
    }
  }

  void geoSettersAndPositionCache_data() {
    QTest::addColumn<bool>("changeSource");
    QTest::addColumn<bool>("toggleEnabled");
    QTest::newRow("same source, geo switched") << false << true;
    QTest::newRow("source switched") << true << false;
    QTest::newRow("both switched") << true << true;
  }
  void geoSettersAndPositionCache() {
    QFETCH(bool, changeSource);
    QFETCH(bool, toggleEnabled);
    ASNResolver resolver(nullptr, AsnSourceRipeRis);
    const QString ip = QStringLiteral("145.100.1.1");
    // The host-name answer goes in beside the position answer so the test can show which cache
    // survives the setter calls.
    Deliver(resolver, new GeoLocatedEvent(GeoAnswer(ip, 4.9, 52.37, "Amsterdam")));
    Deliver(resolver, new HostNameAcquiredEvent(HostNameRecord{ip, "host.example"}));

    // Toggling geoEnabled alone, as in the first row, must not empty the position cache.
    if (toggleEnabled) resolver.setGeoEnabled(!resolver.geoEnabled.load());
    // Passing the current value counts as no change; only a real switch of source empties the
    // position cache, so the hit is expected exactly when changeSource is false.
    resolver.setGeoDataSource(changeSource ? !resolver.geoFromQuillnet.load()
                                           : resolver.geoFromQuillnet.load());
    double longitude = 0, latitude = 0;
    QString country, region, city, host;
    QCOMPARE(resolver.lookupGeolocation(1, ip, longitude, latitude, country, region, city),
             !changeSource);
    QVERIFY(resolver.lookupHostName(ip, host));  // never emptied
  }

  void nameThreadRotationWraps() {
    ASNResolver resolver(nullptr, AsnSourceQuillnet);
    QCOMPARE(resolver.nextNameThreadIndex(), 0);
    // Running more than two full rotations with a remainder makes the final index non-zero. With
    // kNameThreadCount = 4, for instance, misses is 11, thread 0 expects .0, .4 and .8, and the
    // final index is 3.
    const int misses = 2 * ASNResolver::kNameThreadCount + 3;
    for (int i = 0; i < misses; ++i) {
      QString name;
      QVERIFY(!resolver.lookupHostName(QStringLiteral("203.0.113.%1").arg(i), name));
      // Each miss on a new address advances the index by one, modulo the thread count.
      QCOMPARE(resolver.nextNameThreadIndex(), (i + 1) % ASNResolver::kNameThreadCount);
    }
    for (int thread = 0; thread < ASNResolver::kNameThreadCount; ++thread) {
      QStringList expected;
      for (int i = thread; i < misses; i += ASNResolver::kNameThreadCount)
        expected << QStringLiteral("203.0.113.%1").arg(i);
      QCOMPARE(resolver.takeHostNameRequests(thread), expected);
    }
    // Indexes outside the rotation yield an empty list rather than failing.
    QVERIFY(resolver.takeHostNameRequests(-1).isEmpty());
    QVERIFY(resolver.takeHostNameRequests(ASNResolver::kNameThreadCount).isEmpty());
  }

  // A name server that does not answer keeps the first question open; the report model and
  // the tree rebuild ask again and again meanwhile. One question per address goes out, and
  // once its answer is in (whatever it says) the address is a hit.
  void hostNameAskedOncePerAddress() {
    ASNResolver resolver(nullptr, AsnSourceQuillnet);
    const QStringList addresses{"198.18.1.2", "198.18.2.2", "198.18.3.2"};
    // 150 misses on three addresses: only the first miss for each address queues a request.
    for (int round = 0; round < 50; ++round) {
      for (const QString &ip : addresses) {
        QString name;
        QVERIFY(!resolver.lookupHostName(ip, name));
      }
    }
    QStringList queued;
    // The queues are concatenated across all threads because the test fixes only the overall
    // order, not which thread received each address.
    for (int thread = 0; thread < ASNResolver::kNameThreadCount; ++thread)
      queued += resolver.takeHostNameRequests(thread);
    QCOMPARE(queued, addresses);

    // Taken without a lookup: nobody is asking any more, so a miss asks again, once.
    for (int round = 0; round < 3; ++round) {
      QString name;
      resolver.lookupHostName(addresses[0], name);
    }
    // The single new request is counted across every thread, since any one of them may have
    // received it.
    int again = 0;
    for (int thread = 0; thread < ASNResolver::kNameThreadCount; ++thread)
      again += int(resolver.takeHostNameRequests(thread).size());
    QCOMPARE(again, 1);

    // Every answer is stored once, even when it comes twice.
    for (int copy = 0; copy < 2; ++copy) {
      for (const QString &ip : addresses)
        Deliver(resolver, new HostNameAcquiredEvent(HostNameRecord{ip, ip}));
    }
    // Six deliveries of answers for three addresses leave three cache entries.
    QCOMPARE(resolver.cacheSizes().names, qsizetype(addresses.size()));
    for (const QString &ip : addresses) {
      QString name;
      QVERIFY(resolver.lookupHostName(ip, name));
      QCOMPARE(name, ip);
    }
    // The answers leave no request queued for any thread.
    for (int thread = 0; thread < ASNResolver::kNameThreadCount; ++thread)
      QVERIFY(resolver.takeHostNameRequests(thread).isEmpty());
  }

  // Every trace stores its private hops again, and answers may come twice: one record each.
  void asnCacheKeepsOneRecordPerAddress() {
    ASNResolver resolver(nullptr, AsnSourceRipeRis);
    for (int trace = 0; trace < 20; ++trace) {
      for (const QString &ip : {QStringLiteral("10.0.0.1"), QStringLiteral("192.168.1.1")}) {
        quint32 asn = 0;
        QString netName;
        // Storing the same private address again returns true on each trace. The cache still ends
        // with one record per address: two private addresses plus the answered one gives 3.
        QVERIFY(resolver.lookupAsn(trace, ip, nullptr, asn, netName, true));
      }
      Deliver(resolver, new ResolvedEvent(AsnAnswer("193.0.6.139", 3333, "RIPE-NCC")));
    }
    QCOMPARE(resolver.cacheSizes().asn, qsizetype(3));
  }

  // Only misses move the rotation. Five hits leave the index at 0 and queue nothing.
  void hitDoesNotAdvanceRotation() {
    ASNResolver resolver(nullptr, AsnSourceQuillnet);
    Deliver(resolver, new HostNameAcquiredEvent(HostNameRecord{"1.2.3.4", "known.example"}));
    QString name;
    for (int i = 0; i < 5; ++i) QVERIFY(resolver.lookupHostName("1.2.3.4", name));
    QCOMPARE(resolver.nextNameThreadIndex(), 0);
    for (int thread = 0; thread < ASNResolver::kNameThreadCount; ++thread)
      QVERIFY(resolver.takeHostNameRequests(thread).isEmpty());
  }

  void concurrentHostNameMisses_data() {
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("perThread");
    QTest::newRow("8 x 1000") << 8 << 1000;
    QTest::newRow("13 x 77") << 13 << 77;
  }
  void concurrentHostNameMisses() {
    QFETCH(int, threads);
    QFETCH(int, perThread);
    ASNResolver resolver(nullptr, AsnSourceQuillnet);
    // Half the addresses are known, so hits and misses interleave.
    for (int t = 0; t < threads; ++t)
      Deliver(resolver,
              new HostNameAcquiredEvent(HostNameRecord{QStringLiteral("known-%1").arg(t), "k"}));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      // Each worker mixes a unique miss ("t.i") with a hit on its own known address, so every
      // thread competes for the rotation counter.
      workers.emplace_back([&resolver, t, perThread] {
        for (int i = 0; i < perThread; ++i) {
          QString name;
          resolver.lookupHostName(QStringLiteral("%1.%2").arg(t).arg(i), name);
          resolver.lookupHostName(QStringLiteral("known-%1").arg(t), name);
        }
      });
    }
    for (std::thread &worker : workers) worker.join();

    const int total = threads * perThread;
    // Only the threads × perThread misses advance the index, so it must equal their count modulo
    // the thread count; for 13 × 77 that is 1001 modulo kNameThreadCount.
    QCOMPARE(resolver.nextNameThreadIndex(), total % ASNResolver::kNameThreadCount);
    QSet<QString> seen;
    int minimum = total, maximum = 0;
    for (int thread = 0; thread < ASNResolver::kNameThreadCount; ++thread) {
      const QStringList queued = resolver.takeHostNameRequests(thread);
      minimum = std::min(minimum, int(queued.size()));
      maximum = std::max(maximum, int(queued.size()));
      for (const QString &ip : queued) {
        QVERIFY2(!ip.startsWith(QStringLiteral("known")), qPrintable(ip));
        // A duplicate here would mean one address was queued twice under contention. Addresses
        // such as "1.23" and "12.3" stay distinct because of the dot.
        QVERIFY2(!seen.contains(ip), qPrintable(ip));
        seen.insert(ip);
      }
    }
    // The count equals the number of distinct miss addresses, so none was lost.
    QCOMPARE(int(seen.size()), total);
    // Every miss took the next index, so the threads' shares differ by at most one.
    QVERIFY2(maximum - minimum <= 1,
             qPrintable(QStringLiteral("%1..%2").arg(minimum).arg(maximum)));
  }

  void concurrentStoresAndLookups() {
    ASNResolver resolver(nullptr, AsnSourceQuillnet);
    constexpr int kThreads = 8;
    constexpr int kPerThread = 300;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
      // Each worker stores its own range while reading its neighbour's range. The neighbour may
      // not have stored those addresses yet, so those results are ignored; the reads exist only to
      // overlap with the stores.
      workers.emplace_back([&resolver, t] {
        for (int i = 0; i < kPerThread; ++i) {
          const QString ip = QStringLiteral("10.%1.%2.1").arg(t).arg(i);
          // The value t*1000 + i is unique per address because i stays below 1000; for example, t
          // = 7, i = 299 gives 7299.
          quint32 asn = quint32(t * 1000 + i);
          QString netName = QStringLiteral("NET-%1-%2").arg(t).arg(i);
          resolver.lookupAsn(t, ip, nullptr, asn, netName, true);
          quint32 other = 0;
          QString otherName;
          resolver.lookupAsn(t, QStringLiteral("10.%1.%2.1").arg((t + 1) % kThreads).arg(i),
                             nullptr, other, otherName, false);
        }
      });
    }
    for (std::thread &worker : workers) worker.join();
    // After all workers join, every one of the 8 × 300 stored addresses must hit with exactly the
    // values its own thread stored.
    for (int t = 0; t < kThreads; ++t) {
      for (int i = 0; i < kPerThread; ++i) {
        quint32 asn = 1;
        QString netName;
        QVERIFY(resolver.lookupAsn(0, QStringLiteral("10.%1.%2.1").arg(t).arg(i), nullptr, asn,
                                   netName, false));
        QCOMPARE(asn, quint32(t * 1000 + i));
        QCOMPARE(netName, QStringLiteral("NET-%1-%2").arg(t).arg(i));
      }
    }
  }

  // Types that are no answer go to QObject, which the object does not replace.
  void otherEventsGoToQObject_data() {
    QTest::addColumn<int>("type");
    QTest::newRow("next to the AS answer") << 2002;
    QTest::newRow("between the position answers") << 2020;
    QTest::newRow("first user type") << int(QEvent::User);
    QTest::newRow("a Qt type") << int(QEvent::Timer);
    QTest::newRow("a Qt type QObject ignores") << int(QEvent::Resize);
  }
  void otherEventsGoToQObject() {
    QFETCH(int, type);
    ASNResolver resolver(nullptr, AsnSourceQuillnet);
    QObject plain;
    QSignalSpy resolved(&resolver, &ASNResolver::ipresolved);
    QSignalSpy named(&resolver, &ASNResolver::nameaquired);
    QSignalSpy located(&resolver, &ASNResolver::geolocated);
    QSignalSpy unavailable(&resolver, &ASNResolver::geounavailable);
    // Two separate events are used because each send may mark its event accepted or ignored.
    QEvent forResolver{QEvent::Type(type)}, forPlain{QEvent::Type(type)};
    // The resolver must return the same result as a plain QObject for the same type, so a
    // non-answer event goes to QObject's handling.
    QCOMPARE(QCoreApplication::sendEvent(&resolver, &forResolver),
             QCoreApplication::sendEvent(&plain, &forPlain));
    // No signal is emitted for a non-answer event.
    QCOMPARE(resolved.count() + named.count() + located.count() + unavailable.count(), 0);
  }

  void qtEventsStillHandled() {
    auto *resolver = new ASNResolver(nullptr, AsnSourceQuillnet);
    bool called = false;
    // A queued invokeMethod reaches the object as a posted Qt event, so it runs only if the
    // resolver forwards Qt's own events.
    QMetaObject::invokeMethod(
        resolver, [&called] { called = true; }, Qt::QueuedConnection);
    QCoreApplication::sendPostedEvents(resolver);
    QVERIFY(called);

    QPointer<ASNResolver> watch(resolver);
    resolver->deleteLater();
    // Deferred deletes are processed only when the DeferredDelete type is flushed explicitly like
    // this; the QPointer turns null once the object is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(watch.isNull());
  }

  void instanceAndRefCount() {
    // The test requires that no earlier slot left instance set.
    QVERIFY(ASNResolver::instance == nullptr);
    auto *resolver = new ASNResolver(nullptr, AsnSourceRipeRis);
    // These are the freshly constructed defaults: geo is off, positions are not from Quillnet, and
    // unavailability is reported.
    QCOMPARE(resolver->refCount, 1);
    QCOMPARE(resolver->asnSource.load(), int(AsnSourceRipeRis));
    QVERIFY(!resolver->geoEnabled.load());
    QVERIFY(!resolver->geoFromQuillnet.load());
    QVERIFY(resolver->reportGeoUnavailable.load());
    ASNResolver::instance = resolver;
    // Deleting the object registered as instance resets instance to null, which leaves the global
    // state as it was before this test.
    delete resolver;
    QVERIFY(ASNResolver::instance == nullptr);
  }

  void signalsReachEveryReceiver() {
    ASNResolver resolver(nullptr, AsnSourceQuillnet);
    QSignalSpy first(&resolver, &ASNResolver::nameaquired);
    // Two spies on the same signal must each see the one emission.
    QSignalSpy second(&resolver, &ASNResolver::nameaquired);
    Deliver(resolver, new HostNameAcquiredEvent(HostNameRecord{"9.9.9.9", "dns9.quad9.net"}));
    QCOMPARE(first.count(), 1);
    QCOMPARE(second.count(), 1);
  }
};

// The GUI-less main creates a QCoreApplication, which postEvent, sendEvent and sendPostedEvents in
// these tests need.
QTEST_GUILESS_MAIN(TestAsnResolver)
#include "tst_asn_resolver.moc"
