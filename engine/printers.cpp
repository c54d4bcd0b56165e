/*
 * Turns error codes and events raised during a run into printable text, and maps fatal error codes
 * to negative session statuses. error_text and event_text read the session and the code's data
 * pointer, whose type depends on the code, and build strings with appendf. The public
 * vkt_error_text and vkt_event_text return that text. The default handlers write it, flushed, to
 * the streams given to vkt_set_default_streams, or to stdout and stderr when none was given. They
 * also set session->status: an error's fatal status, or -100 on EVT_TRACE_DONE. vkt_hop_reply_text
 * and vkt_address_form build each hop's reply column.
 */
#include "engine/printers.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>

#include "engine/clock.h"
#include "engine/resolve.h"
#include "engine/setters.h"
#include "engine/target_hop.h"

namespace {

// Each stream is stored and loaded atomically; a null stream makes the handlers fall back to
// stdout or stderr.
std::atomic<FILE *> output_stream{nullptr};
std::atomic<FILE *> error_stream{nullptr};

// Formats are always our own literals; text from outside goes in as arguments.
__attribute__((format(printf, 2, 3))) void appendf(std::string &out, const char *format, ...) {
  // vsnprintf returns the full length the text needs, so a result under 1024 bytes is appended
  // straight from the stack buffer. Longer text is formatted a second time into a buffer of length
  // + 1. That needs a fresh va_start because the first pass used up args, and the resize then
  // drops the terminator. A negative length, an encoding failure, appends nothing.
  char buffer[1024];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length < 0) {
    return;
  }
  if (size_t(length) < sizeof buffer) {
    out.append(buffer, size_t(length));
    return;
  }
  std::string large(size_t(length) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(large.data(), large.size(), format, args);
  va_end(args);
  large.resize(size_t(length));
  out += large;
}

std::string system_error_line(const char *what, int error_number) {
  char buffer[256];
  // The char*-returning form of strerror_r may return a pointer other than buffer, so message is
  // printed rather than buffer.
  const char *message = strerror_r(error_number, buffer, sizeof buffer);
  std::string line;
  appendf(line, "%s: %s\n", what, message);
  return line;
}

// RADB is checked first, then Cymru, then RIS; with none of these flags set, the remaining name is
// used.
const char *asn_source_name(const VKTSession *s) {
  if (s->use_radb) return "RADB";
  if (s->use_cymru) return "Cymru";
  if (s->use_ris) return "RIPE NCC RIS";
  return "Quillnet";
}

// A null data pointer reads as 0, so integer-carrying codes print 0 when raised without data.
int32_t int_at(const void *data) {
  return data ? *static_cast<const int32_t *>(data) : 0;
}

bool is_tcp(const VKTSession *s) {
  return s->protocol == VKT_PROTO_TCP || s->protocol == VKT_PROTO_TCP_PORTS;
}
bool is_icmp(const VKTSession *s) {
  return s->protocol == VKT_PROTO_ICMP || s->protocol == VKT_PROTO_RFC1393;
}

bool progress_marks(const VKTSession *s) {
  return s->verbosity == 0 && !s->quiet;
}

// "INCOMING IP:  SRC=... PROTO=.. TTL=..\n" followed by the ICMP kind.
void incoming_lines(std::string &out, const IpHeader *outer, const IpHeader *quoted,
                    const IcmpHeader *icmp, const char *what) {
  // SRC comes from the outer header, while PROTO and TTL come from the quoted header of the probe.
  // ICMP type 11 is labelled TTL exceeded, and every other type unreachable.
  appendf(out, "INCOMING IP:  SRC=%s PROTO=%d TTL=%d\n", vkt_dotted(outer->source).c_str(),
          quoted->protocol, quoted->ttl);
  out += what;
  out += icmp->type == 11 ? "TTL exceeded; " : "unreachable; ";
}

std::string error_text(const VKTSession *s, int32_t code, const void *data, int error_number,
                       bool &to_error) {
  // Errors default to the error stream. Only a failed ASN lookup and a bad adaptive state go to
  // the output stream. Unknown codes give empty text, which write_text skips.
  std::string out;
  to_error = true;
  const char *text = static_cast<const char *>(data);
  switch (code) {
    case ERR_CAPTURE_MODE: appendf(out, "BIOCIMMEDIATE: %s", text ? text : ""); break;
    case ERR_DEVICE_UNAVAILABLE:
      appendf(out,
              "The network device \"%s\" isn't available to VKT.  Try another or fix:\nERROR: %s\n",
              s->device_name.c_str(), text ? text : "");
      break;
    case ERR_NO_LOCAL_ADDRESS_MATCH:
      appendf(out, "VKT: Unable to locate a local interface with IP address %s\n",
              s->given_interface.c_str());
      break;
    case ERR_NO_ROUTE_INTERFACE: out = "VKT: Failed to discover an appropriate interface.\n"; break;
    case ERR_MESSAGE: appendf(out, "VKT: %s\n", text ? text : ""); break;
    case ERR_WINSOCK_STARTUP: out = system_error_line("WSAStartup", error_number); break;
    case ERR_RECV_FAILED: out = system_error_line("read", error_number); break;
    case ERR_SELECT_FAILED: out = system_error_line("select", error_number); break;
    case ERR_ASN_LOOKUP_FAILED:
      to_error = false;
      appendf(out, "The %s lookup failed.\n", asn_source_name(s));
      break;
    case ERR_BAD_ADAPTIVE_STATE: {
      to_error = false;
      // With a null info the hop index prints as 0, and with a null hop the state prints as 0.
      const auto *info = static_cast<const BadStateInfo *>(data);
      appendf(out, "Bad state %#x for hop %d\n", info && info->hop ? info->hop->tcp_state : 0,
              info ? info->hop_index : 0);
      break;
    }
    case ERR_SENDTO_FAILED:
      out = system_error_line("sendto", error_number);
      // The raw-socket hint is added only for plain TCP, not for VKT_PROTO_TCP_PORTS.
      if (s->protocol == VKT_PROTO_TCP) {
        out += "VKT:  Your platform may prevent you from using raw TCP sockets.\n";
        out += "      Try UDP-based tracing instead using the \"-u\" option.\n";
      }
      break;
    case ERR_OUT_OF_MEMORY: out = system_error_line("malloc()", error_number); break;
    case ERR_HDRINCL_FAILED: out = system_error_line("VKT: IP_HDRINCL", error_number); break;
    case ERR_RCVALL_FAILED: out = system_error_line("VKT: WSAIoctl", error_number); break;
    case ERR_BIND_FAILED: out = system_error_line("VKT: bind", error_number); break;
    case ERR_RAW_SOCKET_FAILED: out = system_error_line("VKT: raw socket", error_number); break;
    case ERR_HOST_UNKNOWN: appendf(out, "VKT: Unknown host: %s\n", text ? text : ""); break;
    case ERR_GETSOCKNAME_FAILED: out = system_error_line("getsockname", error_number); break;
    case ERR_UDP_CONNECT_FAILED:
      out = system_error_line("VKT: UDP connect(); unable to determine interface", error_number);
      break;
    case ERR_SOCKET_FAILED: out = system_error_line("socket", error_number); break;
    case ERR_TZ_FAILED: out = "VKT: Unable to set TZ to UTC.\n"; break;
    case ERR_DEVICE_NAME_TOO_LONG:
      appendf(out,
              "Net interface names are limited to %d characters. (e.g., \"eth0\" or \"ppp0\" or "
              "\"10.10.10.10\")\n",
              64);
      break;
    case WRN_FIN_KEPT_OVER_ADAPTIVE:
      out =
          "VKT warning: TCP flags are selected automatically using (-E) option.\n\t\t\tIgnoring "
          "adaptive Engine (-E) option and using FINs-only (-F).\n";
      break;
    case WRN_SPORT_ALREADY_RANDOM:
      out =
          "VKT warning: You already asked to use a random source port.\n\t\t\tIgnoring request "
          "to set specific source port.\n";
      break;
    case WRN_RESOLVE_KEPT:
      out =
          "VKT warning: I can't display hostnames (-h) unless I resolve them.\n\t\t\tIgnoring "
          "your request not to resolve DNS.\n";
      break;
    case WRN_LENGTH_TOO_LOW:
      appendf(out, "VKT warning: Packet length %d is too low.  Will use %d instead.\n",
              int_at(data), VKT_MIN_PACKET_LENGTH);
      break;
    case WRN_LENGTH_TOO_HIGH:
      appendf(out, "VKT warning: Packet length %d is too high.  Will use %d instead.\n",
              int_at(data), VKT_MAX_PACKET_LENGTH);
      break;
    case WRN_UDP_START_PORT_HIGH:
      // The requested port comes from the text through vkt_service_port, and the port used instead
      // is the session's current dport.
      appendf(out, "VKT warning: Starting UDP port %d is too high.  Will start with %d instead.\n",
              text ? vkt_service_port(s, text) : 0, s->dport);
      break;
    case WRN_SINGLE_ASN_SOURCE: {
      // Each selected source adds its name and an "Ignoring" line. The integer in data then names
      // the dropped source: 0 RIS, 1 RADB, 2 Cymru. Any other value ends the text without a name.
      out = "VKT warning: Only one ASN lookup source may be used--you selected ";
      const char *ignoring = "\n\t\t\tIgnoring your request to use ";
      if (s->use_cymru) out += std::string("Cymru.") + ignoring;
      if (s->use_ris) out += std::string("RIPE NCC RIS.") + ignoring;
      if (s->use_radb) out += std::string("RADB.") + ignoring;
      switch (int_at(data)) {
        case 0: out += "RIPE NCC RIS.\n"; break;
        case 1: out += "RADB.\n"; break;
        case 2: out += "Cymru.\n"; break;
        default: break;
      }
      break;
    }
    case WRN_UDP_DROPS_FIN: out = "VKT warning: Disabling FINs-only mode while using UDP.\n"; break;
    case WRN_UDP_DROPS_ADAPTIVE:
      out = "VKT warning: Disabling adaptive mode while using UDP.\n";
      break;
    case WRN_HOSTNAMES_ONLY_IGNORED:
      out =
          "VKT warning: I can't display hostnames (-h) unless I resolve them.\n\t\t\tIgnoring "
          "your request to display hostnames exclusively.\n";
      break;
    case WRN_ADAPTIVE_KEPT_OVER_FIN:
      out =
          "VKT warning: TCP flags are selected automatically using (-E) option.\n\t\t\tIgnoring "
          "FINs-only (-F) option and using adaptive Engine.\n";
      break;
    default: break;  // 60, 61 and unassigned codes print nothing
  }
  return out;
}

// Names come out in the order given, which lets sent and received packets list flags differently.
// Flags outside the four named ones print nothing.
void tcp_flag_names(std::string &out, uint8_t flags, std::initializer_list<uint8_t> order) {
  for (uint8_t flag : order) {
    if (flags & flag) {
      switch (flag) {
        case TCP_RST: out += "RST "; break;
        case TCP_ACK: out += "ACK "; break;
        case TCP_SYN: out += "SYN "; break;
        case TCP_FIN: out += "FIN "; break;
        default: break;
      }
    }
  }
}

// Length shows payload_length, but the contents stop at the first NUL. A payload "abc\0de" of
// length 6 prints Length=6 Contents="abc".
std::string payload_text(const VKTPacketTemplate *image) {
  std::string out;
  if (!image || image->payload_length <= 0 || !image->payload) {
    out = "Payload:  Length=0  Contents=EMPTY\n";
    return out;
  }
  const char *bytes = reinterpret_cast<const char *>(image->payload);
  const size_t length = strnlen(bytes, size_t(image->payload_length));
  appendf(out, "Payload:  Length=%d  Contents=\"", image->payload_length);
  out.append(bytes, length);
  out += "\"\n";
  return out;
}

// Each case casts data to the type its event carries. Cases with nothing to say return an empty
// string.
std::string event_text(const VKTSession *s, int32_t event, const void *data) {
  std::string out;
  switch (event) {
    case EVT_PORTS_AUTOCONFIGURED:
      appendf(out, "Autoconfigured to source port %d, destination port %d.\n", s->sport, s->dport);
      break;
    case EVT_SOURCE_ADDRESS:
      // ICMP and RFC 1393 probes have no port, so only the address is printed.
      out = vkt_address_form(s, s->source_address);
      if (is_icmp(s)) {
        out += "\n";
      } else if (s->random_sport) {
        appendf(out, ":%d (pseudo-random)\n", s->sport);
      } else {
        appendf(out, ":%d\n", s->sport);
      }
      break;
    case EVT_PROBE_SENDING: {
      const auto *info = static_cast<const ProbeSendInfo *>(data);
      if (is_tcp(s)) {
        appendf(out, "SENT TCP  TTL=%d SEQ=%u FLAGS=%#x ( ", info->ttl, info->key, info->flags);
        tcp_flag_names(out, info->flags, {TCP_RST, TCP_ACK, TCP_SYN, TCP_FIN});
        out += ")\n";
      } else if (s->protocol == VKT_PROTO_UDP) {
        // Each UDP probe's destination port is dport plus its TTL. With dport 33434, TTL 3 goes to
        // 33437, which matches the range that ports_fit checks.
        appendf(out, "SENT UDP  TTL=%d DPORT=%d\n", info->ttl, s->dport + info->ttl);
      } else {
        appendf(out, "SENT ICMP  TTL=%d\n", info->ttl);
      }
      break;
    }
    case EVT_PROBE_PAYLOAD: out = payload_text(static_cast<const VKTPacketTemplate *>(data)); break;
    case EVT_UDP_CHECKSUM:
      appendf(out, "UDP Checksum = %#x\n",
              ntohs(static_cast<const VKTPacketTemplate *>(data)->udp.checksum));
      break;
    case EVT_TCP_CHECKSUM:
      appendf(out, "TCP Checksum = %#x\n",
              ntohs(static_cast<const VKTPacketTemplate *>(data)->tcp.checksum));
      break;
    case EVT_STATES_RAISED:
      // This event's data is an int16_t, not the int32_t that int_at reads.
      appendf(out, "Upping states of the hops following %d\n", *static_cast<const int16_t *>(data));
      break;
    case EVT_CONCLUDING:
      // A negative target index is clamped to 0, so the count printed is at least 1.
      appendf(out, "Concluding with %d hops.\n", std::max(vkt_target_index(s), 0) + 1);
      break;
    case EVT_PROGRESS_END:
      if (progress_marks(s)) {
        // The closing mark is printed only when progress marks are, with T when target_hop is
        // nonzero.
        out = s->target_hop ? "T\n" : "\n";
      }
      break;
    case EVT_LOOKUP_SOURCE:
      if (s->use_radb) {
        out = "Using RADB for in-line AS resolution...\n";
      } else {
        appendf(out, "Using %s for bulk AS resolution...\n", asn_source_name(s));
      }
      break;
    case EVT_TRACE_BANNER: {
      // data holds the last port offset. UDP and TCP_PORTS show the range dport to dport + last,
      // and plain TCP shows dport alone.
      const int32_t last = int_at(data);
      out = "TTL VKT trace to " + vkt_address_form(s, s->target_address);
      switch (s->protocol) {
        case VKT_PROTO_TCP: appendf(out, ":%d/tcp\n", s->dport); break;
        case VKT_PROTO_UDP: appendf(out, ":%d-%d/udp\n", s->dport, s->dport + last); break;
        case VKT_PROTO_TCP_PORTS: appendf(out, ":%d-%d/tcp\n", s->dport, s->dport + last); break;
        case VKT_PROTO_ICMP: out += "/icmp\n"; break;
        case VKT_PROTO_RFC1393: out += "/rfc1393\n"; break;
        default: out += "\n"; break;
      }
      break;
    }
    case EVT_NEGLECTED_TTLS: {
      const auto *run = static_cast<const NeglectedRun *>(data);
      // A run of one or less names a single TTL. Otherwise the range ends at hop_index, so
      // hop_index 7 with run 3 prints 5 through 7.
      if (run->run <= 1) {
        appendf(out, "**  [neglected] no reply packets received from TTL %d\n", run->hop_index);
      } else {
        appendf(out, "**  [neglected] no reply packets received from TTLs %d through %d\n",
                run->hop_index - run->run + 1, run->hop_index);
      }
      break;
    }
    case EVT_STATEFUL_FIREWALL:
      out = "**  [firewall] the next gateway may statefully inspect packets\n";
      break;
    case EVT_FLAG_FILTER_FIREWALL:
      out = "**  [firewall] the next gateway may implement a flag-based state filter\n";
      break;
    case EVT_REUSED_TTL_BUG:
      out = "**  [4.2-3 BSD bug?] the next gateway may errantly reply with reused TTLs\n";
      break;
    // data is a zero-based hop index, printed one-based and padded to two columns.
    case EVT_HOP_START: appendf(out, "%2d ", int_at(data) + 1); break;
    case EVT_HOP_REPLY:
      out = vkt_hop_reply_text(s, *static_cast<const HopReplyInfo *>(data));
      break;
    case EVT_HOP_END: out = "ms\n"; break;
    case EVT_TARGET_NO_REPLY: {
      const int32_t last = int_at(data);
      if (s->sequence_anomaly) {
        appendf(out,
                "**  [%d/tcp sequence anomaly from target]  Try advanced options (use -VV to see "
                "packets).\n",
                s->dport);
      } else if (s->protocol == VKT_PROTO_UDP) {
        appendf(out, "**  [%d-%d/udp no reply from target]  Use -VV to see packets.\n", s->dport,
                s->dport + last);
      } else if (s->protocol == VKT_PROTO_TCP) {
        appendf(out,
                "**  [%d/tcp no reply from target]  Try advanced options (use -VV to see "
                "packets).\n",
                s->dport);
      } else if (s->protocol == VKT_PROTO_TCP_PORTS) {
        appendf(out, "**  [%d-%d/tcp no reply from target]  Use -VV to see packets.\n", s->dport,
                s->dport + last);
      } else {
        out = "**  [icmp no reply from target]  Try advanced options (use -VV to see packets).\n";
      }
      break;
    }
    // The elapsed time runs from start_time to now. At verbosity above 0 it is split into tracing
    // (start to finish_time) and resolving (finish_time to now), and resolving appears only when a
    // name, ASN or netname lookup is enabled.
    case EVT_TRACE_FINISHED_AT: {
      VKTTime now;
      now_timeval(&now);
      out = "VKT trace finished at " + vkt_time_text(s, now);
      appendf(out, " (%.2fs elapsed)", timediff_ms(s->start_time, now) / 1000.0);
      if (s->verbosity > 0) {
        appendf(out, "\nTime spent tracing: %.2fs",
                timediff_ms(s->start_time, s->finish_time) / 1000.0);
        if (s->resolve_names || s->lookup_asns || s->lookup_netnames) {
          appendf(out, ", resolving: %.2fs", timediff_ms(s->finish_time, now) / 1000.0);
        }
      }
      out += "\n";
      break;
    }
    case EVT_TRACE_DONE: break;
    case EVT_TTL_NO_REPLY: appendf(out, "No reply on TTL %d\n", int_at(data)); break;
    case EVT_TIMEOUT_MARK: out = "*"; break;
    case EVT_TTL_RESEND: appendf(out, "TTL %d timed out, (resending)\n", int_at(data)); break;
    case EVT_TTL_GIVE_UP: appendf(out, "TTL %d timed out, (giving up)\n", int_at(data)); break;
    case EVT_CHECK_STATE: {
      const auto *c = static_cast<const CheckCounters *>(data);
      appendf(out, "| hilength %d, last_return %d\n", s->hops_opened, c->last_finished);
      appendf(out, "| no_reply %d, ahead_limit %d\n", c->given_up, s->ahead_limit);
      appendf(out, "| num_hops %d, need_reply %d\n", s->target_hop, c->waiting);
      break;
    }
    case EVT_CLOSE_PROXIMITY:
      out = "VKT can't reliably round-trip.  Close-proximity filter in the way?\n";
      break;
    case EVT_UNANSWERED_HOPS: out = "I still have unanswered hops.\n"; break;
    case EVT_TOO_FAR_AHEAD: out = "I'm too far ahead, returning.\n"; break;
    case EVT_GAPS_TO_FILL:
      out = "I know the distance to the target, but I have gaps to fill.  Returning...\n";
      break;
    case EVT_ALL_DONE_CHECK: out = "Everyone either responded or timed out.  "; break;
    case EVT_MATCH_TRY_SEQ_MINUS:
      out = "\nNo match in sequence check, looking for a match inside seq-.\n";
      break;
    case EVT_MATCH_TRY_SEQ_PLUS_LEN:
      out = "No match in seq-, looking for a match inside seq+len.\n";
      break;
    case EVT_MATCH_TRY_LAST_RESORT:
      out = "No match in seq+len, looking for a match inside last resort loop.\n";
      break;
    case EVT_NOT_MEANT_FOR_US: out = "(packet not meant for us, skip)\n"; break;
    case EVT_ACK_NOT_INCREMENTED:
    case EVT_RST_ISN_PLUS_LEN:
    case EVT_ACK_WAY_OFF: {
      const auto *src = static_cast<const ReplySource *>(data);
      // PTTL is the probe's zero-based hop index plus 1, and 0 when no probe was matched.
      appendf(out, "SRC=%s PTTL=%d\n", vkt_dotted(src->address).c_str(),
              src->probe ? src->probe->hop_index + 1 : 0);
      if (event == EVT_ACK_NOT_INCREMENTED) {
        out += "Target's ACK was not incremented.  ";
      } else if (event == EVT_RST_ISN_PLUS_LEN) {
        appendf(out, "Target's RST relates to the ISN + payload length (%d).  ", s->payload_length);
      } else {
        out += "Target's ACK was way off.  ";
      }
      break;
    }
    case EVT_DUPLICATE: out = "(duplicate packet, skip)\n"; break;
    case EVT_DUPLICATE_MARK: out = "!"; break;
    case EVT_REPLY_MATCHED: {
      const auto *m = static_cast<const ReplyMatchInfo *>(data);
      appendf(out, "SRC=%s PTTL=%d PSEQ=%u\n", vkt_dotted(m->address).c_str(),
              m->probe ? m->probe->hop_index + 1 : 0, m->key);
      break;
    }
    case EVT_REPLY_MARK: out = "."; break;
    case EVT_TARGET_CLOSED:
      appendf(out, "Port %d/tcp appears to be closed; target sent RST.\n", s->dport);
      break;
    case EVT_TARGET_OPEN:
      appendf(out, "Port %d/tcp open; target attempted handshake.\n", s->dport);
      break;
    case EVT_PACKET_RECEIVED: out = "Received new data from packet capture; processing.\n"; break;
    // Below verbosity 4 this is a single progress mark rather than a line.
    case EVT_NOT_FOR_US: out = s->verbosity < 4 ? "?" : "Not for us\n"; break;
    case EVT_ICMP_UDP_DETAIL:
    case EVT_ICMP_TCP_DETAIL: {
      const auto *q = static_cast<const IcmpQuoteInfo *>(data);
      const bool udp = event == EVT_ICMP_UDP_DETAIL;
      incoming_lines(out, q->outer_ip, q->quoted_ip, q->icmp,
                     udp ? "\\->ICMP+UDP:  " : "\\->ICMP+TCP:  ");
      // The ports come from the transport header quoted inside the ICMP message and are converted
      // from network order.
      uint16_t sport, dport;
      if (udp) {
        const auto *h = static_cast<const UdpHeader *>(q->quoted_transport);
        sport = h->source_port;
        dport = h->destination_port;
      } else {
        const auto *h = static_cast<const TcpHeader *>(q->quoted_transport);
        sport = h->source_port;
        dport = h->destination_port;
      }
      appendf(out, udp ? "UDP SPORT=%d DPORT=%d\n" : "TCP SPORT=%d DPORT=%d\n", ntohs(sport),
              ntohs(dport));
      break;
    }
    case EVT_ICMP_UDP_SEQ: {
      const auto *udp = static_cast<const UdpHeader *>(data);
      // The UDP sequence is the quoted destination port minus dport, computed in unsigned. Port
      // 33437 with dport 33434 prints SEQ=3.
      appendf(out, "RCVD ICMP SEQ=%u ", unsigned(ntohs(udp->destination_port) - s->dport));
      break;
    }
    case EVT_ICMP_TCP_SEQ:
      appendf(out, "RCVD ICMP SEQ=%u ", ntohl(static_cast<const TcpHeader *>(data)->sequence));
      break;
    case EVT_TCP_REPLY_DETAIL: {
      const auto *tcp = static_cast<const TcpHeader *>(data);
      appendf(out, "RCVD TCP  FLAGS=%#x ( ", tcp->flags);
      tcp_flag_names(out, tcp->flags, {TCP_SYN, TCP_ACK, TCP_FIN, TCP_RST});
      appendf(out, ") SEQ=%lu ACK=%lu ", static_cast<unsigned long>(ntohl(tcp->sequence)),
              static_cast<unsigned long>(ntohl(tcp->acknowledgement)));
      break;
    }
    case EVT_UNSUPPORTED_PROTOCOL: {
      const auto *ip = static_cast<const IpHeader *>(data);
      appendf(out, "Incoming datagram contains unsupported protocol %d.\n", ip->protocol);
      if (s->verbosity >= 5) {
        // The address bytes are printed in memory order, which for network-order addresses gives
        // dotted form.
        const auto *from = reinterpret_cast<const uint8_t *>(&ip->source);
        const auto *to = reinterpret_cast<const uint8_t *>(&ip->destination);
        appendf(out, "\t(from %d.%d.%d.%d to %d.%d.%d.%d)\n", from[0], from[1], from[2], from[3],
                to[0], to[1], to[2], to[3]);
      }
      break;
    }
    case EVT_USING_DEVICE: appendf(out, "Using device %s, ", s->device_name.c_str()); break;
    case EVT_INITIAL_SEQUENCE: appendf(out, "Initial Sequence Number = %d\n", s->isn); break;
    case EVT_TRACE_START:
      // The timestamp line and the progress prefix are independent, so either, both or neither may
      // appear.
      if (s->timestamps) {
        out = "VKT trace started at " + vkt_time_text(s, s->start_time) + "\n";
      }
      if (progress_marks(s)) {
        out += "Tracing ";
      }
      break;
    case EVT_LEFT_DISPATCH: out = "Left dispatch.\n"; break;
    case EVT_DEBUG_TEXT:
      // A null text leaves the output empty.
      if (data) {
        out = static_cast<const char *>(data);
      }
      break;
    case EVT_UNMATCHED_MARK: out = "?"; break;
    case EVT_OPEN_CHECK_STARTED:
      if (s->verbosity > 0) {
        out = "TCP open checking started for " + vkt_address_form(s, s->target_address);
        appendf(out, " port %d.\n", s->dport);
      }
      break;
    case EVT_PORT_OPEN:
      if (s->verbosity > 0) {
        appendf(out, "TCP port %d is open on ", s->dport);
        out += vkt_address_form(s, s->target_address) + ".\n";
      }
      break;
    case EVT_ICMP_ECHO_DETAIL: {
      const auto *e = static_cast<const IcmpEchoInfo *>(data);
      appendf(out, "INCOMING IP:  SRC=%s PROTO=%d TTL=%d\n",
              vkt_dotted(e->outer_ip->source).c_str(), e->outer_ip->protocol, e->outer_ip->ttl);
      out += "\\->ICMP+ICMP echo:  ";
      appendf(out, "ICMP echo ID=%d SEQ=%d\n", ntohs(e->echo->id), ntohs(e->echo->sequence));
      break;
    }
    case EVT_ICMP_ECHO_SEQ: {
      const auto *icmp = static_cast<const IcmpHeader *>(data);
      appendf(out, "RCVD ICMP echo ID=%d SEQ=%d ", ntohs(icmp->id), ntohs(icmp->sequence));
      break;
    }
    case EVT_ICMP_ERROR_DETAIL: {
      const auto *e = static_cast<const IcmpErrorInfo *>(data);
      incoming_lines(out, e->outer_ip, e->quoted_ip, e->icmp, "\\->ICMP+ICMP:  ");
      appendf(out, "ICMP echo ID=%d SEQ=%d\n", ntohs(e->quoted_icmp->id),
              ntohs(e->quoted_icmp->sequence));
      break;
    }
    case EVT_ICMP_TYPE_CODE: {
      const auto *icmp = static_cast<const IcmpHeader *>(data);
      appendf(out, "RCVD ICMP type=%d code=%d ", icmp->type, icmp->code);
      break;
    }
    default: break;
  }
  return out;
}

void write_text(FILE *stream, const std::string &text) {
  if (!text.empty()) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
  }
}

}  // namespace

