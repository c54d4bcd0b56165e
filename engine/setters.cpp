/*
 * Setters that check a request against flags that earlier calls left in the session, warn through
 * vkt_raise_error when they refuse or clamp, and store the values they accept. FIN-only and
 * adaptive exclude each other, and whichever is set first wins. Switching to UDP clears both and
 * rebases the destination port, since UDP probes go to dport plus TTL. Ports come from service
 * names or leading digits, or are guessed from words in the target's name.
 */
#include "engine/setters.h"

#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>

#include "engine/codes.h"

namespace {

bool contains(const std::string &text, const char *piece) {
  return text.find(piece) != std::string::npos;
}

bool starts_with(const std::string &text, const char *prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Stops at the first non-digit and saturates at INT32_MAX instead of overflowing: "8080x" gives
// 8080, "abc" gives 0, and twelve nines give 2147483647.
int32_t leading_number(const std::string &text) {
  int64_t value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) {
      break;
    }
    value = std::min<int64_t>(value * 10 + (c - '0'), INT32_MAX);
  }
  return int32_t(value);
}

}  // namespace

void vkt_clamp_max_ttl(VKTSession *session) {
  session->max_ttl = std::clamp(session->max_ttl, 1, VKT_MAX_TTL);
}

int32_t vkt_service_port(const VKTSession *session, const std::string &text) {
  // Only UDP looks names up as "udp"; every other mode, the ICMP ones included, uses "tcp".
  const char *protocol = session->protocol == VKT_PROTO_UDP ? "udp" : "tcp";
  servent entry{};
  servent *found = nullptr;
  char buffer[1024];
  // The reentrant lookup writes into the local buffer; s_port comes back in network order, hence
  // the ntohs.
  if (!text.empty() &&
      getservbyname_r(text.c_str(), protocol, &entry, buffer, sizeof buffer, &found) == 0 &&
      found) {
    return ntohs(uint16_t(found->s_port));
  }
  return leading_number(text);
}

int vkt_set_fin_only(VKTSession *session) {
  // An adaptive session keeps adaptive mode, and FIN is refused with a warning.
  if (session->adaptive) {
    vkt_raise_error(session, WRN_ADAPTIVE_KEPT_OVER_FIN);
    return 0;
  }
  session->tcp_flags = TCP_FIN;
  session->fin_only = 1;
  session->dport = 25000;
  session->auto_ports = 0;
  return 1;
}

int vkt_set_adaptive(VKTSession *session) {
  if (session->protocol == VKT_PROTO_UDP) {
    vkt_raise_error(session, WRN_UDP_DROPS_ADAPTIVE);
    return 0;
  }
  if (session->fin_only) {
    vkt_raise_error(session, WRN_FIN_KEPT_OVER_ADAPTIVE);
    return 0;
  }
  session->adaptive = 1;
  return 1;
}

int vkt_set_dport(VKTSession *session, const std::string &text) {
  const int32_t port = vkt_service_port(session, text);
  // A port that does not exist is refused; the session keeps its port.
  if (port < 1 || port > 65535) return 0;
  // Counted only when a port is accepted; vkt_set_udp installs the UDP default port only while
  // this is zero.
  session->dport_set_count += 1;
  if (session->protocol == VKT_PROTO_UDP) {
    // UDP probes go to dport + TTL, so the base is one below the first port.
    const int32_t max_ttl = std::clamp(session->max_ttl, 1, VKT_MAX_TTL);
    // With max_ttl 30, port 33434 gives dport 33433, so the TTL 1 probe goes to 33434. Port 65520
    // is above 65505, so dport becomes 65504 and the TTL 30 probe goes to 65534.
    if (port > 65535 - max_ttl) {
      session->dport = 65534 - max_ttl;
      // The handler receives the text as given; the const_cast only fits it to the void pointer
      // parameter.
      vkt_raise_error(session, WRN_UDP_START_PORT_HIGH, const_cast<char *>(text.c_str()));
    } else {
      session->dport = port - 1;
    }
  } else {
    session->dport = port;
  }
  session->auto_ports = 0;
  return 1;
}

