/*
 * Opens a TCP connection that a stop request can cut short: the name goes to its first IPv4
 * address on an abandonable thread, then a non-blocking connect is polled in steps of at most
 * kAbortStepMs, with one limit covering both stages.
 */
#include "services/abortable_connect.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <algorithm>
#include <cerrno>
#include <optional>

#include "services/abandonable_call.h"

namespace {

// The first IPv4 address of a name (network order).
std::optional<uint32_t> FirstAddress(const QByteArray &host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  if (getaddrinfo(host.constData(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
  // The AF_INET hint makes the first result a sockaddr_in; its address is copied out before the
  // list is freed.
  const uint32_t address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return address;
}

}  // namespace

int ConnectAbortable(const QString &host, uint16_t port, int limitMs,
                     const std::shared_ptr<AbortSignal> &abort) {
  const QDeadlineTimer deadline(limitMs);
  const QByteArray name = host.toLatin1();
  // The name's look-up counts against the same limit as the connection.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  const std::optional<std::optional<uint32_t>> resolved = CallAbandonable<std::optional<uint32_t>>(
      abort, [name] { return FirstAddress(name); }, until);
  // An empty outer optional means the signal was raised or the deadline passed during the look-up;
  // an empty inner one means the name gave no address.
  if (!resolved || !*resolved || deadline.hasExpired()) return -1;

  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = **resolved;
  if (connect(fd, reinterpret_cast<const sockaddr *>(&peer), sizeof peer) == 0) return fd;
  if (errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  while (!abort->raised() && !deadline.hasExpired()) {
    pollfd p{fd, POLLOUT, 0};
    // With 250 ms left, for example, the polls last 100, 100 and 50 ms, and the signal is checked
    // between them.
    const int step = int(std::min<qint64>(kAbortStepMs, deadline.remainingTime()));
    const int ready = poll(&p, 1, step);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    int error = 0;
    socklen_t length = sizeof error;
    // Once the socket is writable, SO_ERROR tells whether the connection succeeded or was refused.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) break;
    return fd;
  }
  close(fd);
  return -1;
}
