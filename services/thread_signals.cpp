/*
 * Implements the command word and busy flag with one mutex and condition variable each, touching
 * the state only under that mutex.
 */
#include "services/thread_signals.h"

#include <chrono>

void CommandWord::give(WorkerCommand command) {
  std::lock_guard lock(m_mutex);
  if (m_command != WorkerQuit) m_command = command;
  m_condition.notify_all();
}

WorkerCommand CommandWord::take() {
  std::unique_lock lock(m_mutex);
  m_condition.wait(lock, [this] { return m_command != WorkerNone; });
  const WorkerCommand taken = m_command;
  if (taken == WorkerWork) m_command = WorkerNone;
  return taken;
}

void BusyFlag::set(bool busy) {
  std::lock_guard lock(m_mutex);
  m_busy = busy;
  // Waiters are woken only on clearing, the only change waitClear waits for.
  if (!busy) m_condition.notify_all();
}

bool BusyFlag::isSet() {
  std::lock_guard lock(m_mutex);
  return m_busy;
}

bool BusyFlag::waitClear(int limitMs) {
  std::unique_lock lock(m_mutex);
  if (limitMs < 0) {
    m_condition.wait(lock, [this] { return !m_busy; });
    return true;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  // The predicate's result is returned, so a flag cleared right at the deadline still reads true.
  return m_condition.wait_until(lock, deadline, [this] { return !m_busy; });
}

void BusyFlag::synchronize() {
  std::lock_guard lock(m_mutex);
}
