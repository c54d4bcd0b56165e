#include "services/vkt_thread.h"

#include "common/log_writer.h"
#include "engine/session.h"
#include "engine/vkt.h"
#include "services/engine_callbacks.h"

VKTThread::VKTThread(QObject *parent) : QThread(parent), model(parent, nullptr) {}

VKTThread::~VKTThread() {
  requestStop();
  waitForTrace(-1);
  command.give(WorkerQuit);
  wait();
  running.synchronize();  // before the members are destroyed
}

void VKTThread::setSession(QObject *window, VKTSession *newSession, VKTSession *lookupSession) {
  newSession->owner = window;
  session = newSession;
  vkt_set_handlers(engineErrorHandler, engineEventHandler);
  model.lookupSession = lookupSession;
}

void VKTThread::startTrace() {
  // A pass that ends before its start or finish event must not show the times of the last.
  startTimeText.clear();
  finishTimeText.clear();
  stopRequested = false;
  running.set(true);  // before the command, so a wait right after waits for this run
  command.give(WorkerWork);
}

bool VKTThread::waitForTrace(int limitMs) {
  return running.waitClear(limitMs);
}

bool VKTThread::isTracing() {
  return running.isSet();
}

void VKTThread::requestStop() {
  stopRequested = true;
  // The session stays bound until releaseSession, which the window calls only after the run.
  if (session) vkt_request_stop(session);
}

void VKTThread::releaseSession() {
  vkt_session_free(session);
  session = nullptr;
}

void VKTThread::run() {
  for (;;) {
    if (command.take() == WorkerQuit) {
      running.set(false);
      return;
    }
    if (session) vkt_execute(session);
    WriteLog(7, "End of \"run\" of vkt thread");
    running.set(false);
    emit runEnded();
  }
}
