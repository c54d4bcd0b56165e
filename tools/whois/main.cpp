// corvane-whois: runs one of the engine's whois lookups for the addresses
// given and prints what it found, one line per result: the address, then
// tab-separated key=value fields. A lookup that fails prints "no reply" (or
// "not found") in place of the fields, and the program then exits with 1.
#include <arpa/inet.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/whois.h"
#include "engine/whois_bulk.h"

namespace {

void usage(FILE *stream) {
  std::fputs(
      "Usage: corvane-whois SERVICE [--read-timeout MS] [--deadline MS] [--max-reply BYTES]\n"
      "                     [--app ID] [--server HOST] [-v]... ADDRESS...\n"
      "  SERVICE: quillnet, ris, radb, arin-net, arin-org (one exchange per address)\n"
      "           ris-bulk, cymru-bulk, quillnet-bulk, quillnet-geo (one exchange for all,\n"
      "           at most 1024 dotted IPv4 addresses)\n"
      "  --read-timeout  silence in milliseconds that ends a reply\n"
      "  --deadline      milliseconds one exchange may take in all\n"
      "  --max-reply     longest reply accepted, in bytes\n"
      "  --app           application id of the Quillnet bulk query (default corvane-whois)\n"
      "  --server        host asked by the single Quillnet lookup instead of the Quillnet host\n"
      "  -v              report failures on stderr; three times: bulk parser details too\n"
      "Exit status: 0 every lookup found something, 1 one failed, 2 bad arguments.\n",
      stream);
}

// Null text (an option given as the last argument), empty text, trailing characters, overflow or a
// value outside [low, high] give false. A false return makes main fall through to its
// unknown-option branch, so "--deadline abc" ends with the usage text and status 2.
bool parse_number(const char *text, long long low, long long high, long long *out) {
  if (!text) return false;
  char *end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (errno || end == text || *end || value < low || value > high) return false;
  *out = value;
  return true;
}

// One result line: the address, then the fields.
void print_line(const std::string &address, const std::vector<std::string> &fields) {
  std::string line = address;
  for (const std::string &f : fields) line += "\t" + f;
  std::puts(line.c_str());
}

// The engine's fields are fixed char arrays that need not end with a NUL; strnlen stops at N, so a
// full array yields all N characters and nothing past it is read.
template <size_t N>
std::string text_of(const std::array<char, N> &field) {
  return std::string(field.data(), strnlen(field.data(), N));
}

// %.10g prints at most ten significant digits and drops trailing zeros, so 51.5 comes out as
// "51.5".
std::string decimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// Looks up each address in turn from a reset context; a failure sets the exit status to 1 but the
// remaining addresses are still looked up.
int single(const std::string &service, WhoisContext *c, const std::vector<std::string> &addresses) {
  int status = 0;
  // Copied before the loop because whois_context_reset wipes both, and each reset is followed by
  // putting them back.
  const int32_t verbose = c->verbose;
  const std::string server = c->server;
  for (const std::string &address : addresses) {
    whois_context_reset(c);  // clears verbose and server too
    c->verbose = verbose;
    c->server = server;
    if (service == "quillnet" || service == "ris") {
      const int rc = service == "quillnet" ? quillnet_lookup(c, address) : ris_lookup(c, address);
      if (rc != 0) {
        print_line(address, {"no reply"});
        status = 1;
        continue;
      }
      // quillnet adds as-path and cache-time; ris prints only origin-as, prefix, org-name and
      // net-name.
      std::vector<std::string> fields{"origin-as=" + c->origin_as, "prefix=" + c->prefix};
      if (service == "quillnet") fields.push_back("as-path=" + c->as_path);
      fields.push_back("org-name=" + c->org_name);
      fields.push_back("net-name=" + c->net_name);
      if (service == "quillnet") fields.push_back("cache-time=" + std::to_string(c->cache_time));
      print_line(address, fields);
    } else if (service == "radb") {
      // An ASN of 0 is the not-found result.
      const uint32_t asn = radb_asn(c, address);
      print_line(address, {asn ? "asn=" + std::to_string(asn) : "not found"});
      if (!asn) status = 1;
    } else {
      const bool net = service == "arin-net";
      const auto name = net ? arin_netname(c, address) : arin_orgname(c, address);
      print_line(address, {name ? (net ? "netname=" : "orgname=") + *name : "not found"});
      if (!name) status = 1;
    }
  }
  return status;
}

int bulk(const std::string &service, WhoisContext *c, const std::vector<std::string> &addresses,
         const std::string &app) {
  // The limit is checked before any address is stored, so count never exceeds BULK_MAX in the loop
  // below.
  if (addresses.size() > size_t(BULK_MAX)) {
    std::fprintf(stderr, "corvane-whois: at most %d addresses in one bulk lookup\n", BULK_MAX);
    return 2;
  }
  // BulkGeoLookup is about 300 KB: not for the stack.
  auto geo = std::make_unique<BulkGeoLookup>();
  // One BulkGeoLookup serves every bulk service: b views its BulkLookup part, and only
  // quillnet-geo reads the geo fields.
  BulkLookup *b = geo.get();
  for (const std::string &address : addresses) {
    in_addr a{};
    // A bad address ends the whole command with status 2 before any exchange; IPv6 text is refused
    // as well, since only AF_INET is tried.
    if (inet_pton(AF_INET, address.c_str(), &a) != 1) {
      std::fprintf(stderr, "corvane-whois: not a dotted IPv4 address: %s\n", address.c_str());
      return 2;
    }
    // s_addr is stored as inet_pton gives it, in network byte order.
    b->ip[size_t(b->count++)] = a.s_addr;
  }
  // snprintf cuts an over-long id to fit the array and always ends it with a NUL.
  std::snprintf(b->app_id.data(), b->app_id.size(), "%s", app.c_str());

  int rc;
  if (service == "ris-bulk") {
    rc = ris_bulk_lookup(c, b);
  } else if (service == "cymru-bulk") {
    rc = cymru_bulk_lookup(c, b);
  } else if (service == "quillnet-bulk") {
    rc = quillnet_bulk_lookup(c, b);
  } else {
    rc = quillnet_bulk_geo_lookup(c, geo.get());
  }
  // A failed exchange prints a single "no reply" line for the whole batch, without any address,
  // and exits 1.
  if (rc != 0) {
    std::puts("no reply");
    return 1;
  }
  // Result e belongs to ip[e], which was filled from addresses[e], so each line carries the
  // address as it was typed.
  for (int i = 0; i < b->count; ++i) {
    const size_t e = size_t(i);
    std::vector<std::string> fields{"asn=" + std::to_string(b->asn[e]),
                                    "netname=" + text_of(b->netname[e]),
                                    "orgname=" + text_of(b->orgname[e])};
    if (service == "quillnet-geo") {
      fields.push_back("latitude=" + decimal(geo->latitude[e]));
      fields.push_back("longitude=" + decimal(geo->longitude[e]));
      fields.push_back("country=" + text_of(geo->country[e]));
      fields.push_back("region=" + text_of(geo->region[e]));
      fields.push_back("city=" + text_of(geo->city[e]));
    }
    print_line(addresses[e], fields);
  }
  // Printed once after all rows rather than per address.
  if (service == "quillnet-geo") std::printf("geo-found=%d\n", geo->geo_found);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    usage(stderr);
    return 2;
  }
  // The service must be the first argument; options and addresses may follow it in any order.
  const std::string service = argv[1];
  if (service == "-h" || service == "--help") {
    usage(stdout);
    return 0;
  }
  const bool is_single = service == "quillnet" || service == "ris" || service == "radb" ||
                         service == "arin-net" || service == "arin-org";
  const bool is_bulk = service == "ris-bulk" || service == "cymru-bulk" ||
                       service == "quillnet-bulk" || service == "quillnet-geo";
  if (!is_single && !is_bulk) {
    usage(stderr);
    return 2;
  }

