// The trace session record and everything it owns: hop table, probe
// records, packet template. One session describes one run of the engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/wire.h"

struct VKTSession;
struct WhoisContext;

// Seconds since 1970 and microseconds. seconds == 0 means "no time set".
struct VKTTime {
  int32_t seconds = 0;
  int32_t microseconds = 0;
};

// Errors and warnings (negative codes, plus 60 and 61 of the port table).
using VKTErrorHandler = void (*)(VKTSession *session, int32_t code, void *data);
// Events 1..76. The engine never acts on the result.
using VKTEventHandler = int32_t (*)(VKTSession *session, int32_t event, void *data);

constexpr int VKT_HOP_COUNT = 256;  // hop table size; index = TTL - 1
constexpr int VKT_MAX_TTL = 255;    // keeps every hop index inside the table
constexpr int VKT_MAX_GATEWAYS = 9;
constexpr int VKT_IP_OPTION_SPACE = 44;

// The TCP/UDP probe image, copied whole into every probe.
struct VKTPacketTemplate {
  IpHeader ip{};
  uint8_t ip_options[VKT_IP_OPTION_SPACE]{};
  TcpHeader tcp{};
  UdpHeader udp{};
  uint8_t *payload = nullptr;  // points into the session's payload buffer
  int32_t payload_length = 0;
};

// The ICMP probe packet: one buffer with offsets of its parts (-1 = absent).
struct VKTIcmpPacket {
  std::vector<uint8_t> buffer;
  int32_t total_length = 0;
  int32_t rfc1393_option = -1;
  int32_t route_option = -1;
  int32_t icmp_header = -1;
  int32_t payload = -1;
  int32_t payload_length = 0;
};

struct ProbeRecord {
  int32_t reply_code = 0;  // -2 TTL exceeded, -1 the target, >= 0 unreachable code
  int32_t is_target = 0;
  int16_t hop_index = 0;  // TTL - 1; -1 outside the hop table
  uint32_t key = 0;       // TCP sequence, UDP port, ICMP sequence, protocol 4 port
  VKTTime sent_at;
  VKTTime replied_at;        // seconds 0 = no reply
  uint32_t replier = 0;      // network order
  uint8_t flags = 0;         // TCP flags the probe carried
  uint16_t ip_id = 0;        // IP identification of a TCP/UDP probe, quoted back in ICMP errors
  VKTPacketTemplate image;   // TCP/UDP: the probe as sent
  VKTIcmpPacket icmp_image;  // ICMP: the probe as sent
  ProbeRecord *next_in_hop = nullptr;
  ProbeRecord *next_probe = nullptr;
};

enum : uint16_t {
  TCP_STATE_FIN = 0,
  TCP_STATE_SYN = 1,
  TCP_STATE_SYN_ACK = 18,
};

struct HopEntry {
  int32_t sent = 0;
  int32_t sent_total = 0;
  int32_t answered = 0;
  VKTTime hop_last_send;
  VKTTime last_reply;
  ProbeRecord *target_probe = nullptr;
  uint16_t tcp_state = TCP_STATE_FIN;
  uint16_t hop_flags = 0;  // bit 0: the target answered a probe with this TTL
  ProbeRecord *hop_probes = nullptr;
};

enum VKTProtocol : int32_t {
  VKT_PROTO_TCP = 0,
  VKT_PROTO_UDP = 1,
  VKT_PROTO_ICMP = 2,
  VKT_PROTO_RFC1393 = 3,
  VKT_PROTO_TCP_PORTS = 4,  // one destination port per probe
};

constexpr int VKT_NO_SOCKET = -1;

// One destination port of the port table (one port per probe mode).
struct PortSlot {
  int32_t owner = -1;  // hop index holding the slot, -1 when free
  int32_t port = 0;    // dport + slot index; slot 0 is the real port
  int32_t uses = 0;    // probes outstanding on the slot
};

struct VKTSession {
  VKTSession() = default;
  VKTSession(const VKTSession &) = delete;
  VKTSession &operator=(const VKTSession &) = delete;
  ~VKTSession();

