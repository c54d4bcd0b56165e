// The lookup workers on their own: the shared skeleton (command word, busy
// flag, idle wait, abort and stop), the geolocation reply parser and request
// texts, the reverse-name fallback, and the lookup object's queues with its
// workers held. Nothing here leaves the machine.
#include <QElapsedTimer>
#include <QSemaphore>
#include <QtTest>
#include <atomic>

#include "services/asn_resolver.h"
#include "services/geo_locator.h"
#include "services/host_name_thread.h"
#include "services/worker_base.h"

namespace {

// A worker whose pieces of work wait at a gate the test opens.
class GatedWorker final : public LookupWorker {
 public:
  GatedWorker() : LookupWorker(nullptr, nullptr) {}
  // Stopping in the destructor lets a test that fails partway still stop the thread before the
  // semaphores and mutex it uses are destroyed.
  ~GatedWorker() override { stopWorker(); }

  // The count is changed under the mutex because processQueue decrements it on the worker thread;
  // adding does not wake the worker, so callers follow it with wake().
  void add(int pieces) {
    QMutexLocker lock(&mutex);
    queued += pieces;
  }
  // Releases may come ahead of the pieces: a permit left over lets a later piece pass its acquire
  // without blocking.
  QSemaphore gate;     // one release per piece of work
  // Lets the test wait until a piece has been taken off the count and the pass is inside it.
  QSemaphore started;  // released when a piece begins
  std::atomic<int> done{0};
  // Counts calls to processQueue, so a test can tell whether work added mid-pass was taken by the
  // running pass or by a new one.
  std::atomic<int> passes{0};

 protected:
  // Takes one piece at a time and returns when the count reaches zero; abortRequested is read only
  // between pieces, so a piece blocked at the gate always finishes before a stop can end the loop.
  void processQueue() override {
    ++passes;
    while (!abortRequested) {
      {
        QMutexLocker lock(&mutex);
        // The empty check and the decrement share one lock, so a piece added by the test thread
        // between them cannot be lost.
        if (queued == 0) return;
        --queued;
      }
      started.release();
      gate.acquire();
      ++done;
    }
  }

 private:
  QMutex mutex;
  int queued = 0;
};

// Polls every 2 ms until the deadline, then evaluates the condition once more, so a condition met
// just as time runs out still counts.
bool eventually(const std::function<bool()> &condition, int ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < ms) QThread::msleep(2);
  return condition();
}

// Gives a distinct pointer per window number (1 gives 0x1000, 5 gives 0x5000); the tests only
// compare these values.
VKTSession *FakeSession(int n) {
  return reinterpret_cast<VKTSession *>(quintptr(0x1000 * n));
}

// Holds the expected values of the GeoRecord fields that replyParsing compares, in the order the
// parser should return them.
struct Position {
  QString ip;
  double latitude, longitude;
  QString country, region, city;
};
using Positions = QList<Position>;

}  // namespace

// Both types must be declared metatypes before QTest::addColumn and QFETCH can carry them.
Q_DECLARE_METATYPE(GeoService)
Q_DECLARE_METATYPE(Positions)

class TestLookupWorkers : public QObject {
  Q_OBJECT

 private slots:
  void commandDuringPassIsTaken() {
    GatedWorker worker;
    worker.start();
    worker.add(1);
    worker.wake();
    QVERIFY(worker.started.tryAcquire(1, 5000));
    QVERIFY(worker.isBusy());
    // The piece is still waiting at the gate, so the worker must not report idle within 50 ms.
    QVERIFY(!worker.waitIdle(50));  // the pass waits at the gate
    // Work arriving during the pass: this pass takes it, or the next one does.
    worker.add(1);
    worker.wake();
    // Two permits cover both pieces, whichever pass ends up taking the second one.
    worker.gate.release(2);
    QVERIFY(eventually([&] { return worker.done == 2; }));
    QVERIFY(worker.waitIdle(5000));
    // One pass if the running pass saw the second piece before its count reached zero, two if it
    // had already returned.
    QVERIFY(worker.passes >= 1 && worker.passes <= 2);
    // A command after the queue ran dry starts a new pass.
    const int before = worker.passes;
    worker.add(1);
    // The gate is opened before the wake so the new pass cannot block; passes rising by exactly
    // one shows that a single command after idling starts exactly one pass.
    worker.gate.release(1);
    worker.wake();
    QVERIFY(eventually([&] { return worker.done == 3 && worker.passes == before + 1; }));
  }

