// The program's engine callbacks: the text, level and fatality of every
// error, the texts the trace log shows for events, and the exit event.
#include <arpa/inet.h>

#include <QtTest>
#include <cerrno>

#include "engine/codes.h"
#include "engine/session.h"
#include "event_sink.h"
#include "services/engine_callbacks.h"

namespace {

// The new session's owner is the sink, so everything the handlers post lands there. Name
// resolution is off. The caller frees the session with vkt_session_free.
VKTSession *sessionFor(EventSink *sink) {
  VKTSession *s = vkt_session_new();
  s->owner = sink;
  s->resolve_names = 0;
  return s;
}

}  // namespace

class TestEngineCallbacks : public QObject {
  Q_OBJECT
 private slots:
  // There is one row per engine code. A level of -1 means no log event is expected. A message of
  // "-" means the code is not fatal: no exit event is posted and the status stays 0.
  void errors_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("level");  // -1: nothing posted
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");  // "-": not fatal

    // Only -34, -33, -30 and -18 receive "x" as data (see textData below), which is why "x"
    // appears in their texts.
    QTest::newRow("-34") << -34 << 0 << 1 << "BIOCIMMEDIATE: x"
                         << "-";
    QTest::newRow("-33") << -33 << 0 << 2
                         << "The network device \"eth9\" isn't available to VKT.  Try another or "
                            "fix:\nERROR: x\n"
                         << "The network device \"eth9\" isn't available to VKT.  Try another or "
                            "fix:\nERROR: x\n";
    QTest::newRow("-32") << -32 << 0 << 2
                         << "Unable to locate a local interface with IP address 10.9.9.9\n"
                         << "Unable to locate a local interface with IP address 10.9.9.9\n";
    QTest::newRow("-29") << -29 << 0 << 2 << "WSAStartup"
                         << "WSAStartup";
    QTest::newRow("-27") << -27 << 0 << 2 << "select"
                         << "select";
    QTest::newRow("-12") << -12 << 0 << 1
                         << "TCP flags are selected automatically using (-E) option.\n\t\t\t"
                            "Ignoring adaptive Engine (-E) option and using FINs-only (-F).\n"
                         << "-";
    QTest::newRow("-10") << -10 << 0 << 1
                         << "You already asked to use a random source port.\n\t\t\tIgnoring "
                            "request to set specific source port.\n"
                         << "-";
    QTest::newRow("-9") << -9 << 0 << 1
                        << "I can't display hostnames (-h) unless I resolve them.\n\t\t\t"
                           "Ignoring your request not to resolve DNS.\n"
                        << "-";
    QTest::newRow("-2") << -2 << 0 << 1
                        << "I can't display hostnames (-h) unless I resolve them.\n\t\t\t"
                           "Ignoring your request to display hostnames exclusively.\n"
                        << "-";
    QTest::newRow("-1") << -1 << 0 << 1
                        << "TCP flags are selected automatically using (-E) option.\n\t\t\t"
                           "Ignoring FINs-only (-F) option and using adaptive Engine.\n"
                        << "-";
    // The exit message can differ from the log text. For -31, -30 and -19 it drops the trailing
    // newline.
    QTest::newRow("-31") << -31 << 0 << 2 << "Failed to discover an appropriate interface.\n"
                         << "Failed to discover an appropriate interface.";
    QTest::newRow("-30") << -30 << 0 << 2 << "x\n"
                         << "x";
    QTest::newRow("-28") << -28 << 0 << 2 << "read"
                         << "read";
    QTest::newRow("-26") << -26 << 0 << 1 << "The Quillnet lookup failed.\n"
                         << "-";
    // The log text depends on the session protocol. With protocol 0 it adds a hint about raw TCP
    // sockets, and with protocol 1 it is just "sendto". Both exit messages end with the text for
    // errno, which is set to ENETUNREACH below.
    QTest::newRow("-24 TCP") << -24 << 0 << 2
                             << "sendto Your platform may prevent you from using raw TCP "
                                "sockets.\n      Try UDP-based tracing instead using the \"-u\" "
                                "option.\n"
                             << "sendto: Network is unreachable";
    QTest::newRow("-24 UDP") << -24 << 1 << 2 << "sendto"
                             << "sendto: Network is unreachable";
    // The exit message differs from the log text here.
    QTest::newRow("-23") << -23 << 0 << 2 << "malloc()"
                         << "Not enought of memory";
    QTest::newRow("-22") << -22 << 0 << 2 << "IP_HDRINCL"
                         << "IP_HDRINCL";
    QTest::newRow("-21") << -21 << 0 << 1 << "WSAIoctl"
                         << "-";
    QTest::newRow("-20") << -20 << 0 << 2 << "bind"
                         << "bind";
    QTest::newRow("-19") << -19 << 0 << 2 << "raw socket: Network is unreachable\n"
                         << "raw socket: Network is unreachable";
    QTest::newRow("-18") << -18 << 0 << 2 << "Unknown host: x\n"
                         << "Unknown host: x\n";
    QTest::newRow("-17") << -17 << 0 << 1 << "getsockname"
                         << "-";
    QTest::newRow("-16") << -16 << 0 << 1 << "UDP connect(); unable to determine interface"
                         << "-";
    QTest::newRow("-15") << -15 << 0 << 1 << "socket"
                         << "-";
    QTest::newRow("-14") << -14 << 0 << 1 << "Unable to set TZ to UTC.\n"
                         << "-";
    QTest::newRow("-13") << -13 << 0 << 2
                         << "Net interface names are limited to 64 characters. (e.g., \"eth0\" "
                            "or \"ppp0\" or \"10.10.10.10\")\n"
                         << "Net interface names are limited to 64 characters. (e.g., \"eth0\" "
                            "or \"ppp0\" or \"10.10.10.10\")\n";
    // Code -11 expects no log and no exit, as do 60 and -35 below.
    QTest::newRow("-11 unassigned") << -11 << 0 << -1 << ""
                                    << "-";
    QTest::newRow("-4") << -4 << 0 << 1 << "Disabling FINs-only mode while using UDP.\n"
                        << "-";
    QTest::newRow("-3") << -3 << 0 << 1 << "Disabling adaptive mode while using UDP.\n"
                        << "-";
    QTest::newRow("60 ignored") << 60 << 0 << -1 << ""
                                << "-";
    QTest::newRow("-35 ignored") << -35 << 0 << -1 << ""
                                 << "-";
  }

  void errors() {
    QFETCH(int, code);
    QFETCH(int, protocol);
    QFETCH(int, level);
    QFETCH(QString, text);
    QFETCH(QString, message);
    EventSink sink;
    VKTSession *s = sessionFor(&sink);
    s->protocol = protocol;
    s->device_name = "eth9";
    s->given_interface = "10.9.9.9";
    const char *data = "x";
    // Every other code gets a null data pointer.
    const bool textData = code == -34 || code == -33 || code == -30 || code == -18;
    // errno is set before the call, because some texts include its description. ENETUNREACH gives
    // "Network is unreachable", as in the -24 and -19 rows.
    errno = ENETUNREACH;
    engineErrorHandler(s, code, textData ? (void *)data : nullptr);
    // Events are handled before any check, since the handler only posts them.
    sink.deliver();
    if (level < 0) {
      QVERIFY(sink.logs.empty());
    } else {
      QCOMPARE(sink.logs.size(), size_t(1));
      QCOMPARE(sink.logs[0].level, level);
      QCOMPARE(sink.logs[0].text, text);
    }
    const bool fatal = message != "-";
    // A code is fatal exactly when its message is not "-". A fatal code also sets the session
    // status to -1.
    QCOMPARE(sink.exits.size(), size_t(fatal ? 1 : 0));
    QCOMPARE(s->status, fatal ? -1 : 0);
    if (fatal) {
      QCOMPARE(sink.exits[0].errorCode, code);
      QCOMPARE(sink.exits[0].errorMessage, message);
      // -10 stands for no reply at all. The exitStatus row "nothing answered" shows the same
      // value.
      QCOMPARE(sink.exits[0].lastReplyCode, -10);  // nothing answered
      // An error, not an unknown reply code.
      QCOMPARE(sink.exits[0].statusText, QString(code == -24 ? "Send error" : "Trace failed"));
      // A fatal error also posts exactly one BeginReport event.
      QCOMPARE(sink.beginReports, 1);
    }
    vkt_session_free(s);
  }

  // Without the raw-socket right the message says what is missing and how to give it, in the
  // trace log and in the message box, and the status says so too.
  void rawSocketRightMissing_data() {
    QTest::addColumn<int>("error");
    QTest::newRow("EPERM") << EPERM;
    QTest::newRow("EACCES") << EACCES;
  }
  void rawSocketRightMissing() {
    QFETCH(int, error);
    EventSink sink;
    VKTSession *s = sessionFor(&sink);
    errno = error;
    // With errno EPERM or EACCES, both the log and the exit message explain the missing right. The
    // command is built from applicationFilePath, so the expected text names this test binary.
    engineErrorHandler(s, ERR_RAW_SOCKET_FAILED, nullptr);
    sink.deliver();
    QCOMPARE(sink.logs.size(), size_t(1));
    QCOMPARE(sink.exits.size(), size_t(1));
    const QString command = "sudo setcap cap_net_raw+ep " + QCoreApplication::applicationFilePath();
    for (const QString &text : {sink.logs[0].text, sink.exits[0].errorMessage}) {
      QVERIFY2(text.contains("CAP_NET_RAW"), qPrintable(text));
      QVERIFY2(text.contains(command), qPrintable(text));
      QVERIFY2(text.contains("make run"), qPrintable(text));
    }
    QCOMPARE(sink.logs[0].level, 2);
    QCOMPARE(sink.exits[0].errorCode, int(ERR_RAW_SOCKET_FAILED));
    QCOMPARE(sink.exits[0].statusText, QString("No raw-socket right"));
    vkt_session_free(s);
  }

  // Each of -8, -7, -6, -5 and -25 reads its own data from the pointer it is given. All post at
  // level 1, and none is fatal.
  void warningsWithData() {
    EventSink sink;
    VKTSession *s = sessionFor(&sink);
    s->protocol = 1;
    s->dport = 65504;
    int32_t low = 40, high = 16385, cymru = 2;
    char port[] = "65530";
    // A length of 40 is raised to 60. The 16385 below is cut to 16384. The starting port "65530"
    // falls back to the session's dport of 65504.
    engineErrorHandler(s, -8, &low);
    engineErrorHandler(s, -7, &high);
    engineErrorHandler(s, -6, port);
    // With both sources set and a value of 2 passed, the text says Cymru was selected and then
    // refuses both requests.
    s->use_cymru = s->use_radb = 1;
    engineErrorHandler(s, -5, &cymru);
    HopEntry hop;
    hop.tcp_state = 7;
    // Pairs the hop with hop number 4. A tcp_state of 7 prints as 0x7.
    BadStateInfo bad{&hop, 4};
    engineErrorHandler(s, -25, &bad);
    sink.deliver();
    // The level-1 texts joined in call order, so the expected string follows the order of the five
    // calls.
    QCOMPARE(sink.text(1),
             QString("Packet length 40 is too low.  Will use 60 instead.\n"
                     "Packet length 16385 is too high.  Will use 16384 instead.\n"
                     "Starting UDP port 65530 is too high.  Will start with 65504 instead.\n"
                     "Only one ASN lookup source may be used--you selected Cymru.\n\t\t\t"
                     "Ignoring your request to use RADB.\n\t\t\tIgnoring your request to use "
                     "Cymru.\n"
                     "Bad state 0x7 for hop 4\n"));
    QVERIFY(sink.exits.empty());
    QCOMPARE(s->status, 0);
    vkt_session_free(s);
  }

  // Each row gives the level-0 text expected from one event. An empty string means nothing is
  // posted at level 0.
  void events_data() {
    QTest::addColumn<int>("event");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("verbosity");
    QTest::addColumn<QString>("text");
    QTest::newRow("ICMP send") << int(EVT_PROBE_SENDING) << 2 << 2 << "SENT ICMP TTL=5\n";
    QTest::newRow("UDP send") << int(EVT_PROBE_SENDING) << 1 << 2 << "SENT UDP  TTL=5 DPORT=85\n";
    // At verbosity 0 the newline is posted even though the session is quiet. At verbosity 1
    // nothing reaches level 0.
    QTest::newRow("progress end ignores quiet") << int(EVT_PROGRESS_END) << 0 << 0 << "\n";
    QTest::newRow("progress end verbose") << int(EVT_PROGRESS_END) << 0 << 1 << "";
    QTest::newRow("tracing") << int(EVT_TRACE_START) << 0 << 0 << "Tracing ";
    QTest::newRow("banner ICMP") << int(EVT_TRACE_BANNER) << 2 << 0
                                 << "TTL VKT trace to 198.18.3.2/icmp\n";
    QTest::newRow("banner UDP") << int(EVT_TRACE_BANNER) << 1 << 0
                                << "TTL VKT trace to 198.18.3.2:80-85/udp\n";
    QTest::newRow("source") << int(EVT_SOURCE_ADDRESS) << 0 << 1 << "198.18.0.1:53\n";
    QTest::newRow("hop end") << int(EVT_HOP_END) << 0 << 0 << "ms\n";
    QTest::newRow("no reply UDP") << int(EVT_TARGET_NO_REPLY) << 1 << 0
                                  << "**  [80-85/udp no reply from target]  Use -VV to see "
                                     "packets.\n";
    // Event 62 posts nothing at level 0.
    QTest::newRow("reserved 62 posts nothing") << 62 << 0 << 1 << "";
  }

  void events() {
    QFETCH(int, event);
    QFETCH(int, protocol);
    QFETCH(int, verbosity);
    QFETCH(QString, text);
    EventSink sink;
    VKTSession *s = sessionFor(&sink);
    s->protocol = protocol;
    s->verbosity = verbosity;
    s->quiet = 1;
    s->source_address = inet_addr("198.18.0.1");
    s->target_address = inet_addr("198.18.3.2");
    int32_t last = 5;
    ProbeSendInfo send{4, 77, 0, 5};
    // Only EVT_PROBE_SENDING reads a ProbeSendInfo. Every other event gets a pointer to the int 5.
    void *data = event == EVT_PROBE_SENDING ? (void *)&send : (void *)&last;
    engineEventHandler(s, event, data);
    sink.deliver();
    QCOMPARE(sink.text(0), text);
    vkt_session_free(s);
  }

  void detailLinesShowTheReceivedHeader() {
    EventSink sink;
    VKTSession *s = sessionFor(&sink);
    IpHeader outer{}, quoted{};
    outer.source = inet_addr("198.18.1.2");
    outer.protocol = 1;
    outer.ttl = 63;
    quoted.protocol = 17;
    quoted.ttl = 1;
    // Type 11 with code 0 shows as "TTL exceeded". The ports are stored in network order and shown
    // as 53 and 33438.
    IcmpHeader icmp{11, 0, 0, 0, 0};
    UdpHeader udp{htons(53), htons(33438), 0, 0};
    IcmpQuoteInfo quote{&quoted, &outer, &udp, &icmp};
    engineEventHandler(s, EVT_ICMP_UDP_DETAIL, &quote);
    sink.deliver();
    QCOMPARE(sink.text(),
             QString("INCOMING IP:  SRC=198.18.1.2 PROTO=1 TTL=63\n\\->ICMP+UDP:  TTL exceeded; "
                     "UDP SPORT=53 DPORT=33438\n"));
    vkt_session_free(s);
  }

  void whoisTextIsPostedUnchanged() {
    EventSink sink;
    VKTSession *s = sessionFor(&sink);
    // The % sequences must reach the log as they are, so the handler must not treat this text as a
    // format. The expected level is 3.
    char text[] = "100% of %s done\n";
    engineEventHandler(s, EVT_DEBUG_TEXT, text);
    sink.deliver();
    QCOMPARE(sink.logs.size(), size_t(1));
    QCOMPARE(sink.logs[0].level, 3);
    QCOMPARE(sink.logs[0].text, QString("100% of %s done\n"));
    vkt_session_free(s);
  }

  void hopReplyPieces() {
    EventSink sink;
    VKTSession *s = sessionFor(&sink);
    s->protocol = 0;
    s->dport = 80;
    s->target_state = 1;
    ProbeRecord target;
    target.reply_code = -1;
    target.replier = inet_addr("198.18.3.2");
    // The sent and replied times differ by 2500 in the second member, which shows as 2.5 in the
    // text.
    target.sent_at = {100, 0};
    target.replied_at = {100, 2500};
    postHopReply(s, &target, 0);
    postHopReply(s, &target, target.replier);
    ProbeRecord code16 = target;
    code16.reply_code = 16;
    postHopReply(s, &code16, 0);
    ProbeRecord silent;
    postHopReply(s, &silent, 0);
    sink.deliver();
    // The four calls are joined into one string. The replier-less record called silent adds
    // nothing that shows.
    QCOMPARE(sink.text(), QString(" [target open] 198.18.3.2:80 2.5/2.5 [icmp code 16] "
                                  "198.18.3.2 2.5"));
    vkt_session_free(s);
  }

  // A lastReply of -1 means TARGET OPEN only when openCount is positive (2 here); with -1 or 0 it
  // means TARGET CLOSED. A value of -2 gives no status. A value of 3 gives "port unreachable". Any
  // other value gives "Unknown ICMP code N", including -10.
  void exitStatus_data() {
    QTest::addColumn<int>("lastReply");
    QTest::addColumn<int>("openCount");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("open");
    QTest::newRow("target open") << -1 << 2 << "TARGET OPEN" << true;
    QTest::newRow("target closed") << -1 << -1 << "TARGET CLOSED" << false;
    QTest::newRow("UDP target") << -1 << 0 << "TARGET CLOSED" << false;
    QTest::newRow("TTL exceeded") << -2 << 0 << "" << false;
    QTest::newRow("port unreachable") << 3 << 0 << "port unreachable" << false;
    QTest::newRow("code 16") << 16 << 0 << "Unknown ICMP code 16" << false;
    QTest::newRow("nothing answered") << -10 << 0 << "Unknown ICMP code -10" << false;
  }

  void exitStatus() {
    QFETCH(int, lastReply);
    QFETCH(int, openCount);
    QFETCH(QString, status);
    QFETCH(bool, open);
    EventSink sink;
    // The error code 0 and the empty message make this a normal end, so only the reply code and
    // open count decide the status.
    SendExitEvent(&sink, 0, QString(), lastReply, openCount, 0);
    sink.deliver();
    QCOMPARE(sink.exits.size(), size_t(1));
    QCOMPARE(sink.exits[0].statusText, status);
    QCOMPARE(sink.exits[0].targetOpen, open);
    QCOMPARE(sink.exits[0].errorCode, 0);
  }
};

// QCoreApplication is enough here, because the tests only post and deliver events.
QTEST_GUILESS_MAIN(TestEngineCallbacks)
#include "tst_engine_callbacks.moc"
