// The skeleton shared by the lookup object's workers (the bulk AS resolver,
// the reverse-name threads and the geolocation thread): a command word to
// sleep on, a busy flag with an idle wait, an abort flag tested between
// pieces of work, and an orderly stop.
#pragma once

#include <QThread>
#include <atomic>

#include "services/thread_signals.h"

class ASNResolver;

class LookupWorker : public QThread {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(LookupWorker)

 public:
  ~LookupWorker() override;

  // Gives the work command; a command given during a pass is taken when it ends.
  void wake();
  // True when no pass runs (at once when none does); false when the limit
  // passed first. -1 waits forever.
  bool waitIdle(int limitMs = -1);
  // True while a pass drains the queue.
  bool isBusy();

  // Ends the thread: the running pass is told to stop after its current
  // piece of work and waited for, then the quit command is given and the
  // thread joined. Every subclass calls it first in its destructor, so no
  // pass runs while its members are destroyed. Safe to call twice and on a
  // thread that was never started.
  void stopWorker();

 protected:
  LookupWorker(ASNResolver *resolver, QObject *parent);

  void run() override;
  // One pass: drain the queue until it is empty or abortRequested is set.
  virtual void processQueue() = 0;

  // The lookup object that receives the answer events; fixed before the thread starts.
  ASNResolver *const resolver;
  std::atomic<bool> abortRequested{false};

 private:
  CommandWord command;
  BusyFlag busy;
};