  void stopLetsThePieceEndAndStartsNoOther_data() {
    QTest::addColumn<int>("queued");
    QTest::newRow("one piece") << 1;
    QTest::newRow("five pieces") << 5;
  }
  // stopWorker must block while a piece waits at the gate and must start no further piece: with
  // five queued, done still ends at 1.
  void stopLetsThePieceEndAndStartsNoOther() {
    QFETCH(int, queued);
    auto *worker = new GatedWorker;
    worker->start();
    worker->add(queued);
    worker->wake();
    QVERIFY(worker->started.tryAcquire(1, 5000));
    std::atomic<bool> stopped{false};
    // The stop runs on another thread because it blocks until the piece ends, and only the test
    // thread can open the gate.
    std::thread stopper([&] {
      worker->stopWorker();
      stopped = true;
    });
    // 100 ms gives stopWorker time to return early if it did not wait for the piece.
    QThread::msleep(100);
    QVERIFY(!stopped);  // it waits for the piece at the gate
    // Releasing one permit per queued piece keeps the test from hanging if more pieces did run;
    // the check on done then catches them.
    worker->gate.release(queued);
    stopper.join();
    QVERIFY(worker->isFinished());
    QCOMPARE(worker->done.load(), 1);
    delete worker;
  }

  // Work is queued and woken without start(), so waitIdle(0) must succeed at once; then an
  // ASNResolver is destroyed with a lookup and a host name queued. Both destructions together must
  // take under a second.
  void neverStartedWorkerStopsAtOnce() {
    QElapsedTimer timer;
    timer.start();
    {
      GatedWorker worker;
      worker.add(3);
      worker.wake();
      QVERIFY(worker.waitIdle(0));
    }
    {
      ASNResolver resolver(nullptr, AsnSourceRipeRis);  // held workers
      quint32 asn = 0;
      QString net, name;
      resolver.lookupAsn(1, "193.0.6.139", FakeSession(1), asn, net, false);
      resolver.lookupHostName("193.0.6.139", name);
    }
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
  }

  void elevenMissesGoRoundTheNameThreads() {
    ASNResolver resolver(nullptr, AsnSourceRipeRis);
    for (int i = 0; i < 11; ++i) {
      QString name;
      QVERIFY(!resolver.lookupHostName(QStringLiteral("198.51.100.%1").arg(i), name));
    }
    QCOMPARE(resolver.takeHostNameRequests(0), (QStringList{"198.51.100.0", "198.51.100.10"}));
    for (int t = 1; t < ASNResolver::kNameThreadCount; ++t)
      QCOMPARE(resolver.takeHostNameRequests(t),
               QStringList{QStringLiteral("198.51.100.%1").arg(t)});
  }

  // Address i is 192.0.2.(i+1), asked by session windows[i]. Releasing 1 from 1,2,1,2 keeps .2 and
  // .4; releasing 5, which asked nothing, keeps everything, in queue order.
  void releasedSessionLosesItsRequests_data() {
    QTest::addColumn<QStringList>("windows");  // the asking window of each address
    QTest::addColumn<int>("released");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("one of two") << QStringList{"1", "2", "1", "2"} << 1
                                << QStringList{"192.0.2.2", "192.0.2.4"};
    QTest::newRow("the only one") << QStringList{"3", "3"} << 3 << QStringList{};
    QTest::newRow("another") << QStringList{"1", "2"} << 5 << QStringList{"192.0.2.1", "192.0.2.2"};
  }
  void releasedSessionLosesItsRequests() {
    QFETCH(QStringList, windows);
    QFETCH(int, released);
    QFETCH(QStringList, kept);
    ASNResolver resolver(nullptr, AsnSourceRipeRis);
    for (int i = 0; i < windows.size(); ++i) {
      quint32 asn = 0;
      QString net;
      resolver.lookupAsn(i, QStringLiteral("192.0.2.%1").arg(i + 1),
                         FakeSession(windows[i].toInt()), asn, net, false);
    }
    resolver.releaseSession(FakeSession(released));
    QStringList left;
    // takeAsnRequests drains the queue, so both the order and the sessions of what remains are
    // checked here.
    for (const AsnRecord &r : resolver.takeAsnRequests()) {
      QVERIFY(r.session != FakeSession(released));
      left << r.ip;
    }
    QCOMPARE(left, kept);
  }

  // Pins the enum values, since they are compared as plain integers.
  void defaultSourceIsRipeRis() {
    QCOMPARE(int(kDefaultAsnSource), int(AsnSourceRipeRis));
    QCOMPARE(int(AsnSourceQuillnet), 1);
  }

