// The engine clock: anchored to wall-clock time, never going backwards.
#include <QtTest>
#include <ctime>

#include "engine/clock.h"

class TestClock : public QObject {
  Q_OBJECT
 private slots:
  void closeToWallClock() {
    VKTTime now;
    QCOMPARE(now_timeval(&now), 0);
    // The engine clock and time() are read at different instants and time() truncates, so up to 2
    // seconds of difference is allowed.
    QVERIFY(std::abs(int64_t(now.seconds) - int64_t(std::time(nullptr))) <= 2);
    QVERIFY(now.microseconds >= 0 && now.microseconds < 1000000);
  }

  void neverGoesBackwards() {
    VKTTime previous;
    now_timeval(&previous);
    // Across 200000 back-to-back readings, the difference from each reading to the next must never
    // be negative.
    for (int i = 0; i < 200000; ++i) {
      VKTTime now;
      now_timeval(&now);
      QVERIFY(timediff_ms(previous, now) >= 0.0);
      previous = now;
    }
  }

  void measuresASleep() {
    VKTTime before, after;
    now_timeval(&before);
    QThread::msleep(50);
    now_timeval(&after);
    const double elapsed = timediff_ms(before, after);
    // 49 ms allows for rounding below the 50 ms sleep. The 1000 ms ceiling only rejects gross
    // errors on a loaded machine.
    QVERIFY2(elapsed >= 49.0 && elapsed < 1000.0, qPrintable(QString::number(elapsed)));
  }
};

QTEST_APPLESS_MAIN(TestClock)
#include "tst_clock.moc"
