#include "services/vkt_thread.h"

#include "app/log_writer.h"
#include "engine/vkt.h"
#include "services/engine_callbacks.h"

VKTThread::VKTThread(QObject *parent) : QThread(parent), model(parent, nullptr) {}

VKTThread::~VKTThread() {
  stopRequested = true;
  waitForTrace(-1);
  {
    QMutexLocker lock(&commandMutex);
    command = WorkerQuit;
    commandCondition.wakeAll();
  }
  wait();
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
    QMutexLocker lock(&runMutex);
    running = true;
  }
  QMutexLocker lock(&commandMutex);
  command = WorkerWork;
  commandCondition.wakeAll();
}

bool VKTThread::waitForTrace(int limitMs) {
  QMutexLocker lock(&runMutex);
  if (!running) return true;
  QDeadlineTimer deadline =
      limitMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(limitMs);
  while (running) {
    if (!runCondition.wait(&runMutex, deadline)) return !running;
  }
  return true;
}

bool VKTThread::isTracing() {
  QMutexLocker lock(&runMutex);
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
      QMutexLocker lock(&commandMutex);
      while (command == WorkerNone) commandCondition.wait(&commandMutex);
      taken = command;
      if (taken == WorkerWork) command = WorkerNone;  // quit stays set
    }
    if (taken == WorkerQuit) {
      QMutexLocker lock(&runMutex);
      running = false;
      runCondition.wakeAll();
      return;
    }
    if (session) vkt_execute(session);
    WriteLog(7, "End of \"run\" of vkt thread");
    QMutexLocker lock(&runMutex);
    running = false;
    runCondition.wakeAll();
  }
}
