// What the window benchmarks share: waiting on the event loop, and one line of figures
// (median, minimum and maximum) per measurement.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QThread>
#include <algorithm>
#include <cstdio>

inline double Median(QList<double> v) {
  std::sort(v.begin(), v.end());
  return v.isEmpty() ? 0 : v[v.size() / 2];
}

// "NAME MEDIAN MIN MAX", flushed at once so that a benchmark cut short still shows it.
inline void Print(const char *name, const QList<double> &v) {
  if (v.isEmpty()) return;
  std::printf("%s %.1f %.1f %.1f\n", name, Median(v), *std::min_element(v.begin(), v.end()),
              *std::max_element(v.begin(), v.end()));
  std::fflush(stdout);
}

// Runs the event loop until done() or the limit; false at the limit.
template <typename F>
bool WaitFor(F done, int limitMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}
