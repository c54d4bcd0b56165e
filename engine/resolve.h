// Target resolution and the local address and interface toward a target.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/session.h"

// First IPv4 address of the host (network order). On failure raises
// ERR_HOST_UNKNOWN with the text and returns 0.
uint32_t vkt_resolve(VKTSession *session, const std::string &host);

// Name of the local interface that routes to the target, or nothing. With
// `route_source`, also the source address the kernel chose for that route.
std::optional<std::string> vkt_route_interface(VKTSession *session, const std::string &target,
                                               uint32_t *route_source = nullptr);

// Local source address the kernel would pick toward `target` (network
// order), or nothing when there is no route. `socket_failed` tells whether
// the datagram socket for the question could not be made.
std::optional<uint32_t> vkt_route_source(uint32_t target, bool *socket_failed = nullptr);

// Sets source_address and target_address. The source is the route's own
// when one is given (an interface may bear several addresses, and the kernel
// picks among them per route), else the address of the named interface.
void vkt_set_addresses(VKTSession *session, const std::string &target, const std::string &interface,
                       uint32_t route_source = 0);

// Dotted form of a network-order address.
std::string vkt_dotted(uint32_t address);

// Host name of an address by reverse lookup, or nothing.
std::optional<std::string> vkt_reverse_name(uint32_t address);
