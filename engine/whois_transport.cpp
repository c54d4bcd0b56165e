/*
 * Sends one whois query over TCP and collects the reply, within limits read from a shared
 * WhoisLimits under a mutex. whois_query resolves the host to IPv4 addresses and connects to the
 * first one that accepts before the overall deadline. It sends the query as one line, then reads
 * until the server closes, goes silent for the read timeout, or passes max_reply. whois_no_reply
 * reports a failure through the session when there is one, or else to stderr.
 */
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "engine/session.h"
#include "engine/whois.h"
#include "engine/whois_hosts.h"

namespace {

// Guards current_limits, which is copied whole in both directions, so each query keeps one
// consistent set of limits for its whole run.
std::mutex limits_lock;
WhoisLimits current_limits;

using Clock = std::chrono::steady_clock;

// Clamped at 0 because a negative poll timeout would mean waiting without limit.
int remaining_ms(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? int(left) : 0;
}

// Connects with a deadline; -1 when no address of the host answers.
int connect_to(const char *server, const char *port, Clock::time_point deadline) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  if (getaddrinfo(server, port, &hints, &found) != 0 || !found) return -1;
  int fd = -1;
  // Stops at the first socket that connects; each failed socket is closed before the next address
  // is tried.
  for (addrinfo *a = found; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) continue;
    int rc = connect(fd, a->ai_addr, a->ai_addrlen);
    // For a connect still in progress, wait for writability until the deadline, then read the
    // outcome from SO_ERROR. error stays ETIMEDOUT if poll timed out or failed.
    if (rc != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int error = ETIMEDOUT;
      socklen_t length = sizeof error;
      int ready;
      do {
        ready = poll(&p, 1, remaining_ms(deadline));
      } while (ready < 0 && errno == EINTR);
      if (ready == 1) getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
      rc = error == 0 ? 0 : -1;
    }
    if (rc != 0) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

}  // namespace

void whois_set_limits(const WhoisLimits &limits) {
  std::lock_guard lock(limits_lock);
  current_limits = limits;
}

WhoisLimits whois_limits() {
  std::lock_guard lock(limits_lock);
  return current_limits;
}

std::optional<std::string> whois_query(const char *server, const std::string &query,
                                       const char *port) {
  // An empty query is refused here, so line.back() below never reads an empty string.
  if (!server || !*server || query.empty()) return std::nullopt;
  const char *service = port ? port : WHOIS_PORT;
  char *end = nullptr;
  const long number = std::strtol(service, &end, 10);
  // The port must be digits only, in 1..65535; "0" and "43x" are refused.
  if (number <= 0 || number > 65535 || *end) return std::nullopt;

  const WhoisLimits limits = whois_limits();
  const auto deadline = Clock::now() + std::chrono::milliseconds(limits.total_timeout_ms);
  const int fd = connect_to(server, service, deadline);
  if (fd < 0) return std::nullopt;

  std::string line = query;
  // A newline is added unless the query already ends in CR or LF.
  if (line.back() != '\n' && line.back() != '\r') line += '\n';
  ssize_t sent;
  do {
    sent = send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  // A short send counts as failure and is not retried.
  if (sent != ssize_t(line.size())) {
    close(fd);
    return std::nullopt;
  }

  std::string reply;
  bool failed = false;
  char piece[4096];
  for (;;) {
    // The read timeout is cut to what remains of the deadline. A 5000 ms read timeout with 1200 ms
    // left waits 1200 ms.
    const int wait = std::min(limits.read_timeout_ms, remaining_ms(deadline));
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      // Silence ends the exchange; the whole deadline passing fails it.
      failed = remaining_ms(deadline) == 0;
      break;
    }
    const ssize_t n = recv(fd, piece, sizeof piece, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;  // closed by the server, or an error
    // A reply that would pass max_reply fails whole, instead of being cut.
    if (reply.size() + size_t(n) > limits.max_reply) {
      failed = true;
      break;
    }
    reply.append(piece, size_t(n));
  }
  close(fd);
  // An empty reply counts as no reply.
  if (failed || reply.empty()) return std::nullopt;
  return reply;
}

void whois_no_reply(const WhoisContext *context, const char *server) {
  // Silent unless the context exists and is verbose.
  if (!context || !context->verbose) return;
  if (context->session) {
    vkt_whois_message(context->session, "No reply from %s.\n", server);
  } else {
    std::fprintf(stderr, "No reply from %s.\n", server);
  }
}
