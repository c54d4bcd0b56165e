/*
 * Runs single-address whois lookups. Each public function sends one dotted IPv4 address through
 * ask, which refuses any other text and reports a missing reply, then hands the reply to the
 * matching parser. ARIN lookups may take a second query by the handle of the narrowest listed
 * network. They then follow a RIPE or APNIC name to that registry. quillnet_lookup and ris_lookup
 * fill the context; the rest return their result.
 */
#include <cstring>

#include "engine/whois.h"
#include "engine/whois_hosts.h"

namespace {

// Asks a server and reports a failure; nothing when the address is not a
// dotted IPv4 address (so outside text never reaches a server).
std::optional<std::string> ask(WhoisContext *c, const char *server, const std::string &address,
                               const char *prefix = "") {
  if (!parse_ipv4(address)) return std::nullopt;
  // prefix goes in front of the address, as with the "-1 -M " options in ris_lookup.
  auto reply = whois_query(server, prefix + address);
  if (!reply) whois_no_reply(c, server);
  return reply;
}

std::optional<std::string> regional_for(WhoisContext *c, const std::string &name,
                                        const std::string &address, bool organisation) {
  const char *server = nullptr;
  // A name containing RIPE or starting with APNIC picks that registry. For organisations only, a
  // name containing "Asia Pacific Net" also picks APNIC. Any other name gives nothing and sends no
  // query.
  if (name.find("RIPE") != std::string::npos) {
    server = RIPE_WHOIS_HOST;
  } else if (name.rfind("APNIC", 0) == 0 ||
             (organisation && name.find("Asia Pacific Net") != std::string::npos)) {
    server = APNIC_WHOIS_HOST;
  }
  if (!server) return std::nullopt;
  return organisation ? regional_orgname(c, address, server) : regional_netname(c, address, server);
}

// The ARIN network name of an address and the last reply it came from.
std::optional<std::pair<std::string, std::string>> arin_name(WhoisContext *c,
                                                             const std::string &address) {
  auto reply = ask(c, ARIN_WHOIS_HOST, address);
  if (!reply) return std::nullopt;
  auto found = arin_parse_netname_or_handle(*reply);
  // No name still returns the reply, so arin_orgname can read an orgname line from it.
  if (!found) return std::pair{std::string(), *reply};
  if (!found->second) return std::pair{found->first, *reply};
  // A list of networks: ask for the narrowest one by its handle.
  auto detail = whois_query(ARIN_WHOIS_HOST, "!" + found->first);
  // This query does not go through ask's parse_ipv4 screen; the handle was screened by
  // whois_handle_is_safe instead.
  if (!detail) {
    whois_no_reply(c, ARIN_WHOIS_HOST);
    return std::nullopt;
  }
  auto name = arin_parse_netname_or_handle(*detail);
  // When the detail reply is again a list or has no netname, the name is empty.
  return std::pair{name && !name->second ? name->first : std::string(), *detail};
}

}  // namespace

WhoisContext *whois_context_new() {
  return new WhoisContext();
}

void whois_context_reset(WhoisContext *context) {
  *context = WhoisContext();
}

int quillnet_lookup(WhoisContext *c, const std::string &address) {
  // An empty server field falls back to QUILLNET_WHOIS_HOST.
  const char *server = c->server.empty() ? QUILLNET_WHOIS_HOST : c->server.c_str();
  const std::string host = server;  // the server field is the context's own
  const auto reply = ask(c, host.c_str(), address);
  // -1 covers a refused address as well as no reply. 0 is returned even when no line matched.
  if (!reply) return -1;
  quillnet_parse(c, *reply);
  return 0;
}

int ris_lookup(WhoisContext *c, const std::string &address) {
  const auto reply = ask(c, RIS_WHOIS_HOST, address, "-1 -M ");
  if (!reply) return -1;
  ris_parse(c, *reply);
  return 0;
}

uint32_t radb_asn(WhoisContext *c, const std::string &address) {
  const auto reply = ask(c, RADB_WHOIS_HOST, address);
  // 0 when the address is refused, nothing answers, or no AS number is found.
  return reply ? radb_parse(*reply) : 0;
}

std::optional<std::string> regional_netname(WhoisContext *c, const std::string &address,
                                            const char *server) {
  const auto reply = ask(c, server, address);
  return reply ? regional_parse_netname(*reply) : std::nullopt;
}

std::optional<std::string> regional_orgname(WhoisContext *c, const std::string &address,
                                            const char *server) {
  const auto reply = ask(c, server, address);
  return reply ? regional_parse_orgname(*reply) : std::nullopt;
}

std::optional<std::string> arin_netname(WhoisContext *c, const std::string &address) {
  const auto arin = arin_name(c, address);
  if (!arin || arin->first.empty()) return std::nullopt;
  if (auto regional = regional_for(c, arin->first, address, false)) {
    // The registry's netname is appended, as "ARINNAME/REGIONALNAME".
    return arin->first + "/" + *regional;
  }
  return arin->first;
}

std::optional<std::string> arin_orgname(WhoisContext *c, const std::string &address) {
  const auto arin = arin_name(c, address);
  if (!arin) return std::nullopt;
  std::string name = arin->first;
  // An orgname line in the last ARIN reply replaces the network name.
  if (auto org = arin_parse_orgname(arin->second)) name = *org;
  if (name.empty()) return std::nullopt;
  // For organisations, a regional result replaces the ARIN name instead of being appended.
  if (auto regional = regional_for(c, name, address, true)) return regional;
  return name;
}
