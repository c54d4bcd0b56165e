// corvane-trace: runs one trace through the engine and prints it with the
// engine's default printers.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/vkt.h"

namespace {

// Set by on_signal and read by main after the run, so a signal that comes while no session is
// running still shows in the exit status.
std::atomic<bool> interrupted{false};
// The session the handler may stop; main stores it just before vkt_execute and clears it just
// after, so outside that window a signal only sets interrupted.
std::atomic<VKTSession *> running{nullptr};

// Ctrl-C ends the run at once, even in the middle of a long wait.
void on_signal(int) {
  interrupted = true;
  if (VKTSession *s = running.load()) vkt_request_stop(s);
}

void usage(FILE *stream) {
  std::fputs(
      "Usage: corvane-trace [-P icmp|udp|tcp|fin|adaptive|nat] [-p PORT] [-m MAX_TTL]\n"
      "                     [-q MIN[,MAX]] [-w TIMEOUT_MS] [-v VERBOSITY] [-n]\n"
      "                     [-a [-s ris|cymru|radb|quillnet]] TARGET\n"
      "  -P  probe protocol (default icmp): ICMP echo, UDP, TCP SYN, TCP FIN only,\n"
      "      adaptive TCP flags, or TCP with one destination port per probe (nat)\n"
      "  -p  destination port (a number or a service name)\n"
      "  -m  highest TTL probed (1..255, default 30)\n"
      "  -q  fewest and most probes per hop (default 2,2)\n"
      "  -w  milliseconds before a probe counts as lost (default 800)\n"
      "  -v  how much the engine tells (0..6)\n"
      "  -n  print addresses only, without looking up host names\n"
      "  -a  look up AS numbers and network names of the hops by whois\n"
      "  -s  where AS numbers come from (default ris: the Quillnet service has no public host)\n",
      stream);
}

// Takes the whole string as a decimal number in [low, high]: empty text, trailing characters
// ("12x"), overflow of long or a value out of range give false and leave *out untouched. The range
// is checked on the long, so the narrowing to int32_t cannot wrap for the bounds used here.
bool parse_int(const char *text, long low, long high, int32_t *out) {
  char *end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno || end == text || *end || value < low || value > high) return false;
  *out = int32_t(value);
  return true;
}

struct Options {
  std::string protocol = "icmp";
  std::string port;
  // -1 marks an option not given; main copies these into the session only when positive, so the
  // engine's own values stay. verbosity starts at 0 instead and is always copied.
  int32_t max_ttl = -1, min_probes = -1, max_probes = -1, timeout = -1, verbosity = 0;
  bool lookups = false;
  bool numeric = false;
  std::string source = "ris";
  std::string target;
};

bool parse(int argc, char **argv, Options *o) {
  int opt;
  // Letters followed by a colon take an argument; -a, -n and -h do not.
  while ((opt = getopt(argc, argv, "P:p:m:q:w:v:as:nh")) != -1) {
    switch (opt) {
      case 'P': o->protocol = optarg; break;
      case 'p': o->port = optarg; break;
      case 'm':
        if (!parse_int(optarg, 1, 255, &o->max_ttl)) return false;
        break;
      case 'q': {
        // "3" gives 3 and 3, "2,5" gives 2 and 5; "2," fails because the empty text after the
        // comma has no digits.
        std::string text = optarg;
        const auto comma = text.find(',');
        if (!parse_int(text.substr(0, comma).c_str(), 1, 100, &o->min_probes)) return false;
        o->max_probes = o->min_probes;
        if (comma != std::string::npos &&
            !parse_int(text.substr(comma + 1).c_str(), 1, 100, &o->max_probes)) {
          return false;
        }
        break;
      }
      case 'w':
        if (!parse_int(optarg, 1, 600000, &o->timeout)) return false;
        break;
      case 'v':
        if (!parse_int(optarg, 0, 10, &o->verbosity)) return false;
        break;
      case 'a': o->lookups = true; break;
      case 'n': o->numeric = true; break;
      case 's': o->source = optarg; break;
      // Help exits at once with status 0, before the later options or the target are checked.
      case 'h': usage(stdout); std::exit(0);
      default: return false;
    }
  }
  // Exactly one operand must remain after the options, and it is the target.
  if (optind != argc - 1) return false;
  o->target = argv[optind];
  const std::string &source = o->source;
  // The source is checked even without -a, so a bad -s fails the run although it would not be
  // used.
  if (source != "ris" && source != "cymru" && source != "radb" && source != "quillnet") {
    return false;
  }
  const std::string &p = o->protocol;
  // "tcp" passes here, but none of the protocol branches in main handles it, so the session keeps
  // the protocol vkt_session_new gave it.
  return p == "icmp" || p == "udp" || p == "tcp" || p == "fin" || p == "adaptive" || p == "nat";
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    usage(stderr);
    return 2;
  }
  // The handlers are installed before the session exists, so an early signal only sets interrupted
  // and is passed on once the session is published.
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  VKTSession *s = vkt_session_new();
  if (!s) {
    std::fputs("corvane-trace: out of memory\n", stderr);
    return 1;
  }
  s->verbosity = o.verbosity;
  if (o.max_ttl > 0) s->max_ttl = o.max_ttl;
  // Setters in the order their refusals expect: protocol, flags, then ports.
  if (o.protocol == "udp") vkt_set_udp(s);
  if (o.protocol == "adaptive") vkt_set_adaptive(s);
  if (o.protocol == "fin") vkt_set_fin_only(s);
  if (o.protocol == "icmp") s->protocol = VKT_PROTO_ICMP;
  if (o.protocol == "nat") s->protocol = VKT_PROTO_TCP_PORTS;
  if (!o.port.empty() && !vkt_set_dport(s, o.port)) {
    std::fprintf(stderr, "corvane-trace: port %s is not a port from 1 to 65535\n", o.port.c_str());
    vkt_session_free(s);
    return 2;
  }
  if (o.numeric) vkt_disable_name_resolution(s);
  if (o.min_probes > 0) {
    s->min_probes = o.min_probes;
    s->max_probes = o.max_probes;
  }
  if (o.timeout > 0) s->timeout_ms = o.timeout;
  if (o.lookups) {
    s->lookup_asns = s->lookup_netnames = 1;
    // With -s quillnet all three flags end up false.
    s->use_ris = o.source == "ris";
    s->use_cymru = o.source == "cymru";
    s->use_radb = o.source == "radb";
  }
  s->target_name = o.target;

  // running is stored before interrupted is tested: a signal before the store is caught by the
  // test, one after it reaches the session through on_signal, so neither case is missed.
  running = s;
  if (interrupted) vkt_request_stop(s);  // Ctrl-C before the run began
  vkt_execute(s);
  running = nullptr;
  // The conclusion's last event leaves -100; anything else is an error
  // the handler has printed.
  const bool traced = s->status == -100;
  // The status was read above because the session is gone after this call.
  vkt_session_free(s);
  // 130 is 128 plus the number of SIGINT, and it is returned for SIGTERM too; an interrupted run
  // never reports 0 or 1.
  if (interrupted) return 130;
  return traced ? 0 : 1;
}
