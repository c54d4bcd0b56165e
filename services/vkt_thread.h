// The engine thread of a main window: sleeps until it is given a session,
// runs the whole trace in the engine, and sleeps again.
#pragma once

#include <QString>
#include <QThread>
#include <atomic>

#include "services/crv_rep_model.h"
#include "services/thread_signals.h"

struct VKTSession;

class VKTThread final : public QThread {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(VKTThread)

 public:
  explicit VKTThread(QObject *parent = nullptr);
  ~VKTThread() override;

  // Binds the session of the next run: the window becomes its owner, the
  // engine's handler pair is installed, and the model's AS lookups go
  // through the window's lookup session.
  void setSession(QObject *window, VKTSession *session, VKTSession *lookupSession = nullptr);
  // Starts the bound run. The stop flag is cleared here, before the
  // command, so a Stop given right after Start is never lost.
  void startTrace();
  // True when no run is going on (at once when none was); false when the
  // limit passed first. -1 waits forever.
  bool waitForTrace(int limitMs = -1);
  // Frees the bound session.
  void releaseSession();
  // Asks the running trace to end: sets the stop flag the callbacks look at and wakes the
  // engine's wait for replies, so the run unwinds within milliseconds whatever the probe
  // lifetime. Does not wait; runEnded follows when the run has returned. GUI thread.
  void requestStop();

  bool isTracing();

 signals:
  // A run has returned from the engine (emitted on the engine thread once the thread is no
  // longer tracing).
  void runEnded();

 public:
  QString startTimeText;
  QString finishTimeText;
  CRVRepModel model;
  std::atomic<bool> stopRequested{false};
  VKTSession *session = nullptr;

 protected:
  void run() override;

 private:
  // Standard locks, as in the lookup workers: a QWaitCondition releasing and
  // retaking a QMutex inside the distribution's Qt is invisible to
  // ThreadSanitizer, these are not.
  CommandWord command;
  BusyFlag running;  // from startTrace until vkt_execute has returned
};
