// The synopsis generator and its worker: the events that reach the view, the result handed
// over whole with the ready event, aborts (right after a start, during the second mail
// exchanger), two quick starts, closing during a generation, and events of older generations.
#include <QElapsedTimer>
#include <QtTest>

#include "fake_synopsis_lookups.h"
#include "services/synopsis_generator.h"

namespace {

const QString kIdle = QStringLiteral("A synopsis will be generated when you execute a trace.");

struct Harness {
  explicit Harness(FakeSynopsisTables tables) : log(std::make_shared<FakeSynopsisLog>()) {
    auto shared = std::make_shared<FakeSynopsisTables>(std::move(tables));
    auto sharedLog = log;
    generator = std::make_unique<SynopsisGenerator>(
        nullptr, [shared, sharedLog](std::shared_ptr<AbortSignal> abort) {
          return std::make_unique<FakeSynopsisLookups>(*shared, sharedLog, abort);
        });
    generator->display = [this](QEvent::Type type, const QString &status) {
      seen.append({int(type), status});
    };
  }
  int count(int type) const {
    return int(std::count_if(seen.cbegin(), seen.cend(),
                             [type](const auto &e) { return e.first == type; }));
  }
  void start(const QString &host) {
    generator->emailMode = false;
    generator->analysedHost = host;
    generator->generate();
  }

  std::shared_ptr<FakeSynopsisLog> log;
  std::unique_ptr<SynopsisGenerator> generator;
  QList<QPair<int, QString>> seen;
};

FakeSynopsisTables Addresses(const QStringList &addresses, const QString &blockOn = {}) {
  FakeSynopsisTables t;
  for (const QString &a : addresses) {
    t.routing.insert(a, {"64500", a + "/32", "Org " + a});
    t.registrar.insert(a, "Reg " + a);
  }
  t.blockOn = blockOn;
  return t;
}

// Lets events that might still come arrive.
void Settle() {
  QTest::qWait(200);
}

}  // namespace

class TestSynopsisGenerator : public QObject {
  Q_OBJECT

 private slots:
  void readyHandsOverTheResult() {
    Harness h(Addresses({"203.0.113.9"}));
    h.start("203.0.113.9");
    QTRY_COMPARE(h.count(1051), 1);
    QCOMPARE(h.generator->hosts.size(), size_t(1));
    QCOMPARE(h.generator->hosts[0]->routing.value(0).contains("203.0.113.9/32"), true);
    const QList<QPair<int, QString>> expected{
        {1052, "Generating synopsis..."},           {1052, "Generating DNS synopsis..."},
        {1052, "Generating routing synopsis..."},   {1052, "Generating registries synopsis..."},
        {1052, "Generating intercept synopsis..."}, {1051, "Generating intercept synopsis..."}};
    QCOMPARE(h.seen, expected);
    QCOMPARE(h.generator->status, QStringLiteral("Generating intercept synopsis..."));
    // The outputs go when the next generation starts.
    h.generator->generate();
    QVERIFY(h.generator->hosts.empty());
    QTRY_COMPARE(h.count(1051), 2);
  }

  void abortDuringSecondMailExchanger() {
    FakeSynopsisTables t =
        Addresses({"192.0.2.30", "192.0.2.31", "192.0.2.32"}, "routing 192.0.2.31");
    for (int i = 0; i < 3; ++i) {
      const QString name = QStringLiteral("mx%1.example.com").arg(i);
      t.hosts.insert(name, {name, {QStringLiteral("192.0.2.3%1").arg(i)}, {}});
    }
    Harness h(t);
    SynopsisGenerator &g = *h.generator;
    g.emailMode = true;
    g.emailAddress = "x@example.com";
    g.domain = "example.com";
    g.mxList = {{"mx0.example.com", 1}, {"mx1.example.com", 2}, {"mx2.example.com", 3}};
    g.analysedHost = "mx0.example.com";
    g.generate();
    QTRY_COMPARE(h.log->blocked.load(), 1);
    g.thread->abortPass();
    QTRY_COMPARE(h.count(1050), 1);
    Settle();
    QCOMPARE(h.count(1051), 0);
    QCOMPARE(h.seen.last(), (QPair<int, QString>{1050, kIdle}));
    QCOMPARE(g.status, kIdle);
    QCOMPARE(g.hosts.size(), size_t(2));  // the second record keeps what it had
    QVERIFY(!h.log->all().contains("host mx2.example.com"));
  }

