#include "engine/receive.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <ctime>

#include "engine/clock.h"
#include "engine/codes.h"

namespace {

// When nothing else is known to be due: a pass of the check at least this often.
constexpr int64_t IDLE_WAIT_US = 100000;

int64_t micros(VKTTime t) {
  return int64_t(t.seconds) * 1000000 + t.microseconds;
}

}  // namespace

int64_t vkt_wait_us(const VKTSession *s, VKTTime now) {
  if (s->probes_sent == 0) return 0;  // the first probe goes out at once
  const int64_t at = micros(now);
  const int64_t send_due =
      micros(s->last_send) + int64_t(std::ceil(std::max(s->send_interval_ms, 0.0) * 1000.0));
  if (send_due > at) return send_due - at;
  // The one-port-per-probe mode counts check passes before it probes the
  // real port, so it keeps a steady pass rate.
  if (s->protocol == VKT_PROTO_TCP_PORTS) return IDLE_WAIT_US;
  // Nothing can be sent before a reply comes or a probe times out; the
  // earliest timeout of an unanswered probe is the next thing to do.
  const int64_t timeout = int64_t(std::max(s->timeout_ms, 0)) * 1000;
  int64_t earliest = INT64_MAX;
  for (const ProbeRecord *p = s->probes; p; p = p->next_probe) {
    const int64_t due = micros(p->sent_at) + timeout;
    if (due <= at) break;  // the list is newest first: every older probe is due too
    if (p->replied_at.seconds == 0) earliest = std::min(earliest, due);
  }
  return earliest == INT64_MAX ? IDLE_WAIT_US : std::min(earliest - at, int64_t(INT_MAX));
}

int vkt_receive_datagram(VKTSession *s, uint8_t *buffer, size_t size) {
  if (vkt_stop_seen(s)) return -1;
  pollfd fds[3] = {
      {s->recv_socket, POLLIN, 0}, {s->recv_tcp_socket, POLLIN, 0}, {s->wake_fd, POLLIN, 0}};
  VKTTime now;
  now_timeval(&now);
  const int64_t wait = vkt_wait_us(s, now);
  const timespec limit{time_t(wait / 1000000), long(wait % 1000000) * 1000};
  const int ready = ppoll(fds, 3, &limit, nullptr);
  if (vkt_stop_seen(s)) return -1;
  if (ready < 0) {
    if (errno == EINTR) return 0;  // the loop simply waits again
    vkt_raise_error(s, ERR_SELECT_FAILED);
    return -1;
  }
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd == VKT_NO_SOCKET || !(fds[i].revents & (POLLIN | POLLERR))) continue;
    std::fill(buffer, buffer + size, 0);
    ssize_t n;
    do {
      n = recv(fds[i].fd, buffer, size, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) {
      vkt_raise_error(s, ERR_RECV_FAILED);
      return -1;
    }
    return int(n);
  }
  return 0;
}
