/*
 * Resolves names to IPv4 addresses and works out the local side of the route to a target.
 * vkt_route_interface resolves the target, asks vkt_route_source which source address the kernel
 * picks, and maps it to an interface name. vkt_set_addresses fills the session's source and
 * target. Its event runs between the two steps, so a stop leaves target_address unset. Dotted and
 * reverse-name forms serve the printers.
 */
#include "engine/resolve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/codes.h"
#include "engine/interfaces.h"

uint32_t vkt_resolve(VKTSession *session, const std::string &host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo *result = nullptr;
  uint32_t address = 0;
  // An empty name is not looked up, and only the first result is used, in network order.
  if (!host.empty() && getaddrinfo(host.c_str(), nullptr, &hints, &result) == 0 && result) {
    address = reinterpret_cast<const sockaddr_in *>(result->ai_addr)->sin_addr.s_addr;
  }
  if (result) {
    freeaddrinfo(result);
  }
  if (address == 0) {
    vkt_raise_error(session, ERR_HOST_UNKNOWN, const_cast<char *>(host.c_str()));
  }
  return address;
}

std::optional<uint32_t> vkt_route_source(uint32_t target, bool *socket_failed) {
  // Connecting a datagram socket sends nothing; it only makes the kernel
  // choose the route and the source address. One socket per call keeps
  // concurrent engine threads apart.
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // The flag is written on every call, so the caller can tell a socket failure from a missing
  // route.
  if (socket_failed) {
    *socket_failed = fd < 0;
  }
  if (fd < 0) {
    return std::nullopt;
  }
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(9);
  remote.sin_addr.s_addr = target;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  std::optional<uint32_t> source;
  // A failed connect or getsockname gives nothing while socket_failed stays false.
  if (connect(fd, reinterpret_cast<sockaddr *>(&remote), sizeof remote) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) == 0) {
    source = local.sin_addr.s_addr;
  }
  close(fd);
  return source;
}

std::optional<std::string> vkt_route_interface(VKTSession *session, const std::string &target,
                                               uint32_t *route_source) {
  const uint32_t address = vkt_resolve(session, target);
  // A negative status means the error handler stopped the session during resolution.
  if (session->status < 0 || address == 0) {
    return std::nullopt;
  }
  bool socket_failed = false;
  const std::optional<uint32_t> source = vkt_route_source(address, &socket_failed);
  if (socket_failed) {
    // A warning only; the caller then reports that no interface was found.
    vkt_raise_error(session, ERR_SOCKET_FAILED);
  }
  if (!source) {
    return std::nullopt;
  }
  if (route_source) *route_source = *source;
  return interface_name(*source);
}

void vkt_set_addresses(VKTSession *session, const std::string &target, const std::string &interface,
                       uint32_t route_source) {
  // route_source 0 means no route address was given.
  session->source_address = route_source ? route_source : interface_address(interface);
  if (session->verbosity > 0 && !vkt_raise_event(session, EVT_SOURCE_ADDRESS)) {
    return;
  }
  session->target_address = vkt_resolve(session, target);
}

std::string vkt_dotted(uint32_t address) {
  // The zeroed buffer makes a failed conversion yield an empty string.
  char text[INET_ADDRSTRLEN] = {};
  in_addr in{};
  in.s_addr = address;
  inet_ntop(AF_INET, &in, text, sizeof text);
  return text;
}

std::optional<std::string> vkt_reverse_name(uint32_t address) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = address;
  char host[NI_MAXHOST] = {};
  // NI_NAMEREQD makes the lookup fail instead of returning the numeric form, so an address without
  // a name gives nothing.
  if (getnameinfo(reinterpret_cast<const sockaddr *>(&in), sizeof in, host, sizeof host, nullptr, 0,
                  NI_NAMEREQD) != 0) {
    return std::nullopt;
  }
  return std::string(host);
}
