// Error, warning and event numbers of the engine and the records that
// travel with them as the callbacks' data pointer.
#pragma once

#include <cstdint>

#include "engine/wire.h"

struct HopEntry;
struct ProbeRecord;
struct VKTPacketTemplate;

// Codes on the error callback. Negative: errors and warnings.
enum VKTErrorCode : int32_t {
  ERR_CAPTURE_MODE = -34,
  ERR_DEVICE_UNAVAILABLE = -33,
  ERR_NO_LOCAL_ADDRESS_MATCH = -32,
  ERR_NO_ROUTE_INTERFACE = -31,
  ERR_MESSAGE = -30,
  ERR_WINSOCK_STARTUP = -29,  // no socket library start-up on Linux: never raised
  ERR_RECV_FAILED = -28,
  ERR_SELECT_FAILED = -27,
  ERR_ASN_LOOKUP_FAILED = -26,
  ERR_BAD_ADAPTIVE_STATE = -25,
  ERR_SENDTO_FAILED = -24,
  ERR_OUT_OF_MEMORY = -23,
  ERR_HDRINCL_FAILED = -22,
  ERR_RCVALL_FAILED = -21,  // Linux needs no receive-all mode: never raised
  ERR_BIND_FAILED = -20,
  ERR_RAW_SOCKET_FAILED = -19,
  ERR_HOST_UNKNOWN = -18,
  ERR_GETSOCKNAME_FAILED = -17,
  ERR_UDP_CONNECT_FAILED = -16,
  ERR_SOCKET_FAILED = -15,
  ERR_TZ_FAILED = -14,
  ERR_DEVICE_NAME_TOO_LONG = -13,
  WRN_FIN_KEPT_OVER_ADAPTIVE = -12,
  WRN_SPORT_ALREADY_RANDOM = -10,
  WRN_RESOLVE_KEPT = -9,
  WRN_LENGTH_TOO_LOW = -8,
  WRN_LENGTH_TOO_HIGH = -7,
  WRN_UDP_START_PORT_HIGH = -6,
  WRN_SINGLE_ASN_SOURCE = -5,
  WRN_UDP_DROPS_FIN = -4,
  WRN_UDP_DROPS_ADAPTIVE = -3,
  WRN_HOSTNAMES_ONLY_IGNORED = -2,
  WRN_ADAPTIVE_KEPT_OVER_FIN = -1,
  ERR_PORT_SLOT_BUSY = 60,
  ERR_PORT_SLOT_RANGE = 61,
};

