// The local host's name for the session summary: found through the system's resolver within
// a time limit, and reused.
#include <arpa/inet.h>

#include <QElapsedTimer>
#include <QtTest>

#include "app/bounded_reverse_lookup.h"

namespace {

uint32_t Address(const char *dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a.s_addr;
}

}  // namespace

class TestBoundedReverseLookup : public QObject {
  Q_OBJECT

 private slots:
  // The loopback address has its name in the hosts file, so no query leaves the machine.
  void loopbackHasItsName() {
    const QString name = ReverseLookupWithin(Address("127.0.0.1"), 5000);
    QCOMPARE(name, QString("localhost"));
    // The second call is answered from the kept answer, at once.
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(ReverseLookupWithin(Address("127.0.0.1"), 5000), name);
    QVERIFY(timer.elapsed() < 1000);
  }
};

QTEST_APPLESS_MAIN(TestBoundedReverseLookup)
#include "tst_bounded_reverse_lookup.moc"
