// lab_listen PORT: accepts TCP connections on PORT (every address) until it
// is killed, closing each one at once. Prints "listening" when ready and
// "accepted ADDRESS:PORT" for each peer, so tests can see who connected.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lab_listen PORT\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  if (port <= 0 || port > 65535) {
    std::fprintf(stderr, "lab_listen: bad port %s\n", argv[1]);
    return 2;
  }
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    std::perror("lab_listen: socket");
    return 1;
  }
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      listen(fd, 64) != 0) {
    std::perror("lab_listen: bind/listen");
    return 1;
  }
  std::printf("listening %d\n", port);
  std::fflush(stdout);
  for (;;) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int connection = accept(fd, reinterpret_cast<sockaddr *>(&peer), &length);
    if (connection < 0) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    std::printf("accepted %s:%d\n", text, ntohs(peer.sin_port));
    std::fflush(stdout);
    close(connection);
  }
}