  // Starts from the engine's current limits, so only the options given replace a value.
  WhoisLimits limits = whois_limits();
  std::string app = "corvane-whois";
  std::string server;
  int32_t verbose = 0;
  std::vector<std::string> addresses;
  bool options_done = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // Null when arg is the last argument, which makes every option that needs a value fail its
    // test.
    const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
    long long n = 0;
    if (options_done) {
      addresses.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "-v") {
      ++verbose;
    } else if (arg == "--read-timeout" && parse_number(value, 1, 3600000, &n)) {
      limits.read_timeout_ms = int(n);
      ++i;
    } else if (arg == "--deadline" && parse_number(value, 1, 3600000, &n)) {
      limits.total_timeout_ms = int(n);
      ++i;
    } else if (arg == "--max-reply" && parse_number(value, 1, 1ll << 32, &n)) {
      limits.max_reply = size_t(n);
      ++i;
    } else if (arg == "--app" && value) {
      app = value;
      ++i;
    } else if (arg == "--server" && value && *value) {
      server = value;
      ++i;
    } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
      usage(stderr);
      return 2;
    } else {
      // Anything else is an address, even text the lookups will refuse.
      addresses.push_back(arg);
    }
  }
  if (addresses.empty()) {
    usage(stderr);
    return 2;
  }
  // The limits are set before the context is created and before any lookup runs.
  whois_set_limits(limits);

  std::unique_ptr<WhoisContext> context(whois_context_new());
  context->verbose = verbose;
  context->server = server;
  const int status = is_single ? single(service, context.get(), addresses)
                               : bulk(service, context.get(), addresses, app);
  std::fflush(stdout);
  return status;
}
