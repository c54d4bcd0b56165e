// The two pieces of state every worker thread of ours sleeps and waits on:
// its command word and its busy flag. Standard locks rather than
// QMutex/QWaitCondition: the distribution's Qt is not built for
// ThreadSanitizer, so a QWaitCondition releasing and retaking a QMutex
// inside the library is invisible to it, while these are seen.
#pragma once

#include <condition_variable>
#include <mutex>

#include "services/worker_command.h"

// The command word. A command given while the thread is busy is taken as
// soon as it comes back; work is taken once, quit stays.
class CommandWord {
 public:
  // Gives work (never over a quit) or quit.
  void give(WorkerCommand command);
  // Sleeps until a command is given and takes it.
  WorkerCommand take();

 private:
  WorkerCommand m_command = WorkerNone;
  std::mutex m_mutex;
  std::condition_variable m_condition;
};

// A flag that is set while a thread works, with a wait for its end.
class BusyFlag {
 public:
  void set(bool busy);
  bool isSet();
  // True when the flag is clear (at once when it was); false when the
  // limit passed first. -1 waits forever.
  bool waitClear(int limitMs);
  // After QThread::wait(): the thread's last step cleared the flag under
  // this lock; taking it once more states that order in a lock
  // ThreadSanitizer sees (QThread joins through a lock inside Qt).
  void synchronize();

 private:
  bool m_busy = false;
  std::mutex m_mutex;
  std::condition_variable m_condition;
};
