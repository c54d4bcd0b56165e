/*
 * Gives local IPv4 addresses short names and converts between names and addresses. Rows come from
 * getifaddrs or from a source installed under a mutex. They are sorted by address, each link-type
 * prefix numbers its interfaces from 0, and further addresses of one interface get alias suffixes.
 * Lookups rebuild the whole list on every call.
 */
#include "engine/interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <netpacket/packet.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace {

std::mutex state_lock;  // guards the source
// Empty means rows come from vkt_system_interfaces.
InterfaceSource custom_source;

// Link types without a prefix return null, and their rows keep the system's interface name.
const char *prefix_of(LinkType type) {
  switch (type) {
    case LinkType::Ethernet: return "eth";
    case LinkType::TokenRing: return "tok";
    case LinkType::Ppp: return "ppp";
    case LinkType::Slip: return "slp";
    default: return nullptr;
  }
}

// Wireless hardware types are named like Ethernet.
LinkType link_type_of(unsigned short hardware_type) {
  switch (hardware_type) {
    case ARPHRD_ETHER:
    case ARPHRD_IEEE80211:
    case ARPHRD_IEEE80211_PRISM:
    case ARPHRD_IEEE80211_RADIOTAP: return LinkType::Ethernet;
    case ARPHRD_IEEE802:
    case ARPHRD_IEEE802_TR: return LinkType::TokenRing;
    case ARPHRD_PPP: return LinkType::Ppp;
    case ARPHRD_SLIP:
    case ARPHRD_CSLIP:
    case ARPHRD_SLIP6:
    case ARPHRD_CSLIP6: return LinkType::Slip;
    case ARPHRD_LOOPBACK: return LinkType::Loopback;
    default: return LinkType::Other;
  }
}

// Secondary addresses may carry a label such as "eth0:1"; the interface
// is the part before the colon.
std::string base_interface(const char *label) {
  // A null label yields an empty interface name.
  std::string name(label ? label : "");
  const auto colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(0, colon);
}

std::vector<NamedAddress> current_names() {
  InterfaceSource source;
  {
    std::lock_guard lock(state_lock);
    // Copied under the lock so the source runs without it held. A source installed meanwhile
    // affects only later calls.
    source = custom_source;
  }
  return vkt_name_interfaces(source ? source() : vkt_system_interfaces());
}

}  // namespace

std::vector<NamedAddress> vkt_name_interfaces(std::vector<InterfaceRow> rows) {
  // ntohl gives numeric address order. Stability keeps the system's order among equal addresses.
  std::stable_sort(rows.begin(), rows.end(), [](const InterfaceRow &a, const InterfaceRow &b) {
    return ntohl(a.address) < ntohl(b.address);
  });

  struct Assigned {
    unsigned number = 0;
    unsigned addresses = 0;
  };
  std::map<std::string, Assigned> interfaces;
  std::map<std::string, unsigned> next_number;  // per prefix

  std::vector<NamedAddress> named;
  named.reserve(rows.size());
  for (const InterfaceRow &row : rows) {
    NamedAddress entry{{}, row.address};
    if (row.type == LinkType::Loopback) {
      entry.name = "lo";
    } else {
      // Link types without a short prefix of their own (tun devices of VPN
      // clients, tunnels, bridges) keep the system's interface name.
      const char *prefix = prefix_of(row.type);
      auto found = interfaces.find(row.interface);
      std::string base;
      if (found == interfaces.end()) {
        const unsigned number = prefix ? next_number[prefix]++ : 0;
        interfaces[row.interface] = Assigned{number, 1};
        entry.name = prefix ? prefix + std::to_string(number) : row.interface;
      } else {
        Assigned &assigned = found->second;
        assigned.addresses += 1;
        base = prefix ? prefix + std::to_string(assigned.number) : row.interface;
        // The second address of an interface has addresses == 2, so its alias is 0.
        entry.name = base + ":" + std::to_string(assigned.addresses - 2);
      }
    }
    named.push_back(std::move(entry));
  }
  return named;
}

std::vector<InterfaceRow> vkt_system_interfaces() {
  std::vector<InterfaceRow> rows;
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) != 0) {
    return rows;
  }
  std::map<std::string, LinkType> types;
  for (ifaddrs *item = list; item; item = item->ifa_next) {
    // The first pass learns each interface's link type from its packet-family entry, keyed by the
    // name before any colon.
    if (item->ifa_addr && item->ifa_addr->sa_family == AF_PACKET) {
      const auto *link = reinterpret_cast<const sockaddr_ll *>(item->ifa_addr);
      types[base_interface(item->ifa_name)] = link_type_of(link->sll_hatype);
    }
  }
  for (ifaddrs *item = list; item; item = item->ifa_next) {
    if (!item->ifa_addr || item->ifa_addr->sa_family != AF_INET) {
      continue;
    }
    InterfaceRow row;
    row.interface = base_interface(item->ifa_name);
    row.address = reinterpret_cast<const sockaddr_in *>(item->ifa_addr)->sin_addr.s_addr;
    const auto type = types.find(row.interface);
    if (type != types.end()) {
      row.type = type->second;
    } else if (item->ifa_flags & IFF_LOOPBACK) {
      row.type = LinkType::Loopback;
    }
    rows.push_back(std::move(row));
  }
  freeifaddrs(list);
  return rows;
}

void vkt_set_interface_source(InterfaceSource source) {
  std::lock_guard lock(state_lock);
  custom_source = std::move(source);
}

uint32_t interface_address(const std::string &name) {
  if (name.empty()) {
    // An empty name is never looked up.
    return VKT_ADDRESS_NONE;
  }
  for (const NamedAddress &entry : current_names()) {
    if (entry.name == name) {
      return entry.address;
    }
  }
  return VKT_ADDRESS_NONE;
}

std::optional<std::string> interface_name(uint32_t address) {
  // Asked afresh every time: interfaces come and go (a VPN connecting, a
  // cable plugged in) while the program runs.
  for (const NamedAddress &entry : current_names()) {
    // The first match in address order wins.
    if (entry.address == address && !entry.name.empty()) return entry.name;
  }
  return std::nullopt;
}
