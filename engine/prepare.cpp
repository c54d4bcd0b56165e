#include "engine/prepare.h"

#include <arpa/inet.h>

#include <algorithm>

#include "engine/codes.h"
#include "engine/interfaces.h"
#include "engine/keys.h"
#include "engine/resolve.h"
#include "engine/setters.h"
#include "engine/sockets.h"

namespace {

bool is_dotted_ipv4(const std::string &text, uint32_t *address) {
  in_addr parsed{};
  if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) {
    return false;
  }
  *address = parsed.s_addr;
  return true;
}

bool choose_interface(VKTSession *s) {
  if (!s->use_given_interface) {
    auto name = vkt_route_interface(s, s->target_name);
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

}  // namespace

bool vkt_prepare_run(VKTSession *s) {
  s->status = 0;
  vkt_clamp_max_ttl(s);
  // The interval average divides by ahead_limit.
  s->ahead_limit = std::max(s->ahead_limit, 1);
  if (s->auto_ports) {
    vkt_autoconfigure_ports(s, s->dport);
    if (s->status < 0) return false;
  }
  if (!choose_interface(s)) {
    return false;
  }
  s->link_header_length = 0;
  if (s->verbosity > 0 && !vkt_raise_event(s, EVT_USING_DEVICE)) {
    return false;
  }
  vkt_set_addresses(s, s->target_name, s->device_name);
  if (s->status < 0 || s->target_address == 0) {
    return false;
  }
  if (s->isn == 0 && s->protocol != VKT_PROTO_UDP) {
    s->isn = int32_t(vkt_random32());
    if (s->verbosity > 3 && !vkt_raise_event(s, EVT_INITIAL_SEQUENCE)) {
      return false;
    }
  }
  if (!vkt_open_sockets(s)) {
    return false;
  }
  if (s->adaptive) {
    s->min_probes = std::max(s->min_probes, 2);
  }
  if (s->protocol == VKT_PROTO_UDP) {
    s->min_probes = std::min(s->min_probes, 2);
  }
  s->max_probes = std::max(s->max_probes, s->min_probes);
  return true;
}
