#include "services/worker_base.h"

#include <chrono>

LookupWorker::LookupWorker(ASNResolver *resolver, QObject *parent)
    : QThread(parent), resolver(resolver) {}

LookupWorker::~LookupWorker() {
  // Subclasses have stopped the thread already; this only covers a worker
  // whose subclass constructor failed half way.
  stopWorker();
}

void LookupWorker::wake() {
  std::lock_guard lock(commandMutex);
  if (command != WorkerQuit) command = WorkerWork;
  commandCondition.notify_all();
}

bool LookupWorker::waitIdle(int limitMs) {
  std::unique_lock lock(busyMutex);
  if (limitMs < 0) {
    idleCondition.wait(lock, [this] { return !busy; });
    return true;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  return idleCondition.wait_until(lock, deadline, [this] { return !busy; });
}

bool LookupWorker::isBusy() {
  std::lock_guard lock(busyMutex);
  return busy;
}

void LookupWorker::stopWorker() {
  // Set whether or not a pass runs: a pass that starts between the test and
  // the quit command must not begin another batch either.
  abortRequested = true;
  waitIdle(-1);
  {
    std::lock_guard lock(commandMutex);
    command = WorkerQuit;
    commandCondition.notify_all();
  }
  wait();
  // QThread::wait() orders the thread's end before this point through a lock
  // inside the distribution's Qt, which ThreadSanitizer does not see. The
  // thread's last step released busyMutex; taking it once more states that
  // order in a lock it does see, before the caller destroys the members.
  std::lock_guard lock(busyMutex);
}

void LookupWorker::run() {
  for (;;) {
    int taken;
    {
      std::unique_lock lock(commandMutex);
      commandCondition.wait(lock, [this] { return command != WorkerNone; });
      taken = command;
      if (taken == WorkerWork) command = WorkerNone;  // quit stays set
    }
    if (taken == WorkerQuit) {
      std::lock_guard lock(busyMutex);
      busy = false;
      idleCondition.notify_all();
      return;
    }
    {
      std::lock_guard lock(busyMutex);
      busy = true;
    }
    if (!abortRequested) processQueue();
    std::lock_guard lock(busyMutex);
    busy = false;
    idleCondition.notify_all();
  }
}