// Fatal codes map to -1 through -14, and 0 means not fatal. ERR_MESSAGE's -11 matches the status
// that ports_fit forces. Capture, socket-option, lookup, TZ, bad-state and warning codes all
// return 0, so the default handler keeps the current status for them.
int32_t vkt_fatal_status(int32_t code) {
  switch (code) {
    case ERR_DEVICE_UNAVAILABLE: return -14;
    case ERR_NO_LOCAL_ADDRESS_MATCH: return -13;
    case ERR_NO_ROUTE_INTERFACE: return -12;
    case ERR_MESSAGE: return -11;
    case ERR_WINSOCK_STARTUP: return -10;
    case ERR_RECV_FAILED: return -9;
    case ERR_SELECT_FAILED: return -8;
    case ERR_SENDTO_FAILED: return -7;
    case ERR_OUT_OF_MEMORY: return -6;
    case ERR_HDRINCL_FAILED: return -5;
    case ERR_BIND_FAILED: return -4;
    case ERR_RAW_SOCKET_FAILED: return -3;
    case ERR_HOST_UNKNOWN: return -2;
    case ERR_DEVICE_NAME_TOO_LONG: return -1;
    default: return 0;
  }
}

const char *vkt_unreach_name(int32_t code) {
  // The index is the ICMP destination-unreachable code. Codes outside 0 to 15 return null.
  static const char *const names[] = {
      "net unreachable", "host unreachable", "protocol unreachable", "port unreachable",
      "need fragment",   "source fail",      "net unknown",          "host unknown",
      "src isolated",    "net prohib",       "host prohib",          "bad tos/net",
      "bad tos/hst",     "prohibited",       "precedence violation", "precedence cutoff",
  };
  return code >= 0 && code <= 15 ? names[code] : nullptr;
}

