/*
 * Sends every raised error or event through one process-wide handler pair kept under a mutex, then
 * reports whether the session's status still lets the run go on. Creating a session attaches a
 * nonblocking eventfd. Destroying it closes the sockets, deletes the probe list and closes that
 * eventfd. A stop request sets an atomic flag and bumps the eventfd, and vkt_stop_seen later turns
 * that flag into a negative status.
 */
#include "engine/session.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>

#include "engine/printers.h"

namespace {

// One handler pair serves the whole process; several engine threads may
// raise while another installs, so the pair is read and written under a lock.
std::mutex handler_lock;
VKTErrorHandler error_handler = vkt_default_error_handler;
VKTEventHandler event_handler = vkt_default_event_handler;

// Resetting to VKT_NO_SOCKET lets the destructor call this again after vkt_close_sockets without
// closing the same descriptor number twice.
void close_socket(int &fd) {
  if (fd != VKT_NO_SOCKET) {
    ::close(fd);
    fd = VKT_NO_SOCKET;
  }
}

}  // namespace

void vkt_set_handlers(VKTErrorHandler error, VKTEventHandler event) {
  std::lock_guard lock(handler_lock);
  error_handler = error ? error : vkt_default_error_handler;
  event_handler = event ? event : vkt_default_event_handler;
}

bool vkt_raise_error(VKTSession *session, int32_t code, void *data) {
  // The default printer reports errno; keep the caller's value across the lock.
  const int saved = errno;
  VKTErrorHandler handler;
  {
    std::lock_guard lock(handler_lock);
    handler = error_handler;
  }
  errno = saved;
  // The handler runs outside the lock, so a handler that raises again or installs handlers does
  // not block on the non-recursive mutex. It can stop the run by making status negative.
  handler(session, code, data);
  return session->status >= 0;
}

int32_t vkt_event_result(VKTSession *session, int32_t event, void *data) {
  VKTEventHandler handler;
  {
    std::lock_guard lock(handler_lock);
    handler = event_handler;
  }
  return handler(session, event, data);
}

bool vkt_raise_event(VKTSession *session, int32_t event, void *data) {
  // The handler's result is dropped; only the status decides.
  vkt_event_result(session, event, data);
  return session->status >= 0;
}

VKTSession::~VKTSession() {
  vkt_close_sockets(this);
  // Each next_probe link is read before its record is deleted.
  ProbeRecord *probe = probes;
  while (probe) {
    ProbeRecord *next = probe->next_probe;
    delete probe;
    probe = next;
  }
  probes = nullptr;
  close_socket(wake_fd);
}

VKTSession *vkt_session_new() {
  auto *session = new (std::nothrow) VKTSession();
  // On failure eventfd returns -1, which equals VKT_NO_SOCKET, so the session still works and stop
  // requests skip the write.
  if (session) session->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return session;
}

void vkt_request_stop(VKTSession *session) {
  session->stop_requested.store(1);
  if (session->wake_fd != VKT_NO_SOCKET) {
    const uint64_t one = 1;
    // A full counter already wakes the waiter; nothing to do on failure.
    [[maybe_unused]] const ssize_t written = ::write(session->wake_fd, &one, sizeof one);
  }
}

bool vkt_stop_seen(VKTSession *session) {
  if (session->stop_requested.load() == 0) return false;
  // A status that is already negative keeps its own code.
  if (session->status >= 0) session->status = -1;
  return true;
}

void vkt_session_free(VKTSession *session) {
  delete session;
}

void vkt_close_sockets(VKTSession *session) {
  close_socket(session->send_socket);
  close_socket(session->recv_socket);
  close_socket(session->recv_tcp_socket);
}

void vkt_whois_message(VKTSession *session, const char *format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  vkt_raise_event(session, 57, text);
}