  VKTTime last_send;
  VKTTime now;
  double send_interval_ms = 20.0;
  int32_t first_ttl_index = 0;
  int32_t hops_opened = 0;
  uint8_t tcp_flags = TCP_SYN;
  int32_t fin_only = 0;
  int32_t isn = 0;
  int32_t dport = 80;
  int32_t sport = 53;
  int32_t auto_ports = 1;
  int32_t random_sport = 0;
  int32_t low_delay = 0;
  int32_t packet_length = 0;
  int32_t payload_length = 0;
  int32_t tcp_window = 32768;
  int32_t timeout_ms = 800;
  int32_t max_probes = 2;
  int32_t min_probes = 2;
  int32_t ahead_limit = 5;
  int32_t dport_set_count = 0;
  int32_t max_ttl = 30;
  int32_t stop_on_any_reply = 1;
  int32_t verbosity = 0;
  int32_t quiet = 0;
  int32_t use_given_interface = 0;
  int32_t resolve_names = 1;
  int32_t hostnames_only = 0;
  int32_t timestamps = 0;
  int32_t adaptive = 0;
  int32_t protocol = VKT_PROTO_TCP;
  int32_t lookup_netnames = 0;
  int32_t lookup_asns = 0;
  int32_t use_radb = 0;
  int32_t use_cymru = 0;
  int32_t use_ris = 0;
  std::vector<uint8_t> payload;  // TCP/UDP payload buffer (payload + 4 bytes)
  int send_socket = VKT_NO_SOCKET;
  int32_t link_header_length = 0;
  int recv_socket = VKT_NO_SOCKET;      // raw ICMP receive socket
  int recv_tcp_socket = VKT_NO_SOCKET;  // raw TCP receive socket (TCP modes)
  int32_t local_time = 1;
  int32_t target_hop = 0;           // see target_hop.h
  int32_t target_at_first_hop = 0;  // target_hop 1 means hop index 0
  int32_t replies = 0;
  int32_t target_state = 0;
  int32_t sequence_anomaly = 0;
  std::string target_name;            // the session's own copy
  std::vector<std::string> gateways;  // loose source route, at most 9
  uint32_t source_address = 0;        // network order
  uint32_t target_address = 0;        // network order
  VKTTime start_time;
  VKTTime finish_time;
  VKTPacketTemplate packet_template;
  VKTIcmpPacket icmp;
  ProbeRecord *probes = nullptr;  // newest first, owned
  int32_t probes_sent = 0;
  std::vector<PortSlot> port_table;
  int32_t port_cursor = 0;
  int32_t port_count = 0;
  int32_t base_port_wait = 0;
  int32_t base_port_probes = 0;
  std::unique_ptr<HopEntry[]> hops;  // VKT_HOP_COUNT entries once sockets are open
  std::string device_name;
  std::string given_interface;
  WhoisContext *whois = nullptr;  // not owned
  uint16_t icmp_identifier = 0;   // echo identifier, random per session
  uint16_t ip_id_base = 0;        // TCP/UDP probes count their IP identification from here
  int32_t concluded = 0;          // the conclusion has run; it runs once
  void *owner = nullptr;          // the caller's object; never read here
  int32_t status = 0;             // negative stops every loop
  // Set by vkt_request_stop from any thread or a signal handler; the run
  // sees it within one wait of the receive step.
  std::atomic<int32_t> stop_requested{0};
  int wake_fd = VKT_NO_SOCKET;  // eventfd that ends a receive wait at once
};

// Installs the process-wide handler pair; null selects the default printer.
void vkt_set_handlers(VKTErrorHandler error_handler, VKTEventHandler event_handler);

// A session with the defaults; null when memory is exhausted.
VKTSession *vkt_session_new();
// Frees the session, its probes and buffers, and closes its sockets.
void vkt_session_free(VKTSession *session);

// Raise an error or event through the installed handlers. Both return true
// while the session may go on (status not negative).
bool vkt_raise_error(VKTSession *session, int32_t code, void *data = nullptr);
bool vkt_raise_event(VKTSession *session, int32_t event, void *data = nullptr);
// Raises an event and returns the handler's own result.
int32_t vkt_event_result(VKTSession *session, int32_t event, void *data = nullptr);

// Formats a message (at most 1023 characters) and raises event 57 with it.
// The format must be a literal of ours; outside text goes in as arguments.
__attribute__((format(printf, 2, 3))) void vkt_whois_message(VKTSession *session,
                                                             const char *format, ...);

// Asks a run to end: the engine's loops unwind within a few milliseconds,
// whatever the probe timeout. Safe from any thread and from a signal
// handler; the session must stay alive until the run has returned.
void vkt_request_stop(VKTSession *session);
// Whether a stop was asked; sets `status` to -1 when it was.
bool vkt_stop_seen(VKTSession *session);

// Closes the send and receive sockets that are open and marks them closed.
void vkt_close_sockets(VKTSession *session);