enum VKTEvent : int32_t {
  EVT_PORTS_AUTOCONFIGURED = 1,
  EVT_SOURCE_ADDRESS = 2,
  EVT_PROBE_SENDING = 3,
  EVT_PROBE_PAYLOAD = 4,
  EVT_UDP_CHECKSUM = 5,
  EVT_TCP_CHECKSUM = 6,
  EVT_STATES_RAISED = 7,
  EVT_CONCLUDING = 8,
  EVT_PROGRESS_END = 9,
  EVT_LOOKUP_SOURCE = 10,
  EVT_TRACE_BANNER = 11,
  EVT_NEGLECTED_TTLS = 12,
  EVT_STATEFUL_FIREWALL = 13,
  EVT_FLAG_FILTER_FIREWALL = 14,
  EVT_REUSED_TTL_BUG = 15,
  EVT_HOP_START = 16,
  EVT_HOP_REPLY = 17,
  EVT_HOP_END = 18,
  EVT_TARGET_NO_REPLY = 19,
  EVT_TRACE_FINISHED_AT = 20,
  EVT_TRACE_DONE = 21,
  EVT_TTL_NO_REPLY = 22,
  EVT_TIMEOUT_MARK = 23,
  EVT_TTL_RESEND = 24,
  EVT_TTL_GIVE_UP = 25,
  EVT_CHECK_STATE = 26,
  EVT_CLOSE_PROXIMITY = 27,
  EVT_UNANSWERED_HOPS = 28,
  EVT_TOO_FAR_AHEAD = 29,
  EVT_GAPS_TO_FILL = 30,
  EVT_ALL_DONE_CHECK = 31,
  EVT_MATCH_TRY_SEQ_MINUS = 32,
  EVT_MATCH_TRY_SEQ_PLUS_LEN = 33,
  EVT_MATCH_TRY_LAST_RESORT = 34,
  EVT_NOT_MEANT_FOR_US = 35,
  EVT_ACK_NOT_INCREMENTED = 36,
  EVT_RST_ISN_PLUS_LEN = 37,
  EVT_ACK_WAY_OFF = 38,
  EVT_DUPLICATE = 39,
  EVT_DUPLICATE_MARK = 40,
  EVT_REPLY_MATCHED = 41,
  EVT_REPLY_MARK = 42,
  EVT_TARGET_CLOSED = 43,
  EVT_TARGET_OPEN = 44,
  EVT_PACKET_RECEIVED = 45,
  EVT_NOT_FOR_US = 46,
  EVT_ICMP_UDP_DETAIL = 47,
  EVT_ICMP_UDP_SEQ = 48,
  EVT_ICMP_TCP_DETAIL = 49,
  EVT_ICMP_TCP_SEQ = 50,
  EVT_TCP_REPLY_DETAIL = 51,
  EVT_UNSUPPORTED_PROTOCOL = 52,
  EVT_USING_DEVICE = 53,
  EVT_INITIAL_SEQUENCE = 54,
  EVT_TRACE_START = 55,
  EVT_LEFT_DISPATCH = 56,  // reserved: no TCP open check in this engine
  EVT_DEBUG_TEXT = 57,
  EVT_UNMATCHED_MARK = 58,
  EVT_OPEN_CHECK_RESULT = 59,   // reserved
  EVT_OPEN_CHECK_STARTED = 62,  // reserved
  EVT_PORT_OPEN = 69,           // reserved
  EVT_ICMP_ECHO_DETAIL = 73,
  EVT_ICMP_ECHO_SEQ = 74,
  EVT_ICMP_ERROR_DETAIL = 75,
  EVT_ICMP_TYPE_CODE = 76,
};

// Session status a fatal code leaves behind (default printer), 0 for a
// warning or a code that does not end the trace.
int32_t vkt_fatal_status(int32_t code);
inline bool vkt_is_fatal(int32_t code) {
  return vkt_fatal_status(code) != 0;
}

// Name of an ICMP destination-unreachable code 0..15; null above.
const char *vkt_unreach_name(int32_t code);

// Event data records. Pointers are valid only during the callback.
struct ProbeSendInfo {  // event 3
  int16_t hop_index;
  uint32_t key;
  uint8_t flags;
  uint16_t ttl;
};

struct NeglectedRun {  // event 12
  int32_t hop_index;   // the answering hop
  int32_t run;         // silent hops just before it
};

struct HopReplyInfo {         // event 17
  uint32_t asn;               // 0 = unknown
  const char *netname;        // null = unknown
  uint32_t previous_replier;  // 0 at the start of the line
  const ProbeRecord *probe;
};

struct CheckCounters {  // event 26
  int32_t last_finished;
  int32_t given_up;
  int32_t waiting;
};

struct ReplySource {  // events 36 to 38
  uint32_t address;
  const ProbeRecord *probe;
};

struct ReplyMatchInfo {  // event 41
  uint32_t address;
  const ProbeRecord *probe;
  uint32_t key;
};

struct IcmpQuoteInfo {  // events 47 and 49
  const IpHeader *quoted_ip;
  const IpHeader *outer_ip;
  const void *quoted_transport;  // TcpHeader or UdpHeader
  const IcmpHeader *icmp;
};

struct IcmpEchoInfo {  // event 73
  const IpHeader *outer_ip;
  const IcmpHeader *echo;
};

struct IcmpErrorInfo {  // event 75
  const IpHeader *outer_ip;
  const IcmpHeader *icmp;
  const IpHeader *quoted_ip;
  const IcmpHeader *quoted_icmp;
};

struct BadStateInfo {  // error -25
  const HopEntry *hop;
  int16_t hop_index;
};
