#pragma once
// Checks on what a window child printed: a failure shows the whole run (its describe()).
#include <QDebug>
#include <QtTest>

#define CHILD_VERIFY(condition, run) QVERIFY2(condition, qPrintable((run).describe()))
#define CHILD_COMPARE(actual, expected, run)                                          \
  do {                                                                                \
    if (!QTest::qCompare(actual, expected, #actual, #expected, __FILE__, __LINE__)) { \
      qWarning().noquote() << (run).describe();                                       \
      return;                                                                         \
    }                                                                                 \
  } while (false)
