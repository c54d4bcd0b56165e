// lab_responder: answers probes in a lab namespace with packets of its own
// making, honest or hostile. It reads IPv4 datagrams arriving on one
// interface (a packet socket, so it sees them whatever the kernel does with
// them) and sends each reply as a frame back to the neighbour the probe came
// from. Where it stands in for a host, the lab drops that host's own
// traffic with nftables so the kernel does not answer as well.
//
//   lab_responder --interface IF --match ADDRESS [--from ADDRESS]
//                 [--answer host|time-exceeded|port-unreachable|echo|rst|synack|none]
//                 [--hostile truncated-quote|quote-ihl15|quote-too-long|
//                            outer-ihl-low|quoted-protocol]
//                 [--duplicate] [--delay MS] [--reused-ttl]
//
// Prints "ready" once it listens, then one line per probe it answers.
#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "responder_packets.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string interface;
  uint32_t match = 0;
  labwire::Settings settings;
  bool duplicate = false;
  int delayMs = 0;
};

struct Pending {
  Clock::time_point due;
  std::vector<uint8_t> datagram;
  sockaddr_ll to{};
};

[[noreturn]] void usage(const char *problem) {
  std::fprintf(stderr, "lab_responder: %s\n", problem);
  std::fprintf(stderr,
               "usage: lab_responder --interface IF --match ADDRESS [--from ADDRESS] "
               "[--answer KIND] [--hostile KIND] [--duplicate] [--delay MS] [--reused-ttl]\n");
  std::exit(2);
}

Options parseOptions(int argc, char **argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage(("missing value after " + arg).c_str());
      return argv[++i];
    };
    if (arg == "--interface") {
      o.interface = value();
    } else if (arg == "--match" || arg == "--from") {
      const auto address = labwire::parseDotted(value());
      if (!address) usage(("bad address after " + arg).c_str());
      (arg == "--match" ? o.match : o.settings.from) = *address;
    } else if (arg == "--answer") {
      const auto answer = labwire::answerFromName(value());
      if (!answer) usage("unknown --answer");
      o.settings.answer = *answer;
    } else if (arg == "--hostile") {
      const auto hostile = labwire::hostileFromName(value());
      if (!hostile) usage("unknown --hostile");
      o.settings.hostile = *hostile;
    } else if (arg == "--duplicate") {
      o.duplicate = true;
    } else if (arg == "--delay") {
      o.delayMs = std::atoi(value().c_str());
      if (o.delayMs < 0) usage("bad --delay");
    } else if (arg == "--reused-ttl") {
      o.settings.reusedTtl = true;
    } else {
      usage(("unknown option " + arg).c_str());
    }
  }
  if (o.interface.empty() || o.match == 0) usage("--interface and --match are needed");
  return o;
}

}  // namespace

int main(int argc, char **argv) {
  const Options options = parseOptions(argc, argv);
  const int index = int(if_nametoindex(options.interface.c_str()));
  if (index == 0) {
    std::perror("lab_responder: interface");
    return 1;
  }
  const int fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
  if (fd < 0) {
    std::perror("lab_responder: packet socket");
    return 1;
  }
  sockaddr_ll bound{};
  bound.sll_family = AF_PACKET;
  bound.sll_protocol = htons(ETH_P_IP);
  bound.sll_ifindex = index;
  if (bind(fd, reinterpret_cast<sockaddr *>(&bound), sizeof bound) != 0) {
    std::perror("lab_responder: bind");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  std::deque<Pending> pending;  // in order of due time: every reply waits the same delay
  labwire::Settings settings = options.settings;
  std::vector<uint8_t> buffer(65536);
  for (;;) {
    int waitMs = -1;
    if (!pending.empty()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(pending.front().due - Clock::now());
      waitMs = int(std::max<int64_t>(0, left.count()));
    }
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, waitMs) > 0 && (pfd.revents & POLLIN)) {
      sockaddr_ll from{};
      socklen_t length = sizeof from;
      const ssize_t n = recvfrom(fd, buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr *>(&from), &length);
      if (n > 0 && from.sll_pkttype != PACKET_OUTGOING && from.sll_halen == ETH_ALEN) {
        const auto probe = labwire::parseProbe(std::span(buffer.data(), size_t(n)));
        if (probe && probe->destination == options.match) {
          settings.id = uint16_t(settings.id + 1);
          const std::vector<uint8_t> reply = labwire::buildReply(*probe, settings);
          if (!reply.empty()) {
            Pending p;
            p.due = Clock::now() + std::chrono::milliseconds(options.delayMs);
            p.datagram = reply;
            p.to.sll_family = AF_PACKET;
            p.to.sll_protocol = htons(ETH_P_IP);
            p.to.sll_ifindex = index;
            p.to.sll_halen = ETH_ALEN;
            std::memcpy(p.to.sll_addr, from.sll_addr, ETH_ALEN);
            pending.push_back(p);
            if (options.duplicate) pending.push_back(p);
            std::printf("probe proto %d from %s ttl %d: %zu-byte reply ttl %d\n", probe->protocol,
                        labwire::dotted(probe->source).c_str(), probe->ttl, reply.size(), reply[8]);
            std::fflush(stdout);
          }
        }
      }
    }
    while (!pending.empty() && pending.front().due <= Clock::now()) {
      const Pending &p = pending.front();
      if (sendto(fd, p.datagram.data(), p.datagram.size(), 0,
                 reinterpret_cast<const sockaddr *>(&p.to), sizeof p.to) < 0) {
        std::perror("lab_responder: sendto");
      }
      pending.pop_front();
    }
  }
}
