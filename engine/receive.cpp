#include "engine/receive.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "engine/clock.h"
#include "engine/codes.h"

namespace {

// Milliseconds to wait: until the send interval has passed, else 100.
int wait_ms(VKTSession *s) {
  VKTTime now;
  now_timeval(&now);
  const double due = s->send_interval_ms - timediff_ms(s->last_send, now);
  if (due > 0 && due < 100) return std::max(1, int(std::ceil(due)));
  return 100;
}

}  // namespace

int vkt_receive_datagram(VKTSession *s, uint8_t *buffer, size_t size) {
  pollfd fds[2] = {{s->recv_socket, POLLIN, 0}, {s->recv_tcp_socket, POLLIN, 0}};
  const nfds_t count = s->recv_tcp_socket != VKT_NO_SOCKET ? 2 : 1;
  const int ready = poll(fds, count, wait_ms(s));
  if (ready < 0) {
    if (errno == EINTR) return 0;  // the loop simply waits again
    vkt_raise_error(s, ERR_SELECT_FAILED);
    return -1;
  }
  for (nfds_t i = 0; i < count; ++i) {
    if (!(fds[i].revents & (POLLIN | POLLERR))) continue;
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
