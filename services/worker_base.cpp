#include "services/worker_base.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

LookupWorker::LookupWorker(ASNResolver *resolver, QObject *parent)
    : QThread(parent), resolver(resolver) {}

LookupWorker::~LookupWorker() {
  // Subclasses have stopped the thread already; this only covers a worker
  // whose subclass constructor failed half way.
  stopWorker();
}

void LookupWorker::wake() {
  QMutexLocker lock(&commandMutex);
  if (command != WorkerQuit) command = WorkerWork;
  commandCondition.wakeAll();
}

bool LookupWorker::waitIdle(int limitMs) {
  QMutexLocker lock(&busyMutex);
  const QDeadlineTimer deadline =
      limitMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(limitMs);
  while (busy) {
    if (!idleCondition.wait(&busyMutex, deadline)) return !busy;
  }
  return true;
}

bool LookupWorker::isBusy() {
  QMutexLocker lock(&busyMutex);
  return busy;
}

void LookupWorker::stopWorker() {
  // Set whether or not a pass runs: a pass that starts between the test and
  // the quit command must not begin another batch either.
  abortRequested = true;
  waitIdle(-1);
  {
    QMutexLocker lock(&commandMutex);
    command = WorkerQuit;
    commandCondition.wakeAll();
  }
  wait();
}

void LookupWorker::run() {
  for (;;) {
    int taken;
    {
      QMutexLocker lock(&commandMutex);
      while (command == WorkerNone) commandCondition.wait(&commandMutex);
      taken = command;
      if (taken == WorkerWork) command = WorkerNone;  // quit stays set
    }
    if (taken == WorkerQuit) {
      QMutexLocker lock(&busyMutex);
      busy = false;
      idleCondition.wakeAll();
      return;
    }
    {
      QMutexLocker lock(&busyMutex);
      busy = true;
    }
    if (!abortRequested) processQueue();
    QMutexLocker lock(&busyMutex);
    busy = false;
    idleCondition.wakeAll();
  }
}
