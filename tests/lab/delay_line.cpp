// lab_delay_line: holds every IPv4 packet routed into a tun device for a
// fixed time, then sends it on. The kernel here has no netem, so this is
// how the lab makes a slow link.
//
//   lab_delay_line --dev NAME --delay-ms MS --mode reinject
//   lab_delay_line --dev NAME --delay-ms MS --mode egress --mark N
//
// reinject (on a router): the packet goes back into the same tun with its
// TTL raised by one, so the router forwards it on and still counts as one
// hop: forwarding into the tun took one off, forwarding it again takes
// another.
// egress (on a host, like a VPN client): the packet leaves through a raw
// socket marked N; a policy rule for that mark sends it out of the real
// link instead of back into the tun.
//
// Prints "ready NAME" once the device exists. Stops on SIGTERM or SIGINT,
// or when its parent dies.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Beyond this many packets in flight, new ones are dropped.
constexpr size_t QUEUE_LIMIT = 65536;

enum class Mode { Reinject, Egress };

struct Options {
  std::string dev;
  Mode mode = Mode::Reinject;
  int delayMs = 0;
  int mark = -1;
};

struct Held {
  Clock::time_point due;
  std::vector<uint8_t> packet;
};

[[noreturn]] void usage(const char *problem) {
  std::fprintf(stderr, "lab_delay_line: %s\n", problem);
  std::fprintf(stderr,
               "usage: lab_delay_line --dev NAME --delay-ms MS "
               "(--mode reinject | --mode egress --mark N)\n");
  std::exit(2);
}

Options parseOptions(int argc, char **argv) {
  Options o;
  bool modeGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage(("missing value after " + arg).c_str());
      return argv[++i];
    };
    auto number = [&]() {
      const std::string text = value();
      char *end = nullptr;
      const long n = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || n < 0 || n > 3600000) {
        usage(("bad number after " + arg).c_str());
      }
      return int(n);
    };
    if (arg == "--dev") {
      o.dev = value();
      if (o.dev.empty() || o.dev.size() >= IFNAMSIZ) usage("bad --dev");
    } else if (arg == "--mode") {
      const std::string mode = value();
      if (mode == "reinject") {
        o.mode = Mode::Reinject;
      } else if (mode == "egress") {
        o.mode = Mode::Egress;
      } else {
        usage("unknown --mode");
      }
      modeGiven = true;
    } else if (arg == "--delay-ms") {
      o.delayMs = number();
    } else if (arg == "--mark") {
      o.mark = number();
    } else {
      usage(("unknown option " + arg).c_str());
    }
  }
  if (o.dev.empty() || !modeGiven) usage("--dev and --mode are needed");
  if ((o.mode == Mode::Egress) != (o.mark >= 0))
    usage("--mode egress needs --mark, and only it takes one");
  return o;
}

int openTun(const std::string &name) {
  const int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  ifreq request{};
  request.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
  if (ioctl(fd, TUNSETIFF, &request) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

uint16_t headerChecksum(const uint8_t *header, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < length; i += 2) sum += uint32_t(header[i] << 8 | header[i + 1]);
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return uint16_t(~sum);
}

// Undoes the second forwarding's TTL decrement.
void raiseTtl(std::vector<uint8_t> &packet) {
  const size_t headerLength = size_t(packet[0] & 0x0f) * 4;
  if (packet[8] < 255) ++packet[8];
  packet[10] = packet[11] = 0;
  const uint16_t sum = headerChecksum(packet.data(), headerLength);
  packet[10] = uint8_t(sum >> 8);
  packet[11] = uint8_t(sum & 0xff);
}

bool isIpv4(const uint8_t *data, ssize_t length) {
  if (length < 20 || (data[0] >> 4) != 4) return false;
  const ssize_t headerLength = (data[0] & 0x0f) * 4;
  return headerLength >= 20 && headerLength <= length;
}

bool sendOn(const Options &options, int tun, int raw, const std::vector<uint8_t> &packet) {
  if (options.mode == Mode::Reinject) {
    return write(tun, packet.data(), packet.size()) == ssize_t(packet.size());
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  std::memcpy(&to.sin_addr.s_addr, &packet[16], 4);
  return sendto(raw, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr *>(&to),
                sizeof to) == ssize_t(packet.size());
}

timespec until(Clock::time_point due) {
  const auto left = std::max(Clock::duration::zero(), due - Clock::now());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
  return timespec{time_t(seconds.count()), long(nanoseconds.count())};
}

}  // namespace

int main(int argc, char **argv) {
  const Options options = parseOptions(argc, argv);
  prctl(PR_SET_PDEATHSIG, SIGTERM);

  // The stop signals stay blocked except inside ppoll, so none is lost
  // between a check and the wait.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  static volatile sig_atomic_t stopping = 0;
  struct sigaction onStop {};
  onStop.sa_handler = [](int) { stopping = 1; };
  sigaction(SIGTERM, &onStop, nullptr);
  sigaction(SIGINT, &onStop, nullptr);
  if (getppid() == 1) return 0;  // the parent died before the death signal was set

  const int tun = openTun(options.dev);
  if (tun < 0) {
    std::perror("lab_delay_line: tun");
    return 1;
  }
  int raw = -1;
  if (options.mode == Mode::Egress) {
    raw = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
    if (raw < 0 || setsockopt(raw, SOL_SOCKET, SO_MARK, &options.mark, sizeof options.mark) != 0) {
      std::perror("lab_delay_line: marked raw socket");
      return 1;
    }
  }
  std::printf("ready %s\n", options.dev.c_str());
  std::fflush(stdout);

  const auto delay = std::chrono::milliseconds(options.delayMs);
  std::deque<Held> held;  // in order of due time: every packet waits the same delay
  std::vector<uint8_t> buffer(65536);
  sigset_t waitMask;
  sigprocmask(SIG_SETMASK, nullptr, &waitMask);
  sigdelset(&waitMask, SIGTERM);
  sigdelset(&waitMask, SIGINT);
  unsigned long dropped = 0, failed = 0;

  while (!stopping) {
    pollfd pfd{tun, POLLIN, 0};
    timespec timeout{};
    if (!held.empty()) timeout = until(held.front().due);
    const int ready = ppoll(&pfd, 1, held.empty() ? nullptr : &timeout, &waitMask);
    if (ready < 0 && errno != EINTR) {
      std::perror("lab_delay_line: ppoll");
      return 1;
    }
    if (ready > 0 && (pfd.revents & POLLIN)) {
      for (;;) {
        const ssize_t n = read(tun, buffer.data(), buffer.size());
        if (n < 0) break;  // EAGAIN: everything waiting has been read
        if (!isIpv4(buffer.data(), n)) continue;
        if (held.size() >= QUEUE_LIMIT) {
          ++dropped;
          continue;
        }
        held.push_back({Clock::now() + delay, {buffer.begin(), buffer.begin() + n}});
      }
    }
    while (!held.empty() && held.front().due <= Clock::now()) {
      std::vector<uint8_t> &packet = held.front().packet;
      if (options.mode == Mode::Reinject) raiseTtl(packet);
      if (!sendOn(options, tun, raw, packet)) ++failed;
      held.pop_front();
    }
  }
  std::printf("stopped: %lu dropped, %lu not sent\n", dropped, failed);
  return 0;
}
