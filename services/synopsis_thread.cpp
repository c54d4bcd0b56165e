/*
 * Runs synopsis generations one at a time on the lookup-worker thread. startGeneration parks the
 * inputs in pending under generationMutex and wakes the thread. processQueue takes them, records
 * their abort signal as running, and runs a SynopsisPass. Each generation has its own number and
 * abort signal, so raising the signal stops only that pass, and every event carries the number.
 */
#include "services/synopsis_thread.h"

#include <QCoreApplication>

#include "services/synopsis_generator.h"
#include "services/synopsis_lookups.h"

SynopsisThread::SynopsisThread(SynopsisGenerator *generator, SynopsisLookupsFactory factory)
    : LookupWorker(nullptr, generator), generator(generator), factory(std::move(factory)) {}

SynopsisThread::~SynopsisThread() {
  // Raising both signals first lets stopWorker's wait for the pass end promptly.
  abortPass();
  stopWorker();
}

quint64 SynopsisThread::startGeneration(const SynopsisInputs &inputs) {
  quint64 number;
  {
    std::lock_guard lock(generationMutex);
    if (pending) pending->abort->raise();
    if (running) running->raise();
    // Numbers start at 1 and grow by one, so events of a replaced generation carry a smaller
    // number than the latest.
    number = ++lastNumber;
    pending = Generation{inputs, number, std::make_shared<AbortSignal>()};
  }
  wake();
  return number;
}

void SynopsisThread::abortPass() {
  std::lock_guard lock(generationMutex);
  if (pending) pending->abort->raise();
  if (running) running->raise();
}

void SynopsisThread::processQueue() {
  while (!abortRequested) {
    Generation generation;
    {
      std::lock_guard lock(generationMutex);
      if (!pending) return;
      generation = std::move(*pending);
      pending.reset();
      running = generation.abort;
    }
    const std::shared_ptr<AbortSignal> abort = generation.abort;
    const std::unique_ptr<SynopsisLookups> lookups =
        factory ? factory(abort) : std::make_unique<SystemSynopsisLookups>(abort);
    const quint64 number = generation.number;
    // Progress goes out as it happens; the idle state and the result go out at the end, the
    // result moving into the event.
    SynopsisPass pass(
        generation.inputs, *lookups,
        [this, number](QEvent::Type type, const QString &text) {
          // Only progress is posted from inside the pass; the final event below carries the idle
          // or ready state.
          if (type == SynopsisProgressType)
            QCoreApplication::postEvent(generator, new SynopsisEvent(type, number, text));
        },
        [this, abort] { return abortRequested || abort->raised(); });
    const bool complete = pass.run();
    // Moved out even for an aborted pass, so the idle event carries what it had written.
    auto result = std::make_unique<SynopsisResult>(std::move(pass.result()));
    QCoreApplication::postEvent(
        generator,
        complete ? new SynopsisEvent(SynopsisReadyType, number, QString(), std::move(result))
                 : new SynopsisEvent(SynopsisIdleType, number,
                                     QString::fromLatin1(kSynopsisIdleText), std::move(result)));
    // Cleared only after the event is posted; an abortPass in between raises a signal nothing
    // reads any more.
    std::lock_guard lock(generationMutex);
    running.reset();
  }
}
