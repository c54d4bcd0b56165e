/*
 * Readies a session for its first probe. vkt_prepare_run resets the status and clamps the hop and
 * look-ahead limits, then picks the device and source address. It sets the target address, draws a
 * random initial sequence number (not for UDP) and a random IP ID base, and opens the sockets.
 * Last, it settles the probe counts and checks that every destination port the run will use is
 * valid. Many steps report failure only by raising an error, so the code reads s->status < 0 after
 * them and stops with false.
 */
#include "engine/prepare.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>

#include "engine/codes.h"
#include "engine/interfaces.h"
#include "engine/keys.h"
#include "engine/resolve.h"
#include "engine/setters.h"
#include "engine/sockets.h"

namespace {

// Fills *address with s_addr as inet_pton leaves it, in network byte order, and leaves *address
// untouched when the text is not dotted IPv4.
bool is_dotted_ipv4(const std::string &text, uint32_t *address) {
  in_addr parsed{};
  if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) {
    return false;
  }
  *address = parsed.s_addr;
  return true;
}

// Without a given interface, the routing lookup names the device and fills *route_source; a
// negative status afterwards means that lookup has already raised its error. A given interface
// that parses as IPv4 must match a local interface's address; any other text is used as the device
// name unchanged.
bool choose_interface(VKTSession *s, uint32_t *route_source) {
  if (!s->use_given_interface) {
    auto name = vkt_route_interface(s, s->target_name, route_source);
    if (s->status < 0) {
      return false;
    }
    if (!name) {
      vkt_raise_error(s, ERR_NO_ROUTE_INTERFACE);
      return false;
    }
    s->device_name = *name;
    return true;
  }
  uint32_t address = 0;
  if (is_dotted_ipv4(s->given_interface, &address)) {
    auto name = interface_name(address);
    if (!name) {
      vkt_raise_error(s, ERR_NO_LOCAL_ADDRESS_MATCH);
      return false;
    }
    s->device_name = *name;
  } else {
    s->device_name = s->given_interface;
  }
  return true;
}

// The destination ports a run will use must all lie within 1..65535.
bool ports_fit(VKTSession *s) {
  // int64_t keeps the sums from overflowing. UDP with dport 33434 and max_ttl 30 spans 33435 to
  // 33464. TCP_PORTS with dport 80, max_probes 3 and max_ttl 30 ends at 170. ICMP uses no port,
  // and every other protocol checks dport alone.
  int64_t first = s->dport, last = s->dport;
  if (s->protocol == VKT_PROTO_UDP) {
    first = int64_t(s->dport) + 1;  // TTL 1
    last = int64_t(s->dport) + s->max_ttl;
  } else if (s->protocol == VKT_PROTO_TCP_PORTS) {
    last = int64_t(s->dport) + int64_t(s->max_probes) * s->max_ttl;
  } else if (s->protocol == VKT_PROTO_ICMP) {
    return true;
  }
  if (first >= 1 && last <= 65535) return true;
  char text[160];
  if (first == last) {
    std::snprintf(text, sizeof text, "Destination port %lld is out of range (1 to 65535).",
                  static_cast<long long>(first));
  } else {
    std::snprintf(text, sizeof text,
                  "Destination ports %lld to %lld do not fit in the port range (1 to 65535); "
                  "choose a lower port or fewer hops.",
                  static_cast<long long>(first), static_cast<long long>(last));
  }
  vkt_raise_error(s, ERR_MESSAGE, text);
  if (s->status >= 0) s->status = -11;  // whatever the handler, the run does not start
  return false;
}

}  // namespace

bool vkt_prepare_run(VKTSession *s) {
  // A negative status left by an earlier run would otherwise make the status checks below fail at
  // once.
  s->status = 0;
  vkt_clamp_max_ttl(s);
  // The interval average divides by ahead_limit.
  s->ahead_limit = std::max(s->ahead_limit, 1);
  if (s->auto_ports) {
    vkt_autoconfigure_ports(s, s->dport);
    if (s->status < 0) return false;
  }
  uint32_t route_source = 0;  // the kernel's choice at this moment, when it chose
  if (!choose_interface(s, &route_source)) {
    return false;
  }
  s->link_header_length = 0;
  if (s->verbosity > 0 && !vkt_raise_event(s, EVT_USING_DEVICE)) {
    return false;
  }
  vkt_set_addresses(s, s->target_name, s->device_name, route_source);
  if (s->status < 0 || s->target_address == 0) {
    return false;
  }
  // An ISN of 0 means none was set, so one is drawn. UDP probes carry no sequence number and keep
  // the 0.
  if (s->isn == 0 && s->protocol != VKT_PROTO_UDP) {
    s->isn = int32_t(vkt_random32());
    if (s->verbosity > 3 && !vkt_raise_event(s, EVT_INITIAL_SEQUENCE)) {
      return false;
    }
  }
  s->ip_id_base = uint16_t(vkt_random32());
  if (!vkt_open_sockets(s)) {
    return false;
  }
  // The adaptive mode needs at least 2 probes per hop, and UDP takes at most 2. With both set,
  // UDP's limit wins because it is applied second.
  if (s->adaptive) {
    s->min_probes = std::max(s->min_probes, 2);
  }
  if (s->protocol == VKT_PROTO_UDP) {
    s->min_probes = std::min(s->min_probes, 2);
  }
  // max_probes is raised to min_probes before ports_fit runs, so the TCP_PORTS range is checked
  // with the final count. For example, min 1 and max 1 with adaptive mode becomes 2 and 2.
  s->max_probes = std::max(s->max_probes, s->min_probes);
  return ports_fit(s);
}
