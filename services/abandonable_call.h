// A blocking call (a resolver query, a whois exchange) run on a thread of its own, so that a
// worker waiting for it can stop waiting the moment it is told to stop. An abandoned call
// finishes on its own thread whenever the system lets it, touching only what it was given;
// nothing waits for it, so a dead server never holds up the end of the program.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

class AbortSignal;

// The call's result; none when the signal was raised first (then or before the call) or
// the deadline passed first: the call is then abandoned.
template <typename Result>
std::optional<Result> CallAbandonable(
    const std::shared_ptr<AbortSignal> &signal, const std::function<Result()> &call,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

// Raised once, when the worker is told to stop; ends every wait of CallAbandonable on it.
class AbortSignal {
 public:
  void raise() {
    std::lock_guard lock(m_mutex);
    m_raised = true;
    m_condition.notify_all();
  }
  bool raised() {
    std::lock_guard lock(m_mutex);
    return m_raised;
  }

 private:
  template <typename Result>
  friend std::optional<Result> CallAbandonable(const std::shared_ptr<AbortSignal> &signal,
                                               const std::function<Result()> &call,
                                               std::chrono::steady_clock::time_point deadline);
  std::mutex m_mutex;
  std::condition_variable m_condition;
  bool m_raised = false;
};

template <typename Result>
std::optional<Result> CallAbandonable(const std::shared_ptr<AbortSignal> &signal,
                                      const std::function<Result()> &call,
                                      std::chrono::steady_clock::time_point deadline) {
  struct Slot {
    std::optional<Result> value;
  };
  auto slot = std::make_shared<Slot>();
  if (signal->raised()) return std::nullopt;
  try {
    // The thread holds its own references: it may outlive the caller and the worker.
    std::thread([signal, slot, call] {
      Result value = call();
      std::lock_guard lock(signal->m_mutex);
      slot->value = std::move(value);
      signal->m_condition.notify_all();
    }).detach();
  } catch (const std::system_error &) {
    return call();  // no thread to spare: this one waits, as it always did
  }
  std::unique_lock lock(signal->m_mutex);
  const auto done = [&] { return slot->value.has_value() || signal->m_raised; };
  if (deadline == std::chrono::steady_clock::time_point::max()) {
    signal->m_condition.wait(lock, done);
  } else if (!signal->m_condition.wait_until(lock, deadline, done)) {
    return std::nullopt;
  }
  if (signal->m_raised) return std::nullopt;
  return std::move(slot->value);
}