int vkt_set_packet_length(VKTSession *session, int32_t length) {
  // Always accepts: lengths outside 60..16384 take the nearer bound (20 becomes 60), and the
  // handler is shown the requested value.
  int32_t requested = length;
  if (length > VKT_MAX_PACKET_LENGTH) {
    vkt_raise_error(session, WRN_LENGTH_TOO_HIGH, &requested);
    session->packet_length = VKT_MAX_PACKET_LENGTH;
  } else if (length < VKT_MIN_PACKET_LENGTH) {
    vkt_raise_error(session, WRN_LENGTH_TOO_LOW, &requested);
    session->packet_length = VKT_MIN_PACKET_LENGTH;
  } else {
    session->packet_length = length;
  }
  return 1;
}

int vkt_disable_name_resolution(VKTSession *session) {
  // While hostnames_only is set, resolution stays on; the warning is raised, but the call still
  // returns 1.
  if (session->hostnames_only) {
    vkt_raise_error(session, WRN_RESOLVE_KEPT);
    return 1;
  }
  session->resolve_names = 0;
  return 1;
}

int vkt_set_sport(VKTSession *session, int32_t port) {
  if (session->random_sport) {
    vkt_raise_error(session, WRN_SPORT_ALREADY_RANDOM);
    return 0;
  }
  session->sport = port;
  return 1;
}

int vkt_use_utc_timestamps(VKTSession *session) {
  session->local_time = 0;
  session->timestamps = 1;
  return 1;
}

int vkt_set_udp(VKTSession *session) {
  // The old protocol is saved first, because only a port set while in TCP mode still needs
  // rebasing.
  const int32_t old_protocol = session->protocol;
  session->protocol = VKT_PROTO_UDP;
  if (session->adaptive) {
    vkt_raise_error(session, WRN_UDP_DROPS_ADAPTIVE);
    session->adaptive = 0;
  }
  if (session->fin_only) {
    vkt_raise_error(session, WRN_UDP_DROPS_FIN);
    session->fin_only = 0;
  }
  if (session->dport_set_count == 0) {
    session->dport = 33433;  // the first probe (TTL 1) goes to 33434
  } else if (old_protocol == VKT_PROTO_TCP) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", session->dport);
    vkt_set_dport(session, text);
  }
  session->auto_ports = 0;
  return 1;
}

void vkt_autoconfigure_ports(VKTSession *session, int32_t dport_before) {
  std::string &text = session->target_name;
  // Names under six characters are left alone; longer names stay lower-cased in the session
  // afterwards.
  if (text.size() < 6) {
    return;
  }
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });

  for (const char *word : {"mail", "smtp", "mx", "relay", "inbound"}) {
    if (contains(text, word)) {
      session->dport = 25;
      session->sport = 25;
      break;
    }
  }

  struct Rule {
    const char *prefix;
    int32_t dport;
    int32_t sport;
  };
  static const Rule rules[] = {
      {"ftp", 21, 19021},  {"whois", 43, 19043}, {"imap", 143, 19143},
      {"pop", 110, 19110}, {"dns", 53, 53},      {"ns", 53, 53},
      {"udns", 53, 53},    {"ntp", 123, 123},    {"clock", 123, 123},
  };
  // The prefix rules run after the mail words and override them, so "ftpmail" ends with 21 and
  // 19021; the first prefix that matches wins.
  for (const Rule &rule : rules) {
    if (starts_with(text, rule.prefix)) {
      session->dport = rule.dport;
      session->sport = rule.sport;
      break;
    }
  }

  // Only a changed destination port raises the event; a change of sport alone stays silent.
  if (session->verbosity != 0 && session->dport != dport_before) {
    vkt_raise_event(session, EVT_PORTS_AUTOCONFIGURED);
  }
}
