#include "services/vkt_thread.h"

#include <chrono>

#include "app/log_writer.h"
#include "engine/vkt.h"
#include "services/engine_callbacks.h"

VKTThread::VKTThread(QObject *parent) : QThread(parent), model(parent, nullptr) {}

VKTThread::~VKTThread() {
  stopRequested = true;
  waitForTrace(-1);
  {
    std::lock_guard lock(commandMutex);
    command = WorkerQuit;
    commandCondition.notify_all();
  }
  wait();
  // QThread::wait() orders the thread's end before this point through a lock
  // inside the distribution's Qt, which ThreadSanitizer does not see. The
  // thread's last step released runMutex; taking it once more states that
  // order in a lock it does see, before the members are destroyed.
  std::lock_guard lock(runMutex);
}

void VKTThread::setSession(QObject *window, VKTSession *newSession, VKTSession *lookupSession) {
  newSession->owner = window;
  session = newSession;
  vkt_set_handlers(engineErrorHandler, engineEventHandler);
  model.lookupSession = lookupSession;
}

void VKTThread::startTrace() {
  stopRequested = false;
  {
    std::lock_guard lock(runMutex);
    running = true;
  }
  std::lock_guard lock(commandMutex);
  command = WorkerWork;
  commandCondition.notify_all();
}

bool VKTThread::waitForTrace(int limitMs) {
  std::unique_lock lock(runMutex);
  if (limitMs < 0) {
    runCondition.wait(lock, [this] { return !running; });
    return true;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  return runCondition.wait_until(lock, deadline, [this] { return !running; });
}

bool VKTThread::isTracing() {
  std::lock_guard lock(runMutex);
  return running;
}

void VKTThread::releaseSession() {
  vkt_session_free(session);
  session = nullptr;
}

void VKTThread::run() {
  for (;;) {
    int taken;
    {
      std::unique_lock lock(commandMutex);
      commandCondition.wait(lock, [this] { return command != WorkerNone; });
      taken = command;
      if (taken == WorkerWork) command = WorkerNone;  // quit stays set
    }
    if (taken == WorkerQuit) {
      std::lock_guard lock(runMutex);
      running = false;
      runCondition.notify_all();
      return;
    }
    if (session) vkt_execute(session);
    WriteLog(7, "End of \"run\" of vkt thread");
    std::lock_guard lock(runMutex);
    running = false;
    runCondition.notify_all();
  }
}
