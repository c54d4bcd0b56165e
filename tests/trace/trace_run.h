// Runs corvane-trace inside a lab namespace and reads its output.
#pragma once

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include "lab.h"
#include "trace_output.h"

#ifndef CORVANE_TRACE
#error "CORVANE_TRACE must name the corvane-trace program"
#endif

struct TraceRun {
  Lab::Outcome outcome;
  TraceOutput output;

  // Ran to its end: exit 0, no signal, no sanitizer report.
  bool ran() const {
    return outcome.finished && !outcome.crashed && outcome.exitCode == 0 && clean();
  }
  bool clean() const {
    return !outcome.err.contains("Sanitizer") && !outcome.err.contains("runtime error");
  }
  QString describe() const {
    return QString("exit %1%2%3\n--- stdout\n%4--- stderr\n%5")
        .arg(outcome.exitCode)
        .arg(outcome.finished ? "" : " (killed: ran too long)")
        .arg(outcome.crashed ? " (crashed)" : "")
        .arg(outcome.out, outcome.err);
  }
};

inline QString traceProgram() {
  return CORVANE_TRACE;
}

// Empty when the driver can be run, else why not.
inline QString traceProgramProblem() {
  if (!QFileInfo(traceProgram()).isExecutable()) {
    return "the trace driver " + traceProgram() +
           " is missing or not executable (build corvane-trace)";
  }
  return {};
}

// Empty when driver traces can run in a lab here (root, iproute2, the
// driver built), else why not.
inline QString traceLabProblem() {
  QString why;
  if (!Lab::available(&why)) return why;
  return traceProgramProblem();
}

// corvane-trace ARGS TARGET in `host`'s namespace; `prefix` goes before the
// program (setpriv ..., say).
inline TraceRun runTrace(Lab &lab, const QString &host, const QStringList &args,
                         const QString &target, const QStringList &prefix = {},
                         int timeoutMs = 60000) {
  TraceRun run;
  run.outcome = lab.execOutcome(
      host, prefix + QStringList{traceProgram()} + args + QStringList{target}, timeoutMs);
  run.output = parseTrace(run.outcome.out);
  return run;
}

// QCOMPARE that shows the whole run when the values differ.
#define TRACE_COMPARE(actual, expected, run)                                                   \
  do {                                                                                         \
    if (!((actual) == (expected))) {                                                           \
      QFAIL(qPrintable(QStringLiteral(#actual " is not " #expected "\n") + (run).describe())); \
    }                                                                                          \
  } while (0)