void vkt_set_default_streams(FILE *output, FILE *error) {
  // Either stream may be null, and a null stream makes the default handlers write to stdout or
  // stderr.
  output_stream = output;
  error_stream = error;
}

VKTErrorText vkt_error_text(const VKTSession *session, int32_t code, const void *data,
                            int error_number) {
  VKTErrorText result;
  // error_text sets the stream choice through its reference argument, directly into the result.
  result.text = error_text(session, code, data, error_number, result.error_stream);
  return result;
}

std::string vkt_event_text(const VKTSession *session, int32_t event, const void *data) {
  return event_text(session, event, data);
}

std::string vkt_address_form(const VKTSession *session, uint32_t address) {
  const std::string dotted = vkt_dotted(address);
  // A name appears only when resolution is on and the reverse lookup succeeds. hostnames_only then
  // prints it alone, and otherwise as "name (dotted)". A failed lookup falls back to the dotted
  // form.
  if (session->resolve_names) {
    if (const auto name = vkt_reverse_name(address)) {
      return session->hostnames_only ? *name : *name + " (" + dotted + ")";
    }
  }
  return dotted;
}

std::string vkt_hop_reply_text(const VKTSession *s, const HopReplyInfo &info) {
  const ProbeRecord *probe = info.probe;
  std::string out;
  // A probe whose replied_at seconds are 0 has no reply, so nothing is printed for it.
  if (!probe || probe->replied_at.seconds == 0) {
    return out;
  }
  char separator = '/';
  if (probe->replier != info.previous_replier) {
    separator = ' ';
    if (s->lookup_asns) {
      if (info.asn) {
        appendf(out, " [%u]", info.asn);
      } else {
        out += " [AS?]";
      }
    }
    if (s->lookup_netnames) {
      if (info.netname && *info.netname) {
        appendf(out, " [%s]", info.netname);
      } else {
        out += " [Net?]";
      }
    }
    // Codes 0 to 15 print the unreachable name, and -1 marks the target. -2 adds no bracket.
    // Anything else prints as a raw ICMP code.
    const int32_t code = probe->reply_code;
    if (code < -2 || code > 15) {
      appendf(out, " [icmp code %d]", code);
    } else if (code >= 0) {
      appendf(out, " [%s]", vkt_unreach_name(code));
    } else if (code == -1) {
      out += " [target";
      if (is_tcp(s)) {
        // For TCP the target is called open when target_state is positive, otherwise closed.
        out += s->target_state > 0 ? " open" : " closed";
      }
      out += "]";
    }
    out += ' ';
    out += vkt_address_form(s, probe->replier);
    // The port is appended only to the target's own reply on TCP or UDP.
    if (code == -1 && (is_tcp(s) || s->protocol == VKT_PROTO_UDP)) {
      appendf(out, ":%d", s->dport);
    }
  }
  appendf(out, "%c%.1f", separator, timediff_ms(probe->sent_at, probe->replied_at));
  return out;
}

