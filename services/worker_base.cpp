#include "services/worker_base.h"

LookupWorker::LookupWorker(ASNResolver *resolver, QObject *parent)
    : QThread(parent), resolver(resolver) {}

LookupWorker::~LookupWorker() {
  // Subclasses have stopped the thread already; this only covers a worker
  // whose subclass constructor failed half way.
  stopWorker();
}

void LookupWorker::wake() {
  command.give(WorkerWork);
}

bool LookupWorker::waitIdle(int limitMs) {
  return busy.waitClear(limitMs);
}

bool LookupWorker::isBusy() {
  return busy.isSet();
}

void LookupWorker::requestAbort() {
  // Set whether or not a pass runs: a pass that starts between the test and
  // the quit command must not begin another batch either.
  abortRequested = true;
  abortSignal->raise();
}

void LookupWorker::stopWorker() {
  requestAbort();
  waitIdle(-1);
  command.give(WorkerQuit);
  wait();
  busy.synchronize();  // before the caller destroys the members
}

void LookupWorker::run() {
  for (;;) {
    if (command.take() == WorkerQuit) {
      busy.set(false);
      return;
    }
    busy.set(true);
    if (!abortRequested) processQueue();
    busy.set(false);
  }
}
