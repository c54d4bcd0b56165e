// Local interface discovery: short, stable interface names (eth0, eth0:0,
// ppp1, tok0, slp0, lo) and the conversion between a name and an address.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class LinkType { Ethernet, TokenRing, Ppp, Slip, Loopback, Other };

// One local IPv4 address as the system lists it.
struct InterfaceRow {
  std::string interface;  // the system's interface (addresses of one interface share it)
  uint32_t address = 0;   // network order
  LinkType type = LinkType::Other;
};

struct NamedAddress {
  std::string name;  // empty: the address has no name
  uint32_t address = 0;
};

constexpr uint32_t VKT_ADDRESS_NONE = 0xFFFFFFFF;

// Names every row: rows are sorted by address (ascending); each prefix
// counts its interfaces from 0 in that order; a second and further address
// of one interface gets the interface's name, a colon and an alias number
// from 0. Loopback is "lo"; other link types keep the system's name.
std::vector<NamedAddress> vkt_name_interfaces(std::vector<InterfaceRow> rows);

// The address of the interface bearing `name`, or VKT_ADDRESS_NONE.
uint32_t interface_address(const std::string &name);

// The name of the interface bearing `address`, or nothing. The system is
// asked every time, so interfaces added or removed are seen at once.
std::optional<std::string> interface_name(uint32_t address);

// Where the local addresses come from. The default reads getifaddrs; tests
// install their own rows. Passing an empty function restores the default.
using InterfaceSource = std::function<std::vector<InterfaceRow>()>;
void vkt_set_interface_source(InterfaceSource source);

// The system's local IPv4 addresses with their link types.
std::vector<InterfaceRow> vkt_system_interfaces();
