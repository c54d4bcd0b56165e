/*
 * Turns the trace engine's callbacks into Qt events for the window that owns a session (s->owner):
 * log lines, the port handover, the hop report and the exit event. engineErrorHandler and
 * engineEventHandler are the entry points; each runs the stop test first, then words the code as
 * text and hands it to postText, which only posts, so nothing here touches the window's objects
 * directly. A fatal error or EVT_TRACE_DONE goes to finishTrace, which fills the current
 * VKTThread's model, posts the exit event and sets s->status to -1. Several text builders read
 * errno, so the error path saves it on entry and restores it before each of them.
 */
#include "services/engine_callbacks.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QtEndian>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/log_writer.h"
#include "engine/clock.h"
#include "engine/codes.h"
#include "engine/printers.h"
#include "engine/resolve.h"
#include "engine/session.h"
#include "engine/setters.h"
#include "engine/target_hop.h"
#include "services/crv_rep_model.h"
#include "services/engine_events.h"
#include "services/vkt_thread.h"

namespace {

// The owner is stored untyped and taken to be the receiving window; it may be null, and then
// postText posts nothing.
QObject *ownerOf(const VKTSession *s) {
  return static_cast<QObject *>(s->owner);
}

// Null on any thread that is not a VKTThread; the stop test, the start and finish times and
// finishTrace use this to tell an engine run from other callers.
VKTThread *currentEngineThread() {
  return qobject_cast<VKTThread *>(QThread::currentThread());
}

// Texts go as SimpleLogEvent with a level: 0 for trace lines, 1 for warnings, 2 for fatal errors
// and 3 for debug text, as the handlers below use them. Empty texts are dropped, so codes without
// wording post nothing.
void postText(VKTSession *s, int level, const QString &text) {
  QObject *receiver = ownerOf(s);
  if (!receiver || text.isEmpty()) return;
  auto *event = new SimpleLogEvent();
  event->text = text;
  event->level = level;
  // Off the engine thread (the bulk AS resolver reports a failure through these callbacks)
  // a text does not belong to the engine's line under way.
  event->background = currentEngineThread() == nullptr;
  QCoreApplication::postEvent(receiver, event);
}

// Output longer than the 1023 characters the buffer holds is cut there by vsnprintf; the bytes are
// read in the local 8-bit encoding.
QString formatted(const char *format, va_list args) {
  char buffer[1024];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  return QString::fromLocal8Bit(buffer);
}

// The attribute has the compiler check the values against the format, which is parameter 3, with
// the values from parameter 4 on.
__attribute__((format(printf, 3, 4))) QString textOf(VKTSession *, int, const char *format, ...) {
  va_list args;
  va_start(args, format);
  QString text = formatted(format, args);
  va_end(args);
  return text;
}

// The stop test: on the window's engine thread, a Stop ends the run at the
// next callback.
void stopIfAsked(VKTSession *s, const char *line) {
  // Off an engine thread there is nothing to stop. Setting status to -1 is the same signal
  // finishTrace gives, and each callback that comes while Stop is pending writes its line again.
  VKTThread *thread = currentEngineThread();
  if (thread && thread->stopRequested) {
    WriteLog(6, line);
    s->status = -1;
  }
}

// The zone name is added only for the lines shown in the log; the thread keeps the zoneless form.
// s->local_time is passed through to vkt_format_time as it stands.
QString timeText(const VKTSession *s, VKTTime t, bool withZone) {
  return QString::fromLocal8Bit(vkt_format_time(
      t.seconds, s->local_time, withZone ? "%d-%b-%y %H:%M:%S %Z" : "%d-%b-%y %H:%M:%S"));
}

QString dotted(uint32_t address) {
  return QString::fromStdString(vkt_dotted(address));
}

struct ErrorRow {
  int level;
  bool fatal;
};

// The first flag set decides, in the order RADB, Cymru, RIS; with none set the text names the
// default source.
const char *asnSourceFailure(const VKTSession *s) {
  if (s->use_radb) return "The RADB lookup failed.\n";
  if (s->use_cymru) return "The Cymru lookup failed.\n";
  if (s->use_ris) return "The RIPE NCC RIS lookup failed.\n";
  return "The Quillnet lookup failed.\n";
}

// Without the raw-socket right nothing can be traced: say what is missing and how to give it.
QString missingRawSocketRight() {
  // applicationFilePath needs an application object, so without one the command names the program
  // by a fixed name.
  const QString program = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                       : QStringLiteral("corvane");
  return QStringLiteral(
             "Corvane may not open raw sockets: the program needs the CAP_NET_RAW capability.\n"
             "Give it once with:\n"
             "    sudo setcap cap_net_raw+ep %1\n"
             "(\"make run\" does this for the programs it builds), or run Corvane as root.\n")
      .arg(program);
}

// The text of an error or warning; empty for codes that post nothing.
QString errorText(VKTSession *s, int32_t code, void *data) {
  // data is a string for some codes, an int32_t for others and a BadStateInfo for
  // ERR_BAD_ADAPTIVE_STATE; value() reads it as a number only when a case asks, and a null data
  // gives an empty string or 0.
  const char *text = static_cast<const char *>(data);
  const auto value = [&] { return data ? *static_cast<const int32_t *>(data) : 0; };
  switch (code) {
    case ERR_CAPTURE_MODE: return textOf(s, 0, "BIOCIMMEDIATE: %s", text ? text : "");
    case ERR_DEVICE_UNAVAILABLE:
      return textOf(s, 0,
                    "The network device \"%s\" isn't available to VKT.  Try another or "
                    "fix:\nERROR: %s\n",
                    s->device_name.c_str(), text ? text : "");
    case ERR_NO_LOCAL_ADDRESS_MATCH:
      return textOf(s, 0, "Unable to locate a local interface with IP address %s\n",
                    s->given_interface.c_str());
    case ERR_NO_ROUTE_INTERFACE: return "Failed to discover an appropriate interface.\n";
    case ERR_MESSAGE: return textOf(s, 0, "%s\n", text ? text : "");
    case ERR_WINSOCK_STARTUP: return "WSAStartup";
    case ERR_RECV_FAILED: return "read";
    case ERR_SELECT_FAILED: return "select";
    case ERR_ASN_LOOKUP_FAILED: return asnSourceFailure(s);
    case ERR_BAD_ADAPTIVE_STATE: {
      const auto *info = static_cast<const BadStateInfo *>(data);
      return textOf(s, 0, "Bad state %#x for hop %d\n",
                    info && info->hop ? info->hop->tcp_state : 0, info ? info->hop_index : 0);
    }
    case ERR_SENDTO_FAILED:
      if (s->protocol == 0) {
        return "sendto Your platform may prevent you from using raw TCP sockets.\n"
               "      Try UDP-based tracing instead using the \"-u\" option.\n";
      }
      return "sendto";
    case ERR_OUT_OF_MEMORY: return "malloc()";
    case ERR_HDRINCL_FAILED: return "IP_HDRINCL";
    case ERR_RCVALL_FAILED: return "WSAIoctl";
    case ERR_BIND_FAILED: return "bind";
    case ERR_RAW_SOCKET_FAILED:
      // Reads errno, which engineErrorHandler restores just before this call: EPERM or EACCES
      // means the right is missing, and any other value is shown with its system text.
      if (errno == EPERM || errno == EACCES) return missingRawSocketRight();
      return textOf(s, 0, "raw socket: %s\n", strerror(errno));
    case ERR_HOST_UNKNOWN: return textOf(s, 0, "Unknown host: %s\n", text ? text : "");
    case ERR_GETSOCKNAME_FAILED: return "getsockname";
    case ERR_UDP_CONNECT_FAILED: return "UDP connect(); unable to determine interface";
    case ERR_SOCKET_FAILED: return "socket";
    case ERR_TZ_FAILED: return "Unable to set TZ to UTC.\n";
    case ERR_DEVICE_NAME_TOO_LONG:
      return textOf(s, 0,
                    "Net interface names are limited to %d characters. (e.g., \"eth0\" or "
                    "\"ppp0\" or \"10.10.10.10\")\n",
                    64);
    case WRN_FIN_KEPT_OVER_ADAPTIVE:
      return "TCP flags are selected automatically using (-E) option.\n\t\t\tIgnoring adaptive "
             "Engine (-E) option and using FINs-only (-F).\n";
    case WRN_SPORT_ALREADY_RANDOM:
      return "You already asked to use a random source port.\n\t\t\tIgnoring request to set "
             "specific source port.\n";
    case WRN_RESOLVE_KEPT:
      return "I can't display hostnames (-h) unless I resolve them.\n\t\t\tIgnoring your request "
             "not to resolve DNS.\n";
    case WRN_LENGTH_TOO_LOW:
      return textOf(s, 0, "Packet length %d is too low.  Will use %d instead.\n", value(), 60);
    case WRN_LENGTH_TOO_HIGH:
      return textOf(s, 0, "Packet length %d is too high.  Will use %d instead.\n", value(), 16384);
    case WRN_UDP_START_PORT_HIGH:
      return textOf(s, 0, "Starting UDP port %d is too high.  Will start with %d instead.\n",
                    text ? vkt_service_port(s, text) : 0, s->dport);
    case WRN_SINGLE_ASN_SOURCE: {
      // Each selected source is named and followed by the ignoring clause, and value() then picks
      // the source the text ends with: 0 RIS, 1 RADB, 2 Cymru.
      QString out = "Only one ASN lookup source may be used--you selected ";
      const QString ignoring = "\n\t\t\tIgnoring your request to use ";
      if (s->use_cymru) out += "Cymru." + ignoring;
      if (s->use_ris) out += "RIPE NCC RIS." + ignoring;
      if (s->use_radb) out += "RADB." + ignoring;
      switch (value()) {
        case 0: out += "RIPE NCC RIS.\n"; break;
        case 1: out += "RADB.\n"; break;
        case 2: out += "Cymru.\n"; break;
        default: break;
      }
      return out;
    }
    case WRN_UDP_DROPS_FIN: return "Disabling FINs-only mode while using UDP.\n";
    case WRN_UDP_DROPS_ADAPTIVE: return "Disabling adaptive mode while using UDP.\n";
    case WRN_HOSTNAMES_ONLY_IGNORED:
      return "I can't display hostnames (-h) unless I resolve them.\n\t\t\tIgnoring your request "
             "to display hostnames exclusively.\n";
    case WRN_ADAPTIVE_KEPT_OVER_FIN:
      return "TCP flags are selected automatically using (-E) option.\n\t\t\tIgnoring FINs-only "
             "(-F) option and using adaptive Engine.\n";
    default: return {};
  }
}

// The message a fatal code ends the trace with.
QString fatalMessage(int32_t code, const QString &posted) {
  // For ERR_MESSAGE and ERR_RAW_SOCKET_FAILED one trailing newline is chopped (chopped(0) keeps
  // the text whole); codes under default keep the posted text exactly, newline included.
  switch (code) {
    case ERR_NO_ROUTE_INTERFACE: return "Failed to discover an appropriate interface.";
    case ERR_OUT_OF_MEMORY: return "Not enought of memory";
    case ERR_MESSAGE:
    case ERR_RAW_SOCKET_FAILED: return posted.chopped(posted.endsWith('\n') ? 1 : 0);
    // strerror reads errno here, after the text was built, which is why the caller restores errno
    // before this call as well.
    case ERR_SENDTO_FAILED: {
      // A failed send ends the trace as an error, with the system's reason.
      return QString("sendto: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    }
    default: return posted;
  }
}

// The status bar's word for a pass that an error ended; errno is the error's own.
QString fatalStatusText(int32_t code) {
  // Like errorText it decides on errno, so a permission error gets its own word and any other
  // raw-socket failure the general one.
  switch (code) {
    case ERR_RAW_SOCKET_FAILED:
      return errno == EPERM || errno == EACCES ? QStringLiteral("No raw-socket right")
                                               : QStringLiteral("Trace failed");
    case ERR_SENDTO_FAILED: return QStringLiteral("Send error");
    default: return QStringLiteral("Trace failed");
  }
}

void setPortsOnGuiThread(VKTSession *s) {
  QObject *window = ownerOf(s);
  if (!window) return;
  // The window may be waiting for this thread: hand the values over
  // without blocking. A window without this slot simply ignores them.
  const int index = window->metaObject()->indexOfMethod("setAutoconfiguredPorts(int,int)");
  if (index >= 0) {
    QMetaObject::invokeMethod(window, "setAutoconfiguredPorts", Qt::QueuedConnection,
                              Q_ARG(int, s->sport), Q_ARG(int, s->dport));
  }
}

// Events whose texts the engine's reference printer already words the way
// the trace log shows them.
bool sameAsEngineText(int32_t event) {
  // For these event numbers vkt_event_text supplies the line; an event not listed goes to the
  // switch in engineEventHandler, so an event handled there must stay off this list.
  switch (event) {
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 10:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 18:
    case 19:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 42:
    case 43:
    case 44:
    case 45:
    case 46:
    case 48:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 56:
    case 58:
    case 74:
    case 76: return true;
    default: return false;
  }
}

// "INCOMING IP:  ..." lines of the received header, then the ICMP kind.
QString incoming(const IpHeader *outer, const IcmpHeader *icmp, const char *what) {
  // With a null icmp (the echo detail) nothing follows the prefix; type 11 reads as TTL exceeded
  // and every other type as unreachable.
  QString out = QString("INCOMING IP:  SRC=%1 PROTO=%2 TTL=%3\n")
                    .arg(dotted(outer->source))
                    .arg(outer->protocol)
                    .arg(outer->ttl);
  out += what;
  if (icmp) out += icmp->type == 11 ? "TTL exceeded; " : "unreachable; ";
  return out;
}

}  // namespace

// Unlike postText it takes the receiver itself, posts empty texts too and leaves the background
// flag as the event sets it, so it does not depend on the calling thread.
void postEngineLog(QObject *receiver, int level, const char *format, ...) {
  if (!receiver) return;
  va_list args;
  va_start(args, format);
  auto *event = new SimpleLogEvent();
  event->text = formatted(format, args);
  va_end(args);
  event->level = level;
  QCoreApplication::postEvent(receiver, event);
}

void postAddress(VKTSession *s, uint32_t address) {
  postText(s, 0, dotted(address));
}

// Unanswered probes (replied_at seconds 0) post nothing. A probe answered by the same address as
// the previous one only continues the line with "/" and its time, as in "/12.3"; otherwise the
// line gets the annotation, the address and a space before the time.
void postHopReply(VKTSession *s, const ProbeRecord *p, uint32_t previousReplier) {
  if (!p || p->replied_at.seconds == 0) return;
  const double ms = timediff_ms(p->sent_at, p->replied_at);
  if (p->replier == previousReplier) {
    postText(s, 0, QString::asprintf("%c%.1f", '/', ms));
    return;
  }
  QString out;
  const int code = p->reply_code;
  // Codes 0 to 15 are named by vkt_unreach_name and codes below -2 or above 15 are shown as
  // numbers; -1 and -2 get no number here.
  if (code >= 0 && code <= 15) {
    out += QString(" [%1]").arg(vkt_unreach_name(code));
  } else if (code < -2 || code > 15) {
    out += QString(" [icmp code %1]").arg(code);
  }
  // For -1 the target is marked, open or closed only for protocols 0 and 4 (the TCP modes of the
  // banner), and the port follows the address unless the protocol is 2 or 3 (the ICMP modes).
  if (code == -1) {
    out += " [target";
    if (s->protocol == 0 || s->protocol == 4) out += s->target_state > 0 ? " open" : " closed";
    out += "]";
  }
  out += " " + dotted(p->replier);
  if (code == -1 && s->protocol != 2 && s->protocol != 3) out += QString(":%1").arg(s->dport);
  out += QString::asprintf("%c%.1f", ' ', ms);
  postText(s, 0, out);
}

void engineErrorHandler(VKTSession *s, int32_t code, void *data) {
  // errno is saved before anything else because the stop test writes the log; errorText,
  // fatalMessage and fatalStatusText each read it, so it is put back before each of them.
  const int savedErrno = errno;
  stopIfAsked(s, "Throw termination exception (2)");
  // The stop test runs even for codes that are then ignored; only negative codes not below
  // ERR_CAPTURE_MODE are worded.
  if (code >= 0 || code < ERR_CAPTURE_MODE) return;  // 60, 61 and unknown codes
  errno = savedErrno;                                // the texts name the system's reason
  const QString text = errorText(s, code, data);
  const bool fatal = vkt_is_fatal(code);
  // Fatal texts post at level 2 and the others at level 1; a fatal code then logs its message and
  // ends the trace through finishTrace, which sets s->status to -1.
  postText(s, fatal ? 2 : 1, text);
  if (fatal) {
    errno = savedErrno;
    const QString message = fatalMessage(code, text);
    errno = savedErrno;
    const QString status = fatalStatusText(code);
    WriteLog(2, message);
    finishTrace(ownerOf(s), s, code, message, status);
  }
}

// Returns 0 for every event. Events listed by sameAsEngineText take the engine's wording and skip
// the switch.
int32_t engineEventHandler(VKTSession *s, int32_t event, void *data) {
  stopIfAsked(s, "Throw termination exception (3)");
  if (sameAsEngineText(event)) {
    postText(s, 0, QString::fromLocal8Bit(vkt_event_text(s, event, data)));
    return 0;
  }
  switch (event) {
    // The text goes to the trace log, and the ports also go to the window's setAutoconfiguredPorts
    // slot when it has one.
    case EVT_PORTS_AUTOCONFIGURED:
      postText(s, 0,
               QString("Autoconfigured to source port %1, destination port %2.\n")
                   .arg(s->sport)
                   .arg(s->dport));
      setPortsOnGuiThread(s);
      break;
    case EVT_SOURCE_ADDRESS: {
      postAddress(s, s->source_address);
      // Protocols 2 and 3 carry no port, so the line ends after the address.
      if (s->protocol == 2 || s->protocol == 3) {
        postText(s, 0, "\n");
      } else {
        postText(s, 0, QString(s->random_sport ? ":%1 (pseudo-random)\n" : ":%1\n").arg(s->sport));
      }
      break;
    }
    case EVT_PROBE_SENDING: {
      const auto *info = static_cast<const ProbeSendInfo *>(data);
      if (s->protocol == 2 || s->protocol == 3) {
        postText(s, 0, QString("SENT ICMP TTL=%1\n").arg(info->ttl));
      } else {
        postText(s, 0, QString::fromLocal8Bit(vkt_event_text(s, event, data)));
      }
      break;
    }
    case EVT_PROGRESS_END:
      // Only at verbosity 0; "T" is written when s->target_hop is nonzero.
      if (s->verbosity == 0) postText(s, 0, s->target_hop ? "T\n" : "\n");
      break;
    case EVT_TRACE_BANNER: {
      // data carries the count of extra ports: with dport 33434 and last 2 the UDP banner ends
      // ":33434-33436/udp"; a null data gives 0, and with it a range of one port.
      const int last = data ? *static_cast<const int32_t *>(data) : 0;
      QString out = "TTL VKT trace to " + dotted(s->target_address);
      switch (s->protocol) {
        case 0: out += QString(":%1/tcp\n").arg(s->dport); break;
        case 1: out += QString(":%1-%2/udp\n").arg(s->dport).arg(s->dport + last); break;
        case 4: out += QString(":%1-%2/tcp\n").arg(s->dport).arg(s->dport + last); break;
        case 2: out += "/icmp\n"; break;
        case 3: out += "/rfc1393\n"; break;
        default: out += "\n"; break;
      }
      postText(s, 0, out);
      break;
    }
    case EVT_HOP_REPLY: {
      const auto *info = static_cast<const HopReplyInfo *>(data);
      postHopReply(s, info->probe, info->previous_replier);
      break;
    }
    case EVT_TRACE_FINISHED_AT: {
      // s->now is stamped here, so the elapsed time runs from start_time to this moment; the
      // verbose line adds the time from start_time to finish_time.
      now_timeval(&s->now);
      if (VKTThread *thread = currentEngineThread()) {
        thread->finishTimeText = timeText(s, s->now, false);
      }
      QString out = "VKT trace finished at " + timeText(s, s->now, true);
      out += QString::asprintf(" (%.2fs elapsed)", timediff_ms(s->start_time, s->now) / 1000.0);
      if (s->verbosity > 0) {
        out += QString::asprintf("\nTime spent tracing: %.2fs",
                                 timediff_ms(s->start_time, s->finish_time) / 1000.0);
      }
      postText(s, 0, out + "\n");
      break;
    }
    // A clean end: error code 0 and no message, so the status text comes from the last reply code.
    case EVT_TRACE_DONE: finishTrace(ownerOf(s), s, 0, QString()); break;
    case EVT_ICMP_UDP_DETAIL:
    case EVT_ICMP_TCP_DETAIL: {
      const auto *q = static_cast<const IcmpQuoteInfo *>(data);
      const bool udp = event == EVT_ICMP_UDP_DETAIL;
      QString out = incoming(q->outer_ip, q->icmp, udp ? "\\->ICMP+UDP:  " : "\\->ICMP+TCP:  ");
      // The quoted transport header starts with the source and destination ports, each 16 bits in
      // network order, so the first two words are converted from big endian.
      const auto *ports = static_cast<const uint16_t *>(q->quoted_transport);
      out += QString(udp ? "UDP SPORT=%1 DPORT=%2\n" : "TCP SPORT=%1 DPORT=%2\n")
                 .arg(qFromBigEndian(ports[0]))
                 .arg(qFromBigEndian(ports[1]));
      postText(s, 0, out);
      break;
    }
    case EVT_TRACE_START:
      // The start line is shown only with timestamps on; "Tracing " opens the quiet mode's line
      // that EVT_PROGRESS_END closes.
      if (s->timestamps) {
        postText(s, 0, "VKT trace started at " + timeText(s, s->start_time, true) + "\n");
      }
      if (s->verbosity == 0) postText(s, 0, "Tracing ");
      if (VKTThread *thread = currentEngineThread()) {
        thread->startTimeText = timeText(s, s->start_time, false);
      }
      break;
    case EVT_DEBUG_TEXT:
      if (data) postText(s, 3, QString::fromLocal8Bit(static_cast<const char *>(data)));
      break;
    case EVT_OPEN_CHECK_RESULT:
      // Only logged, at level 6, with errno as it stands at this callback; nothing reaches the
      // window.
      WriteLog(6, QString("EVT_OPEN_CHECK_RESULT: %1, errno=%2\n")
                      .arg(data ? *static_cast<const int32_t *>(data) : 0)
                      .arg(errno));
      break;
    case EVT_REPLY_MATCHED: {
      const auto *m = static_cast<const ReplyMatchInfo *>(data);
      // PTTL is the probe's 1-based TTL (hop_index + 1); without a matched probe it shows 0 and
      // the key from the reply itself.
      postText(s, 0,
               QString("SRC=%1 PTTL=%2 PSEQ=%3\n")
                   .arg(dotted(m->address))
                   .arg(m->probe ? m->probe->hop_index + 1 : 0)
                   .arg(m->probe ? m->probe->key : m->key));
      break;
    }
    case EVT_ICMP_ECHO_DETAIL: {
      const auto *e = static_cast<const IcmpEchoInfo *>(data);
      QString out = incoming(e->outer_ip, nullptr, "\\->ICMP+ICMP echo:  ");
      out += QString("ICMP echo ID=%1 SEQ=%2\n")
                 .arg(qFromBigEndian(e->echo->id))
                 .arg(qFromBigEndian(e->echo->sequence));
      postText(s, 0, out);
      break;
    }
    case EVT_ICMP_ERROR_DETAIL: {
      const auto *e = static_cast<const IcmpErrorInfo *>(data);
      QString out = incoming(e->outer_ip, e->icmp, "\\->ICMP+ICMP:  ");
      out += QString("ICMP echo ID=%1 SEQ=%2\n")
                 .arg(qFromBigEndian(e->quoted_icmp->id))
                 .arg(qFromBigEndian(e->quoted_icmp->sequence));
      postText(s, 0, out);
      break;
    }
    default: break;  // 60 to 72 and unknown events
  }
  return 0;
}

// Posts BeginReportEvent first, even without a model (then with sessId -1), and returns -10 when
// there is no model or no hop table. Otherwise it adds the results of each opened TTL from
// first_ttl_index, below VKT_HOP_COUNT, to the model, and returns the reply code of the last
// answered probe at or below vkt_last_hop_index, or -10 when none answered there.
int buildTraceReport(QObject *window, VKTSession *s, CRVRepModel *model) {
  int result = -10;
  if (window) {
    auto *begin = new BeginReportEvent();
    begin->sessId = model ? model->sessId : -1;
    QCoreApplication::postEvent(window, begin);
  }
  if (!model || !s->hops) return result;
  const int lastIndex = vkt_last_hop_index(s);
  int silentRun = 0;
  VKTTime end;
  // One moment for the whole report, so every probe's age is measured against the same end.
  now_timeval(&end);
  model->firstTtl = s->first_ttl_index;
  for (int i = s->first_ttl_index; i < s->hops_opened && i < VKT_HOP_COUNT; ++i) {
    WriteLog(6, QString("HopNo=%1").arg(i));
    const HopEntry &hop = s->hops[i];
    const HopEntry *next = i + 1 < VKT_HOP_COUNT ? &s->hops[i + 1] : nullptr;
    int kind = 0;
    // The marks are tested in order and a later one overrides an earlier: 1 when a FIN hop is
    // followed by a SYN hop that has replied, 2 when the next hop is the target index and first
    // reaches SYN_ACK, 3 for a hop with flag bit 1 after a long silent run.
    if (next && hop.tcp_state == TCP_STATE_FIN && next->tcp_state == TCP_STATE_SYN &&
        next->last_reply.seconds != 0) {
      kind = 1;
    }
    if (next && hop.tcp_state != TCP_STATE_SYN_ACK && next->tcp_state == TCP_STATE_SYN_ACK &&
        i + 1 == vkt_target_index(s)) {
      kind = 2;
    }
    // Example: first_ttl_index 1 and lastIndex 11 give a threshold of 5 silent hops, and the mark
    // also needs s->target_hop above 3.
    if ((hop.hop_flags & 1) && silentRun >= (lastIndex - s->first_ttl_index) / 2 &&
        s->target_hop > 3) {
      kind = 3;
    }
    // Every probe sent to the hop counts in its loss, answered or not; one still within its
    // lifetime when the run ended may yet be answered, so it says nothing.
    int lost = 0;
    for (const ProbeRecord *p = hop.hop_probes; p; p = p->next_in_hop) {
      // With timeout_ms 2000, a probe sent 2500 ms before end counts as lost and gets an empty
      // record, while one sent 1500 ms before is left out.
      if (p->replied_at.seconds == 0 && timediff_ms(p->sent_at, end) >= s->timeout_ms) {
        model->AddProbeResult(i + 1, QString(), false, 0.0, 0);
        lost += 1;
      }
    }
    if (hop.answered == 0) {
      // A TTL without an answer gets its record even when no probe of it has expired yet; one
      // to which no probe went out (its send failed) has nothing to report.
      if (lost == 0 && hop.hop_probes) model->AddProbeResult(i + 1, QString(), false, 0.0, 0);
      // silentRun grows with each silent TTL and feeds mark 3 of the hops after it.
      silentRun += 1;
      continue;
    }
    int counted = 0;
    for (const ProbeRecord *p = hop.hop_probes; p; p = p->next_in_hop) {
      WriteLog(6, QString("CountByHop=%1").arg(counted));
      if (p->replied_at.seconds == 0) continue;
      // result ends as the code of the last answered probe in loop order; hops beyond lastIndex
      // leave it alone.
      if (i <= lastIndex) result = p->reply_code;
      counted += 1;
      model->AddProbeResult(i + 1, dotted(p->replier), true, timediff_ms(p->sent_at, p->replied_at),
                            kind);
    }
    // A hop counted as answered that holds no replied probe still extends the silent run.
    silentRun = counted > 0 ? 0 : silentRun + 1;
  }
  model->targetIp = dotted(s->target_address);
  return result;
}

// *open is cleared first and set only for -1 with targetOpen above 0; -2 gives an empty status,
// and other codes outside 0 to 15 a numbered one.
QString exitStatusText(int lastReplyCode, int targetOpen, bool *open) {
  *open = false;
  if (lastReplyCode >= 0 && lastReplyCode <= 15) return vkt_unreach_name(lastReplyCode);
  if (lastReplyCode == -1) {
    *open = targetOpen > 0;
    return *open ? "TARGET OPEN" : "TARGET CLOSED";
  }
  if (lastReplyCode == -2) return {};
  return QString("Unknown ICMP code %1").arg(lastReplyCode);
}

void SendExitEvent(QObject *receiver, int errorCode, const QString &message, int lastReplyCode,
                   int targetOpen, int protocol, int sessId, const QString &errorStatus) {
  auto *event = new VKTExitEvent();
  event->sessId = sessId;
  event->errorCode = errorCode;
  event->errorMessage = message;
  event->lastReplyCode = lastReplyCode;
  event->protocol = protocol;
  WriteLog(6, QString("SendExitEvent: err=%1; errmsg=%2; icmp_type=%3; targ_open=%4; protocol=%5")
                  .arg(errorCode)
                  .arg(message)
                  .arg(lastReplyCode)
                  .arg(targetOpen)
                  .arg(protocol));
  event->statusText = exitStatusText(lastReplyCode, targetOpen, &event->targetOpen);
  // After an error the replies say nothing: "Unknown ICMP code -10" would only mislead.
  if (errorCode != 0) {
    event->statusText = errorStatus.isEmpty() ? QStringLiteral("Trace failed") : errorStatus;
    event->targetOpen = false;
  }
  // postEvent takes ownership of the event; without a receiver it is deleted here.
  if (receiver) {
    QCoreApplication::postEvent(receiver, event);
  } else {
    delete event;
  }
}

// The model comes from the current VKTThread only: called from another thread, the report gets no
// model, so the window receives BeginReportEvent and an exit event with sessId -1 and reply code
// -10.
void finishTrace(QObject *window, VKTSession *s, int errorCode, const QString &message,
                 const QString &errorStatus) {
  VKTThread *thread = currentEngineThread();
  const int lastReply = buildTraceReport(window, s, thread ? &thread->model : nullptr);
  SendExitEvent(window, errorCode, message, lastReply, s->target_state, s->protocol,
                thread ? thread->model.sessId : -1, errorStatus);
  WriteLog(6, "Throw termination exception (1)");
  // Set after the report and the exit event are posted; -1 is the value the stop test sets too.
  s->status = -1;
}