  // Given at once after the start, while the worker is still busy with the generation before
  // (so the new one waits to be taken): never lost. Every generation here blocks in its routing
  // lookup until it is aborted, so a lost abort leaves a generation that never ends.
  void abortRightAfterStart() {
    Harness h(Addresses({"203.0.113.8"}, "routing 203.0.113.8"));
    for (int round = 1; round <= 10; ++round) {
      const int blockedBefore = h.log->blocked.load();
      h.start("203.0.113.8");
      QTRY_VERIFY(h.log->blocked.load() > blockedBefore);
      h.start("203.0.113.8");  // ends the blocked one; this one waits for the worker
      h.generator->thread->abortPass();
      QTRY_COMPARE(h.count(1050), 2 * round);
    }
    Settle();
    QCOMPARE(h.count(1051), 0);
  }

  void twoQuickStartsGiveOneSynopsis() {
    Harness h(Addresses({"203.0.113.1", "203.0.113.2"}));
    h.start("203.0.113.1");
    h.start("203.0.113.2");
    QTRY_COMPARE(h.count(1051), 1);
    Settle();
    QCOMPARE(h.count(1051), 1);
    QCOMPARE(h.generator->hosts.size(), size_t(1));
    QVERIFY(h.generator->hosts[0]->routing.value(0).contains("203.0.113.2"));
  }

  // A start while the worker waits on a dead server: the old generation ends idle at once,
  // before any event of the new one, and the GUI thread does not wait for the server.
  void startDuringABlockedLookup() {
    Harness h(Addresses({"203.0.113.1", "203.0.113.2"}, "routing 203.0.113.1"));
    h.start("203.0.113.1");
    QTRY_COMPARE(h.log->blocked.load(), 1);
    QElapsedTimer timer;
    timer.start();
    h.start("203.0.113.2");
    QVERIFY(timer.elapsed() < 1000);
    QTRY_COMPARE(h.count(1051), 1);
    const int idleAt = int(std::find_if(h.seen.cbegin(), h.seen.cend(),
                                        [](const auto &e) { return e.first == 1050; }) -
                           h.seen.cbegin());
    QVERIFY(idleAt < h.seen.size());
    QCOMPARE(h.seen.at(idleAt + 1), (QPair<int, QString>{1052, "Generating synopsis..."}));
    QVERIFY(h.generator->hosts[0]->routing.value(0).contains("203.0.113.2"));
  }

  void closingDuringAGeneration() {
    Harness h(Addresses({"203.0.113.9"}, "routing 203.0.113.9"));
    h.start("203.0.113.9");
    QTRY_COMPARE(h.log->blocked.load(), 1);
    QElapsedTimer timer;
    timer.start();
    QPointer<SynopsisThread> thread = h.generator->thread;
    h.generator.reset();
    QVERIFY(timer.elapsed() < 2000);
    QVERIFY(thread.isNull());
    QCoreApplication::processEvents();  // events posted to the gone generator went with it
  }

  void eventsOfOtherGenerationsAndTypes() {
    Harness h(Addresses({"203.0.113.9"}));
    h.start("203.0.113.9");
    QTRY_COMPARE(h.count(1051), 1);
    const int seen = h.seen.size();
    auto stale = std::make_unique<SynopsisResult>();
    stale->hosts.push_back(std::make_unique<HostSynopsis>());
    stale->hosts.push_back(std::make_unique<HostSynopsis>());
    SynopsisEvent old(SynopsisReadyType, 0, QString(), std::move(stale));
    QCOMPARE(QCoreApplication::sendEvent(h.generator.get(), &old), false);
    QEvent other(QEvent::Type(1053));
    QCoreApplication::sendEvent(h.generator.get(), &other);
    QCOMPARE(h.seen.size(), seen);
    QCOMPARE(h.generator->hosts.size(), size_t(1));
  }
};

QTEST_GUILESS_MAIN(TestSynopsisGenerator)
#include "tst_synopsis_generator.moc"
