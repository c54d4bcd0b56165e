// The skeleton shared by the lookup object's workers (the bulk AS resolver,
// the reverse-name threads and the geolocation thread): a command word to
// sleep on, a busy flag with an idle wait, an abort flag tested between
// pieces of work, an abort signal that ends the wait for a blocking lookup,
// and an orderly stop.
#pragma once

#include <QThread>
#include <atomic>
#include <memory>

#include "services/abandonable_call.h"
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

  // Tells the running pass to stop: it takes no further work, and a
  // blocking lookup under way is abandoned. Does not wait, so the owner can
  // tell every worker before it waits for any.
  void requestAbort();
  // Ends the thread: requestAbort, a wait for the pass (which ends at once),
  // then the quit command and the join. Every subclass calls it first in its
  // destructor, so no pass runs while its members are destroyed. Safe to
  // call twice and on a thread that was never started.
  void stopWorker();

 protected:
  LookupWorker(ASNResolver *resolver, QObject *parent);

  void run() override;
  // One pass: drain the queue until it is empty or abortRequested is set.
  virtual void processQueue() = 0;

  // The lookup object that receives the answer events; fixed before the thread starts.
  ASNResolver *const resolver;
  std::atomic<bool> abortRequested{false};
  // Raised with abortRequested; blocking lookups wait through CallAbandonable on it.
  const std::shared_ptr<AbortSignal> abortSignal = std::make_shared<AbortSignal>();

 private:
  CommandWord command;
  BusyFlag busy;
};
