// The synopsis worker: one generation at a time over inputs copied into it when the generation
// starts, on the lookup workers' skeleton. A new start tells the generation under way to stop;
// its lookup under way is left behind at once, so neither a new trace nor closing the window
// waits for a slow name or whois server.
#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "services/synopsis_content.h"
#include "services/worker_base.h"

class SynopsisGenerator;

// Makes the lookups of one generation; the signal is raised when that generation must stop.
using SynopsisLookupsFactory =
    std::function<std::unique_ptr<SynopsisLookups>(std::shared_ptr<AbortSignal>)>;

class SynopsisThread final : public LookupWorker {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SynopsisThread)

 public:
  // Events go to generator, which is also the QObject parent. Without a factory the lookups
  // go to the system resolver and the whois services.
  SynopsisThread(SynopsisGenerator *generator, SynopsisLookupsFactory factory = {});
  // Tells the generation to stop, waits for it and joins the thread.
  ~SynopsisThread() override;

  // GUI thread. Hands over the inputs of a new generation and wakes the worker; a generation
  // under way, or given and not yet taken, is told to stop first. Never waits. Returns the new
  // generation's number, which its events carry.
  quint64 startGeneration(const SynopsisInputs &inputs);
  // Tells the latest generation to stop, whether it runs already or has not been taken yet.
  void abortPass();

 protected:
  void processQueue() override;

 private:
  struct Generation {
    SynopsisInputs inputs;
    quint64 number = 0;
    std::shared_ptr<AbortSignal> abort;
  };

  SynopsisGenerator *const generator;
  const SynopsisLookupsFactory factory;
  std::mutex generationMutex;            // guards the three below; never held during a lookup
  std::optional<Generation> pending;     // given, not yet taken
  std::shared_ptr<AbortSignal> running;  // the abort signal of the generation under way
  quint64 lastNumber = 0;
};