std::string vkt_time_text(const VKTSession *session, VKTTime time) {
  // local_time chooses local time or UTC for a stamp such as day, abbreviated month, two-digit
  // year, time and zone.
  return vkt_format_time(time.seconds, session->local_time, "%d-%b-%y %H:%M:%S %Z");
}

void vkt_default_error_handler(VKTSession *session, int32_t code, void *data) {
  // errno is saved first because building the text calls library functions that may change it.
  const int error_number = errno;
  const VKTErrorText text = vkt_error_text(session, code, data, error_number);
  FILE *out = output_stream.load();
  FILE *err = error_stream.load();
  // Error-stream text goes to the set error stream or stderr, and other text to the set output
  // stream or stdout.
  write_text(text.error_stream ? (err ? err : stderr) : (out ? out : stdout), text.text);
  // Only fatal codes overwrite the status, so warnings and nonfatal errors leave an earlier status
  // in place.
  if (const int32_t status = vkt_fatal_status(code)) {
    session->status = status;
  }
}

int32_t vkt_default_event_handler(VKTSession *session, int32_t event, void *data) {
  FILE *out = output_stream.load();
  write_text(out ? out : stdout, vkt_event_text(session, event, data));
  // EVT_TRACE_DONE prints nothing but sets status -100. The handler always returns 0.
  if (event == EVT_TRACE_DONE) {
    session->status = -100;
  }
  return 0;
}
