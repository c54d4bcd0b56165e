/*
 * Helpers shared by the lab's fake servers: splitting fields, sending a whole buffer, serialized
 * appends to a record file, and a blocking accept loop. serve_forever sets up one IPv4 listener
 * and hands each accepted descriptor to the callback on its own detached thread, so the callback
 * owns that descriptor and must close it. append_record is the only state those threads share.
 */
#include "fake_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

// Keeps empty fields and always returns at least one: "a||b" on '|' gives "a", "", "b", and ""
// gives one empty string.
std::vector<std::string> split(const std::string &text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? at : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

bool send_all(int fd, const std::string &data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a closed peer into a failed send rather than SIGPIPE; a short send just
    // continues from the new offset.
    const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

void append_record(const std::string &path, const std::string &line) {
  if (path.empty()) return;
  // One lock for all callers keeps lines from concurrent connection threads from interleaving; the
  // file is reopened for each line with O_APPEND and created 0644 if absent.
  static std::mutex lock;
  std::lock_guard guard(lock);
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string out = line + "\n";
  if (write(fd, out.data(), out.size()) != ssize_t(out.size())) std::perror("record");
  close(fd);
}

int serve_forever(const char *program, const std::string &listen_address, int port,
                  const std::function<void(int)> &serve) {
  signal(SIGPIPE, SIG_IGN);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  if (inet_pton(AF_INET, listen_address.c_str(), &address.sin_addr) != 1) {
    std::fprintf(stderr, "%s: bad address %s\n", program, listen_address.c_str());
    return 2;
  }
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      listen(fd, 128) != 0) {
    std::fprintf(stderr, "%s: ", program);
    std::perror("bind/listen");
    return 1;
  }
  // Port 0 takes any free port; the one bound is printed.
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  std::printf("listening %s:%d\n", listen_address.c_str(), port);
  std::fflush(stdout);
  for (;;) {
    const int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // Detached, so nothing joins or counts these threads; the loop has no exit once listening.
    std::thread(serve, connection).detach();
  }
}