  // When no name is found, reverseName returns its input unchanged: a word, an octet above 255 and
  // the empty text all come back as given.
  void reverseNameFallsBackToTheText_data() {
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("name");
    QTest::newRow("loopback, from the hosts file") << "127.0.0.1"
                                                   << "localhost";
    QTest::newRow("no address") << "gateway"
                                << "gateway";
    QTest::newRow("octet too large") << "10.0.0.300"
                                     << "10.0.0.300";
    QTest::newRow("empty") << ""
                           << "";
  }
  void reverseNameFallsBackToTheText() {
    QFETCH(QString, ip);
    QFETCH(QString, name);
    QCOMPARE(GetHostNameThread::reverseName(ip), name);
  }

  // The asked addresses are joined with commas into one HTTP/1.0 GET, followed by a Host header
  // and the blank line that ends the headers.
  void requestTexts_data() {
    QTest::addColumn<GeoService>("service");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("NetGeo, one") << GeoService::NetGeo << QStringList{"193.0.6.139"}
                                 << QByteArray(
                                        "GET /perl/netgeo.cgi?target=193.0.6.139 HTTP/1.0\r\n"
                                        "Host: netgeo.caida.org\r\n\r\n");
    QTest::newRow("NetGeo, three")
        << GeoService::NetGeo << QStringList{"1.2.3.4", "5.6.7.8", "9.9.9.9"}
        << QByteArray(
               "GET /perl/netgeo.cgi?target=1.2.3.4,5.6.7.8,9.9.9.9 HTTP/1.0\r\n"
               "Host: netgeo.caida.org\r\n\r\n");
    QTest::newRow("Quillnet, two")
        << GeoService::Quillnet << QStringList{"62.40.98.1", "80.146.191.1"}
        << QByteArray(
               "GET /crvquery.who?q=62.40.98.1,80.146.191.1 HTTP/1.0\r\n"
               "Host: geo.quillnet.invalid\r\n\r\n");
  }
  void requestTexts() {
    QFETCH(GeoService, service);
    QFETCH(QStringList, asked);
    QFETCH(QByteArray, request);
    QCOMPARE(GeoLocator::requestText(service, asked), request);
  }

