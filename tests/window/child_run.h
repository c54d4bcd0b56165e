#pragma once
// The test side of window_child.h: runs this test program again as a window child inside a
// lab host and sorts the lines it printed by their first field.
#include <QCoreApplication>
#include <QMap>
#include <QStringList>

#include "child_checks.h"
#include "lab.h"
#include "window_child.h"
#include "window_test_main.h"

struct ChildRun {
  Lab::Outcome outcome;
  QMap<QString, QList<QStringList>> lines;  // by first field, the other fields in order
  qint64 endedNs = 0;                       // CLOCK_MONOTONIC when the child had ended

  bool ran() const {
    return outcome.finished && !outcome.crashed && outcome.exitCode == 0 &&
           !lines.contains(QStringLiteral("timeout"));
  }
  QList<QStringList> all(const QString &key) const { return lines.value(key); }
  QString value(const QString &key, int field = 0) const {
    return lines.value(key).value(0).value(field);
  }
  qint64 number(const QString &key, int field = 0) const { return value(key, field).toLongLong(); }
  // The child's lines but its trace log (which can be long), then the end of its stderr.
  QString describe() const {
    QString out;
    for (const QString &line : outcome.out.split(QLatin1Char('\n')))
      if (!line.startsWith(QLatin1String("log\t"))) out += line + QLatin1Char('\n');
    return QStringLiteral("exit code %1%2\n--- child stdout\n%3--- child stderr\n%4")
        .arg(outcome.exitCode)
        .arg(outcome.finished ? QString() : QStringLiteral(", killed at the time limit"))
        .arg(out, outcome.err.right(1500));
  }
};

// `prefix` comes before the program (for example a command that drops a capability).
inline ChildRun RunChild(Lab &lab, const QString &host, const QStringList &options,
                         int timeoutMs = 60000, const QStringList &prefix = {}) {
  ChildRun run;
  run.outcome = lab.execOutcome(
      host,
      prefix +
          QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("--window-child")} +
          options,
      timeoutMs);
  run.endedNs = MonotonicNs();
  for (const QString &text : run.outcome.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    QStringList fields = text.split(QLatin1Char('\t'));
    const QString key = fields.takeFirst();
    run.lines[key] << fields;
  }
  return run;
}

// The main function of a window lab test: a child runs a window scenario, the parent the tests.
#define WINDOW_CHILD_MAIN(TestClass) WINDOW_TEST_MAIN(TestClass, "--window-child", RunWindowChild)
