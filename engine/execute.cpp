/*
 * Runs one trace on the calling thread. It rejects unsupported protocols, prepares the run and
 * stamps the start time. If the start event is accepted, it alternates receiving and checking for
 * the session's protocol until the conclusion runs or status turns negative.
 */
#include "engine/execute.h"

#include "engine/clock.h"
#include "engine/codes.h"
#include "engine/icmp_probe.h"
#include "engine/pacing.h"
#include "engine/port_probe.h"
#include "engine/prepare.h"
#include "engine/reply_match.h"

namespace {

void tcp_udp_loop(VKTSession *s) {
  while (s->status >= 0) {
    vkt_receive(s);
    // The check runs after every receive, even one that got no packet, so timeouts and new probes
    // still advance. A result of 1 means the conclusion has already run.
    if (s->status < 0 || vkt_check(s) == 1) return;
  }
}

}  // namespace

void vkt_execute(VKTSession *s) {
  if (s->protocol == VKT_PROTO_RFC1393 || s->protocol < VKT_PROTO_TCP ||
      s->protocol > VKT_PROTO_TCP_PORTS) {
    char text[] = "This protocol is not supported.";
    vkt_raise_error(s, ERR_MESSAGE, text);
    return;
  }
  if (vkt_prepare_run(s)) {
    now_timeval(&s->start_time);
    if (vkt_raise_event(s, EVT_TRACE_START)) {
      switch (s->protocol) {
        case VKT_PROTO_ICMP: icmp_loop(s); break;
        case VKT_PROTO_TCP_PORTS: tcp_port_loop(s); break;
        default: tcp_udp_loop(s); break;
      }
    }
  }
  // Reached after a failed preparation or a refused start event too, so sockets are closed on
  // every path past the protocol test.
  vkt_close_sockets(s);
}