  // Positions come back in the order the addresses were asked, not the order of the reply; a
  // record counts only if both latitude and longitude are present and parse.
  void replyParsing_data() {
    QTest::addColumn<GeoService>("service");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<Positions>("expected");
    const QStringList two{"193.0.6.139", "62.40.98.1"};
    QTest::newRow("NetGeo with <BR>")
        << GeoService::NetGeo << two
        << QStringList{"HTTP/1.0 200 OK",
                       "",
                       "<HTML><BODY>",
                       "TARGET:     193.0.6.139<br>",
                       "CITY:       AMSTERDAM<br>",
                       "STATE:      NOORD-HOLLAND<br>",
                       "COUNTRY:    NL<br>",
                       "LAT:        52.37<br>",
                       "LONG:       4.89<br>",
                       "TARGET: 62.40.98.1<BR>",
                       "CITY: CAMBRIDGE<BR>",
                       "STATE: <BR>",
                       "COUNTRY: GB<BR>",
                       "LAT: 52.2<BR>",
                       "LONG: 0.12<BR>"}
        << Positions{{"193.0.6.139", 52.37, 4.89, "NL", "NOORD-HOLLAND", "AMSTERDAM"},
                     {"62.40.98.1", 52.2, 0.12, "GB", "", "CAMBRIDGE"}};
    // Quillnet keys are accepted in lower case, and an address record ends where the next address
    // line begins.
    QTest::newRow("Quillnet, lower-case keys, no <BR>")
        << GeoService::Quillnet << two
        << QStringList{"ip: 62.40.98.1",  "city: Cambridge",  "region: England",
                       "country: GB",     "longitude: -0.12", "latitude: +52.2",
                       "ip: 193.0.6.139", "latitude: -33.9",  "longitude: 151.2"}
        << Positions{{"193.0.6.139", -33.9, 151.2, "", "", ""},
                     {"62.40.98.1", 52.2, -0.12, "GB", "England", "Cambridge"}};
    // Extra words before the key or after the address reject the whole line, so neither record
    // gets a position.
    QTest::newRow("Quillnet address must fill its line")
        << GeoService::Quillnet << two
        << QStringList{"Client IP: 193.0.6.139",  "Latitude: 1", "Longitude: 2",
                       "IP: 62.40.98.1 (cached)", "Latitude: 3", "Longitude: 4"}
        << Positions{};
    QTest::newRow("missing latitude is no position")
        << GeoService::NetGeo << QStringList{"1.1.1.1", "2.2.2.2", "3.3.3.3"}
        << QStringList{"TARGET: 1.1.1.1", "LAT: 10",         "LONG: 20", "TARGET: 2.2.2.2",
                       "LONG: 30",        "TARGET: 3.3.3.3", "LAT: -40", "LONG: -50"}
        << Positions{{"1.1.1.1", 10, 20, "", "", ""}, {"3.3.3.3", -40, -50, "", "", ""}};
    // Latitude 91 and longitude -180.5 are out of range; 1.2.3 and -- do not parse.
    QTest::newRow("out of range and unparsable")
        << GeoService::NetGeo << QStringList{"1.1.1.1", "2.2.2.2", "3.3.3.3", "4.4.4.4"}
        << QStringList{"TARGET: 1.1.1.1", "LAT: 91",         "LONG: 20",        "TARGET: 2.2.2.2",
                       "LAT: 10",         "LONG: -180.5",    "TARGET: 3.3.3.3", "LAT: 1.2.3",
                       "LONG: 4",         "TARGET: 4.4.4.4", "LAT: --",         "LONG: 4"}
        << Positions{};
    QTest::newRow("extra records and unasked addresses dropped")
        << GeoService::NetGeo << QStringList{"1.1.1.1"}
        << QStringList{"TARGET: 9.9.9.9", "LAT: 5",          "LONG: 6", "TARGET: 1.1.1.1", "LAT: 7",
                       "LONG: 8",         "TARGET: 8.8.8.8", "LAT: 9",  "LONG: 10"}
        << Positions{{"1.1.1.1", 7, 8, "", "", ""}};
    QTest::newRow("repeated lines cannot reach other addresses")
        << GeoService::Quillnet << QStringList{"1.1.1.1", "2.2.2.2"}
        << QStringList{"IP: 1.1.1.1", "Latitude: 7",  "Latitude: 7",  "Longitude: 8",
                       "IP: 1.1.1.1", "Latitude: 70", "Longitude: 80"}
        << Positions{{"1.1.1.1", 7, 8, "", "", ""}};
    QTest::newRow("fields before any address")
        << GeoService::NetGeo << QStringList{"1.1.1.1"}
        << QStringList{"LAT: 5", "LONG: 6", "CITY: NOWHERE", "TARGET: 1.1.1.1"} << Positions{};
    QTest::newRow("reply order differs from the request")
        << GeoService::NetGeo << QStringList{"1.1.1.1", "2.2.2.2"}
        << QStringList{"TARGET: 2.2.2.2", "LAT: 2", "LONG: 2",
                       "TARGET: 1.1.1.1", "LAT: 1", "LONG: 1"}
        << Positions{{"1.1.1.1", 1, 1, "", "", ""}, {"2.2.2.2", 2, 2, "", "", ""}};
    // An address asked twice takes two records, in reply order.
    QTest::newRow("same address asked twice")
        << GeoService::NetGeo << QStringList{"1.1.1.1", "1.1.1.1"}
        << QStringList{"TARGET: 1.1.1.1", "LAT: 1", "LONG: 1",
                       "TARGET: 1.1.1.1", "LAT: 3", "LONG: 3"}
        << Positions{{"1.1.1.1", 1, 1, "", "", ""}, {"1.1.1.1", 3, 3, "", "", ""}};
    // Text from the first <BR>, in any case, is dropped along with a trailing carriage return.
    QTest::newRow("CRLF and text after the last <BR>")
        << GeoService::NetGeo << QStringList{"1.1.1.1"}
        << QStringList{"TARGET: 1.1.1.1<br>junk\r", "LAT: 1<BR><BR>x\r", "LONG: 2\r"}
        << Positions{{"1.1.1.1", 1, 2, "", "", ""}};
    QTest::newRow("garbage") << GeoService::Quillnet << QStringList{"1.1.1.1"}
                             << QStringList{QString::fromLatin1("\x01\xff<BR>IP:"), "Latitude: 1",
                                            "\x7f\x80"}
                             << Positions{};
  }
  // Lines are fed one at a time, as they would arrive, and positions() is read only after the last
  // one.
  void replyParsing() {
    QFETCH(GeoService, service);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, lines);
    QFETCH(Positions, expected);
    GeoReplyParser parser(service, asked);
    for (const QString &line : lines) parser.feed(line);
    const QList<GeoRecord> found = parser.positions();
    QCOMPARE(found.size(), expected.size());
    for (qsizetype i = 0; i < found.size(); ++i) {
      QCOMPARE(found[i].ip, expected[i].ip);
      QCOMPARE(found[i].latitude, expected[i].latitude);
      QCOMPARE(found[i].longitude, expected[i].longitude);
      QCOMPARE(found[i].country, expected[i].country);
      QCOMPARE(found[i].region, expected[i].region);
      QCOMPARE(found[i].city, expected[i].city);
    }
  }
};

// Runs without a GUI application; the moc include is needed because the Q_OBJECT class is defined
// in this .cpp file.
QTEST_GUILESS_MAIN(TestLookupWorkers)
#include "tst_lookup_workers.moc"
