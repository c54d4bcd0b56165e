// The default printers: exact texts of every error, warning and event, the
// stream each goes to, the status a fatal code leaves, and the hop line.
#include <arpa/inet.h>

#include <QtTest>
#include <cerrno>
#include <functional>

#include "capture.h"
#include "engine/clock.h"
#include "engine/codes.h"
#include "engine/printers.h"
#include "engine/session.h"

namespace {

uint32_t ip(const char *dotted) {
  // Network byte order, matching the replier and source fields the printers format.
  return inet_addr(dotted);
}

// A session that never asks DNS, so texts show dotted addresses.
VKTSession *quietSession() {
  VKTSession *s = vkt_session_new();
  s->resolve_names = 0;
  return s;
}

using Setup = std::function<void(VKTSession *)>;
// Setup for cases that change nothing in the fresh session.
const Setup none = [](VKTSession *) {};

struct Printed {
  std::string output;
  std::string error;
};

// Sends both default streams into memory streams for one call and returns their text. The handlers
// under test write to whatever vkt_set_default_streams installed.
template <typename Print>
Printed printedBy(Print print) {
  char *outBuffer = nullptr, *errBuffer = nullptr;
  size_t outSize = 0, errSize = 0;
  FILE *out = open_memstream(&outBuffer, &outSize);
  FILE *err = open_memstream(&errBuffer, &errSize);
  vkt_set_default_streams(out, err);
  print();
  // The streams are uninstalled before they are closed, so any later print in the same test can't
  // reach a closed FILE.
  vkt_set_default_streams(nullptr, nullptr);
  std::fclose(out);
  std::fclose(err);
  // Only after fclose do outBuffer and outSize hold the final text. The explicit size keeps any
  // embedded NUL. open_memstream allocates the buffers with malloc, hence free.
  Printed p{std::string(outBuffer, outSize), std::string(errBuffer, errSize)};
  std::free(outBuffer);
  std::free(errBuffer);
  return p;
}

// A probe answered 1.5 ms after sending, which gives the "1.5" in every hop line. The printers
// show its hop index plus one as PTTL: hop 3 prints PTTL=4.
ProbeRecord answered(const char *replier, int32_t code, int16_t hop = 2) {
  ProbeRecord p;
  p.hop_index = hop;
  p.replier = ip(replier);
  p.reply_code = code;
  p.sent_at = {1000, 250000};
  p.replied_at = {1000, 251500};  // 1.5 ms later
  return p;
}

}  // namespace

class TestPrinters : public QObject {
  Q_OBJECT
 private slots:
  void errorTexts() {
    struct Case {
      int32_t code;
      Setup setup;
      // Handed to the handler as its data argument: a text, a number or nothing, depending on the
      // code.
      const void *data;
      const char *text;
      bool toOutput;   // standard output instead of the error stream
      int32_t status;  // session status afterwards
    };
    // printf directives as data. The expected text contains them verbatim, so the unknown-host
    // message must print the name as text, not use it as a format.
    const char *hostile = "%s%n%x";
    // One length below and one above the limits. The expected texts show 60 and 16384 used
    // instead.
    int32_t lowLength = 40, highLength = 16385;
    // Data for the -5 warning. With it the text names the chosen source and says the other two
    // requests are ignored.
    int32_t sourceCymru = 2;
    auto tcp = [](VKTSession *s) { s->protocol = VKT_PROTO_TCP; };
    auto udp = [](VKTSession *s) { s->protocol = VKT_PROTO_UDP; };
    const std::vector<Case> cases = {
        {-34, none, "x", "BIOCIMMEDIATE: x", false, 0},
        {-33, [](VKTSession *s) { s->device_name = "eth9"; }, "gone",
         "The network device \"eth9\" isn't available to VKT.  Try another or fix:\nERROR: gone\n",
         false, -14},
        {-32, [](VKTSession *s) { s->given_interface = "10.9.9.9"; }, nullptr,
         "VKT: Unable to locate a local interface with IP address 10.9.9.9\n", false, -13},
        {-31, none, nullptr, "VKT: Failed to discover an appropriate interface.\n", false, -12},
        {-30, none, "boom", "VKT: boom\n", false, -11},
        {-29, none, nullptr, "WSAStartup: Permission denied\n", false, -10},
        {-28, none, nullptr, "read: Permission denied\n", false, -9},
        {-27, none, nullptr, "select: Permission denied\n", false, -8},
        {-26, [](VKTSession *s) { s->use_radb = 1; }, nullptr, "The RADB lookup failed.\n", true,
         0},
        {-26, [](VKTSession *s) { s->use_cymru = 1; }, nullptr, "The Cymru lookup failed.\n", true,
         0},
        {-26, [](VKTSession *s) { s->use_ris = 1; }, nullptr, "The RIPE NCC RIS lookup failed.\n",
         true, 0},
        {-26, none, nullptr, "The Quillnet lookup failed.\n", true, 0},
        {-24, tcp, nullptr,
         "sendto: Permission denied\nVKT:  Your platform may prevent you from using raw TCP "
         "sockets.\n      Try UDP-based tracing instead using the \"-u\" option.\n",
         false, -7},
        {-24, udp, nullptr, "sendto: Permission denied\n", false, -7},
        {-23, none, nullptr, "malloc(): Permission denied\n", false, -6},
        {-22, none, nullptr, "VKT: IP_HDRINCL: Permission denied\n", false, -5},
        {-21, none, nullptr, "VKT: WSAIoctl: Permission denied\n", false, 0},
        {-20, none, nullptr, "VKT: bind: Permission denied\n", false, -4},
        {-19, none, nullptr, "VKT: raw socket: Permission denied\n", false, -3},
        {-18, none, "no.such.host", "VKT: Unknown host: no.such.host\n", false, -2},
        {-18, none, hostile, "VKT: Unknown host: %s%n%x\n", false, -2},
        {-17, none, nullptr, "getsockname: Permission denied\n", false, 0},
        {-16, none, nullptr,
         "VKT: UDP connect(); unable to determine interface: Permission denied\n", false, 0},
        {-15, none, nullptr, "socket: Permission denied\n", false, 0},
        {-14, none, nullptr, "VKT: Unable to set TZ to UTC.\n", false, 0},
        {-13, none, nullptr,
         "Net interface names are limited to 64 characters. (e.g., \"eth0\" or \"ppp0\" or "
         "\"10.10.10.10\")\n",
         false, -1},
        {-12, none, nullptr,
         "VKT warning: TCP flags are selected automatically using (-E) option.\n\t\t\tIgnoring "
         "adaptive Engine (-E) option and using FINs-only (-F).\n",
         false, 0},
        {-10, none, nullptr,
         "VKT warning: You already asked to use a random source port.\n\t\t\tIgnoring request to "
         "set specific source port.\n",
         false, 0},
        {-9, none, nullptr,
         "VKT warning: I can't display hostnames (-h) unless I resolve them.\n\t\t\tIgnoring "
         "your request not to resolve DNS.\n",
         false, 0},
        {-8, none, &lowLength, "VKT warning: Packet length 40 is too low.  Will use 60 instead.\n",
         false, 0},
        {-7, none, &highLength,
         "VKT warning: Packet length 16385 is too high.  Will use 16384 instead.\n", false, 0},
        {-6,
         [](VKTSession *s) {
           s->protocol = VKT_PROTO_UDP;
           // The "will start with" value in the -6 text comes from dport. The requested port comes
           // from the data string "65530".
           s->dport = 65504;
         },
         "65530",
         "VKT warning: Starting UDP port 65530 is too high.  Will start with 65504 instead.\n",
         false, 0},
        {-5,
         [](VKTSession *s) {
           s->use_cymru = 1;
           s->use_radb = 1;
         },
         &sourceCymru,
         "VKT warning: Only one ASN lookup source may be used--you selected Cymru.\n\t\t\tIgnoring "
         "your request to use RADB.\n\t\t\tIgnoring your request to use Cymru.\n",
         false, 0},
        {-4, none, nullptr, "VKT warning: Disabling FINs-only mode while using UDP.\n", false, 0},
        {-3, none, nullptr, "VKT warning: Disabling adaptive mode while using UDP.\n", false, 0},
        {-2, none, nullptr,
         "VKT warning: I can't display hostnames (-h) unless I resolve them.\n\t\t\tIgnoring "
         "your request to display hostnames exclusively.\n",
         false, 0},
        {-1, none, nullptr,
         "VKT warning: TCP flags are selected automatically using (-E) option.\n\t\t\tIgnoring "
         "FINs-only (-F) option and using adaptive Engine.\n",
         false, 0},
        {60, none, nullptr, "", false, 0},
        {61, none, nullptr, "", false, 0},
    };

    // Each case gets a fresh session, so a status left by one fatal code can't carry into the
    // next.
    for (const Case &c : cases) {
      VKTSession *s = quietSession();
      c.setup(s);
      const Printed printed = printedBy([&] {
        // errno is set just before the call, so every message that adds the system error text ends
        // in "Permission denied".
        errno = EACCES;
        // The handler takes a non-const void pointer, while the table holds const data.
        vkt_default_error_handler(s, c.code, const_cast<void *>(c.data));
      });
      const QByteArray label = QByteArray("code ") + QByteArray::number(c.code);
      // The stream the case doesn't expect must stay empty. So a warning printed to both, or to
      // the wrong one, fails.
      QVERIFY2((c.toOutput ? printed.error : printed.output).empty(), label);
      QCOMPARE(QString::fromStdString(c.toOutput ? printed.output : printed.error),
               QString::fromUtf8(c.text));
      QVERIFY2(s->status == c.status, label);
      // vkt_is_fatal must agree with the status the handler leaves. For example, -21 prints but
      // leaves 0, while -20 leaves -4.
      QCOMPARE(vkt_is_fatal(c.code), c.status != 0);
      vkt_session_free(s);
    }
  }

  void eventTexts() {
    struct Case {
      int32_t event;
      Setup setup;
      const void *data;
      const char *text;
    };
    int32_t four = 4, eleven = 11, twelve = 12;
    int16_t hop4 = 4;
    // ProbeSendInfo as the texts read it: the third field holds the flags and the fourth the TTL.
    // For the UDP case TTL 5 gives DPORT 33433 + 5 = 33438.
    ProbeSendInfo syn{2, 1000, TCP_SYN, 3}, synAck{2, 7, TCP_SYN | TCP_ACK, 3}, udpFive{4, 0, 0, 5};
    uint8_t abc[8] = {'a', 'b', 'c', 0};
    VKTPacketTemplate empty{}, withPayload{};
    // The buffer ends in a NUL, but only payload_length 3 decides how much is shown.
    withPayload.payload = abc;
    withPayload.payload_length = 3;
    // Checksums are stored in network order, and the texts show the host value 0x1234 or 0xbeef.
    withPayload.udp.checksum = htons(0x1234);
    withPayload.tcp.checksum = htons(0xbeef);
    // A run reported at TTL 5 of length 1 prints "TTL 5". Length 3 prints "TTLs 3 through 5", that
    // is 5 − 3 + 1.
    NeglectedRun one{5, 1}, three{5, 3};
    CheckCounters counters{2, 1, 3};
    ProbeRecord probe = answered("198.18.2.2", -1, 3);
    ReplySource source{ip("198.18.2.2"), &probe};
    ReplyMatchInfo match{ip("198.18.2.2"), &probe, 1234};
    IpHeader outer{}, quoted{};
    outer.source = ip("198.18.1.1");
    outer.protocol = 1;
    outer.ttl = 63;
    outer.destination = ip("198.18.0.2");
    quoted.protocol = 17;
    quoted.ttl = 1;
    // IcmpHeader starts with type and code: 11/0 is time exceeded, 3/13 the "prohibited"
    // unreachable.
    IcmpHeader timeExceeded{11, 0, 0, 0, 0}, unreachable{3, 13, 0, 0, 0};
    UdpHeader quotedUdp{htons(53), htons(33438), 0, 0};
    TcpHeader quotedTcp{};
    quotedTcp.source_port = htons(53);
    quotedTcp.destination_port = htons(80);
    quotedTcp.sequence = htonl(1000);
    IcmpQuoteInfo udpQuote{&quoted, &outer, &quotedUdp, &timeExceeded};
    IpHeader quotedForTcp = quoted;
    quotedForTcp.protocol = 6;
    IcmpQuoteInfo tcpQuote{&quotedForTcp, &outer, &quotedTcp, &unreachable};
    TcpHeader reply{};
    reply.flags = TCP_SYN | TCP_ACK;
    reply.sequence = htonl(5);
    reply.acknowledgement = htonl(1001);
    // Echo identifier 4321 and sequence 7, in network order as on the wire.
    IcmpHeader echo{0, 0, 0, htons(4321), htons(7)};
    IcmpEchoInfo echoInfo{&outer, &echo};
    IpHeader quotedEcho = quoted;
    quotedEcho.protocol = 1;
    IcmpErrorInfo echoError{&outer, &timeExceeded, &quotedEcho, &echo};
    IpHeader foreign = outer;
    foreign.protocol = 47;
    const char *hostile = "50% done %s%n\n";

    // Builds a setup that only sets the protocol, or only the verbosity.
    auto proto = [](int32_t p) { return [p](VKTSession *s) { s->protocol = p; }; };
    auto verbose = [](int32_t v) { return [v](VKTSession *s) { s->verbosity = v; }; };

    const std::vector<Case> cases = {
        {1,
         [](VKTSession *s) {
           s->sport = 19021;
           s->dport = 21;
         },
         nullptr, "Autoconfigured to source port 19021, destination port 21.\n"},
        {2, [](VKTSession *s) { s->source_address = ip("198.18.0.1"); }, nullptr,
         "198.18.0.1:53\n"},
        {2,
         [](VKTSession *s) {
           s->source_address = ip("198.18.0.1");
           s->random_sport = 1;
           s->sport = 40000;
         },
         nullptr, "198.18.0.1:40000 (pseudo-random)\n"},
        {2,
         [](VKTSession *s) {
           s->source_address = ip("198.18.0.1");
           s->protocol = VKT_PROTO_ICMP;
         },
         nullptr, "198.18.0.1\n"},
        {3, none, &syn, "SENT TCP  TTL=3 SEQ=1000 FLAGS=0x2 ( SYN )\n"},
        {3, proto(VKT_PROTO_TCP_PORTS), &synAck, "SENT TCP  TTL=3 SEQ=7 FLAGS=0x12 ( ACK SYN )\n"},
        {3,
         [](VKTSession *s) {
           s->protocol = VKT_PROTO_UDP;
           s->dport = 33433;
         },
         &udpFive, "SENT UDP  TTL=5 DPORT=33438\n"},
        {3, proto(VKT_PROTO_ICMP), &udpFive, "SENT ICMP  TTL=5\n"},
        {4, none, &empty, "Payload:  Length=0  Contents=EMPTY\n"},
        {4, none, &withPayload, "Payload:  Length=3  Contents=\"abc\"\n"},
        {5, none, &withPayload, "UDP Checksum = 0x1234\n"},
        {6, none, &withPayload, "TCP Checksum = 0xbeef\n"},
        {7, none, &hop4, "Upping states of the hops following 4\n"},
        {8, [](VKTSession *s) { s->target_hop = 7; }, nullptr, "Concluding with 8 hops.\n"},
        {9, [](VKTSession *s) { s->target_hop = 3; }, nullptr, "T\n"},
        {9, none, nullptr, "\n"},
        {9, verbose(1), nullptr, ""},
        {9, [](VKTSession *s) { s->quiet = 1; }, nullptr, ""},
        {10, [](VKTSession *s) { s->use_radb = 1; }, nullptr,
         "Using RADB for in-line AS resolution...\n"},
        {10, [](VKTSession *s) { s->use_cymru = 1; }, nullptr,
         "Using Cymru for bulk AS resolution...\n"},
        {10, [](VKTSession *s) { s->use_ris = 1; }, nullptr,
         "Using RIPE NCC RIS for bulk AS resolution...\n"},
        {10, none, nullptr, "Using Quillnet for bulk AS resolution...\n"},
        {11, [](VKTSession *s) { s->target_address = ip("198.18.9.1"); }, &twelve,
         "TTL VKT trace to 198.18.9.1:80/tcp\n"},
        {11,
         [](VKTSession *s) {
           s->target_address = ip("198.18.9.1");
           s->protocol = VKT_PROTO_UDP;
           s->dport = 33434;
         },
         &twelve, "TTL VKT trace to 198.18.9.1:33434-33446/udp\n"},
        {11,
         [](VKTSession *s) {
           s->target_address = ip("198.18.9.1");
           s->protocol = VKT_PROTO_TCP_PORTS;
           s->dport = 5000;
         },
         &four, "TTL VKT trace to 198.18.9.1:5000-5004/tcp\n"},
        {11,
         [](VKTSession *s) {
           s->target_address = ip("198.18.9.1");
           s->protocol = VKT_PROTO_ICMP;
         },
         &four, "TTL VKT trace to 198.18.9.1/icmp\n"},
        {11,
         [](VKTSession *s) {
           s->target_address = ip("198.18.9.1");
           s->protocol = VKT_PROTO_RFC1393;
         },
         &four, "TTL VKT trace to 198.18.9.1/rfc1393\n"},
        {12, none, &one, "**  [neglected] no reply packets received from TTL 5\n"},
        {12, none, &three, "**  [neglected] no reply packets received from TTLs 3 through 5\n"},
        {13, none, nullptr, "**  [firewall] the next gateway may statefully inspect packets\n"},
        {14, none, nullptr,
         "**  [firewall] the next gateway may implement a flag-based state filter\n"},
        {15, none, nullptr,
         "**  [4.2-3 BSD bug?] the next gateway may errantly reply with reused TTLs\n"},
        {16, none, &four, " 5 "},
        {16, none, &eleven, "12 "},
        {18, none, nullptr, "ms\n"},
        {19, [](VKTSession *s) { s->sequence_anomaly = 1; }, &four,
         "**  [80/tcp sequence anomaly from target]  Try advanced options (use -VV to see "
         "packets).\n"},
        {19,
         [](VKTSession *s) {
           s->protocol = VKT_PROTO_UDP;
           s->dport = 33434;
         },
         &twelve, "**  [33434-33446/udp no reply from target]  Use -VV to see packets.\n"},
        {19, none, &four,
         "**  [80/tcp no reply from target]  Try advanced options (use -VV to see packets).\n"},
        {19, proto(VKT_PROTO_ICMP), &four,
         "**  [icmp no reply from target]  Try advanced options (use -VV to see packets).\n"},
        {19,
         [](VKTSession *s) {
           s->protocol = VKT_PROTO_TCP_PORTS;
           s->dport = 5000;
         },
         &four, "**  [5000-5004/tcp no reply from target]  Use -VV to see packets.\n"},
        {21, none, nullptr, ""},
        {22, none, &four, "No reply on TTL 4\n"},
        {23, none, nullptr, "*"},
        {24, none, &four, "TTL 4 timed out, (resending)\n"},
        {25, none, &four, "TTL 4 timed out, (giving up)\n"},
        {26, [](VKTSession *s) { s->hops_opened = 7; }, &counters,
         "| hilength 7, last_return 2\n| no_reply 1, ahead_limit 5\n| num_hops 0, need_reply 3\n"},
        {27, none, nullptr, "VKT can't reliably round-trip.  Close-proximity filter in the way?\n"},
        {28, none, nullptr, "I still have unanswered hops.\n"},
        {29, none, nullptr, "I'm too far ahead, returning.\n"},
        {30, none, nullptr,
         "I know the distance to the target, but I have gaps to fill.  Returning...\n"},
        {31, none, nullptr, "Everyone either responded or timed out.  "},
        {32, none, nullptr, "\nNo match in sequence check, looking for a match inside seq-.\n"},
        {33, none, nullptr, "No match in seq-, looking for a match inside seq+len.\n"},
        {34, none, nullptr, "No match in seq+len, looking for a match inside last resort loop.\n"},
        {35, none, nullptr, "(packet not meant for us, skip)\n"},
        {36, none, &source, "SRC=198.18.2.2 PTTL=4\nTarget's ACK was not incremented.  "},
        {37, [](VKTSession *s) { s->payload_length = 20; }, &source,
         "SRC=198.18.2.2 PTTL=4\nTarget's RST relates to the ISN + payload length (20).  "},
        {38, none, &source, "SRC=198.18.2.2 PTTL=4\nTarget's ACK was way off.  "},
        {39, none, nullptr, "(duplicate packet, skip)\n"},
        {40, none, nullptr, "!"},
        {41, none, &match, "SRC=198.18.2.2 PTTL=4 PSEQ=1234\n"},
        {42, none, nullptr, "."},
        {43, none, nullptr, "Port 80/tcp appears to be closed; target sent RST.\n"},
        {44, none, nullptr, "Port 80/tcp open; target attempted handshake.\n"},
        {45, none, nullptr, "Received new data from packet capture; processing.\n"},
        {46, verbose(3), nullptr, "?"},
        {46, verbose(4), nullptr, "Not for us\n"},
        {47, none, &udpQuote,
         "INCOMING IP:  SRC=198.18.1.1 PROTO=17 TTL=1\n\\->ICMP+UDP:  TTL exceeded; UDP SPORT=53 "
         "DPORT=33438\n"},
        {48, [](VKTSession *s) { s->dport = 33433; }, &quotedUdp, "RCVD ICMP SEQ=5 "},
        {49, none, &tcpQuote,
         "INCOMING IP:  SRC=198.18.1.1 PROTO=6 TTL=1\n\\->ICMP+TCP:  unreachable; TCP SPORT=53 "
         "DPORT=80\n"},
        {50, none, &quotedTcp, "RCVD ICMP SEQ=1000 "},
        {51, none, &reply, "RCVD TCP  FLAGS=0x12 ( SYN ACK ) SEQ=5 ACK=1001 "},
        {52, verbose(4), &foreign, "Incoming datagram contains unsupported protocol 47.\n"},
        {52, verbose(5), &foreign,
         "Incoming datagram contains unsupported protocol 47.\n\t(from 198.18.1.1 to "
         "198.18.0.2)\n"},
        {53, [](VKTSession *s) { s->device_name = "eth0"; }, nullptr, "Using device eth0, "},
        {54, [](VKTSession *s) { s->isn = 1234; }, nullptr, "Initial Sequence Number = 1234\n"},
        {55, none, nullptr, "Tracing "},
        {55, verbose(1), nullptr, ""},
        {56, none, nullptr, "Left dispatch.\n"},
        {57, none, hostile, "50% done %s%n\n"},
        {58, none, nullptr, "?"},
        {73, none, &echoInfo,
         "INCOMING IP:  SRC=198.18.1.1 PROTO=1 TTL=63\n\\->ICMP+ICMP echo:  ICMP echo ID=4321 "
         "SEQ=7\n"},
        {74, none, &echo, "RCVD ICMP echo ID=4321 SEQ=7 "},
        {75, none, &echoError,
         "INCOMING IP:  SRC=198.18.1.1 PROTO=1 TTL=1\n\\->ICMP+ICMP:  TTL exceeded; ICMP echo "
         "ID=4321 SEQ=7\n"},
        {76, none, &unreachable, "RCVD ICMP type=3 code=13 "},
    };

    // Every event goes to standard output, so the error stream must stay empty in each case.
    for (const Case &c : cases) {
      VKTSession *s = quietSession();
      c.setup(s);
      const Printed printed =
          printedBy([&] { vkt_default_event_handler(s, c.event, const_cast<void *>(c.data)); });
      QVERIFY2(printed.error.empty(), QByteArray::number(c.event));
      if (printed.output != c.text) {
        // QCOMPARE inside the loop doesn't say which table row failed, so the event number is
        // logged first.
        qWarning("event %d", c.event);
      }
      QCOMPARE(QString::fromStdString(printed.output), QString::fromUtf8(c.text));
      // EVT_TRACE_DONE is the only event in the table that changes the session status, setting it
      // to -100.
      QCOMPARE(s->status, c.event == EVT_TRACE_DONE ? -100 : 0);
      vkt_session_free(s);
    }
  }

  void hopLine_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("sameReplier");
    QTest::addColumn<int>("targetState");
    QTest::addColumn<bool>("lookups");
    QTest::addColumn<int>("asn");
    QTest::addColumn<QString>("netname");
    QTest::addColumn<QString>("text");

    // Code -2 (TTL exceeded) adds no bracket, leaving the address and the 1.5 ms time.
    QTest::newRow("TTL exceeded") << 0 << -2 << false << 0 << false << 0 << ""
                                  << " 198.18.1.1 1.5";
    // The same replier as the previous probe at this hop prints only "/" and the time.
    QTest::newRow("same replier") << 0 << -2 << true << 0 << false << 0 << ""
                                  << "/1.5";
    QTest::newRow("unreachable code 3") << 1 << 3 << false << 0 << false << 0 << ""
                                        << " [port unreachable] 198.18.1.1 1.5";
    QTest::newRow("code 13") << 2 << 13 << false << 0 << false << 0 << ""
                             << " [prohibited] 198.18.1.1 1.5";
    // Codes the name table lacks, above 15 or below -2, print as a raw "icmp code".
    QTest::newRow("code 16 has no name") << 0 << 16 << false << 0 << false << 0 << ""
                                         << " [icmp code 16] 198.18.1.1 1.5";
    QTest::newRow("code below -2") << 0 << -3 << false << 0 << false << 0 << ""
                                   << " [icmp code -3] 198.18.1.1 1.5";
    // Both target_state 2 here and 1 in the port-per-probe row print "target open". -1 prints
    // "target closed".
    QTest::newRow("TCP target open") << 0 << -1 << false << 2 << false << 0 << ""
                                     << " [target open] 198.18.1.1:80 1.5";
    QTest::newRow("TCP target closed") << 0 << -1 << false << -1 << false << 0 << ""
                                       << " [target closed] 198.18.1.1:80 1.5";
    QTest::newRow("port-per-probe target") << 4 << -1 << false << 1 << false << 0 << ""
                                           << " [target open] 198.18.1.1:80 1.5";
    QTest::newRow("UDP target") << 1 << -1 << false << 0 << false << 0 << ""
                                << " [target] 198.18.1.1:80 1.5";
    QTest::newRow("ICMP target") << 2 << -1 << false << 0 << false << 0 << ""
                                 << " [target] 198.18.1.1 1.5";
    // With lookups on, an AS of 0 and no net name print as "AS?" and "Net?".
    QTest::newRow("unknown AS and net") << 0 << -2 << false << 0 << true << 0 << ""
                                        << " [AS?] [Net?] 198.18.1.1 1.5";
    QTest::newRow("known AS and net") << 0 << -2 << false << 0 << true << 3320 << "DTAG"
                                      << " [3320] [DTAG] 198.18.1.1 1.5";
    // The net name is copied as text even when it contains format directives.
    QTest::newRow("net name is not a format") << 0 << -2 << false << 0 << true << 1 << "%s%n"
                                              << " [1] [%s%n] 198.18.1.1 1.5";
  }

  void hopLine() {
    QFETCH(int, protocol);
    QFETCH(int, code);
    QFETCH(bool, sameReplier);
    QFETCH(int, targetState);
    QFETCH(bool, lookups);
    QFETCH(int, asn);
    QFETCH(QString, netname);
    QFETCH(QString, text);

    VKTSession *s = quietSession();
    s->protocol = protocol;
    s->target_state = targetState;
    s->lookup_asns = s->lookup_netnames = lookups;
    const ProbeRecord probe = answered("198.18.1.1", code);
    const QByteArray name = netname.toUtf8();
    // Fields: AS number, net name (null when empty), the replier before this one, and the probe.
    // Passing the probe's own replier produces the "same replier" case.
    HopReplyInfo info{asn, netname.isEmpty() ? nullptr : name.constData(),
                      sameReplier ? probe.replier : 0, &probe};
    QCOMPARE(QString::fromStdString(vkt_hop_reply_text(s, info)), text);
    vkt_session_free(s);
  }

  void hopLineSkipsUnanswered() {
    VKTSession *s = quietSession();
    ProbeRecord probe = answered("198.18.1.1", -2);
    // A zero reply time means the probe was never answered, and the hop line then prints nothing
    // for it.
    probe.replied_at = {};
    HopReplyInfo info{0, nullptr, 0, &probe};
    QCOMPARE(vkt_hop_reply_text(s, info), std::string());
    vkt_session_free(s);
  }

  void addressFormWithNames() {
    VKTSession *s = vkt_session_new();
    const uint32_t loopback = ip("127.0.0.1");
    QCOMPARE(QString::fromStdString(vkt_address_form(s, loopback)),
             QString("localhost (127.0.0.1)"));
    // hostnames_only drops the parenthesised address. resolve_names = 0 then wins over it and
    // prints the address only.
    s->hostnames_only = 1;
    QCOMPARE(QString::fromStdString(vkt_address_form(s, loopback)), QString("localhost"));
    s->resolve_names = 0;
    QCOMPARE(QString::fromStdString(vkt_address_form(s, loopback)), QString("127.0.0.1"));
    vkt_session_free(s);
  }

  void finishTimes() {
    VKTSession *s = quietSession();
    // With local_time off the time zone prints as GMT or UTC.
    s->local_time = 0;
    s->timestamps = 1;
    VKTTime now;
    now_timeval(&now);
    // Start 2 s ago and finish 1 s ago. The elapsed time reads 2.xx s, tracing took 1.00 s, and
    // resolving took the 1.xx s from finish until now.
    s->start_time = {now.seconds - 2, now.microseconds};
    s->finish_time = {now.seconds - 1, now.microseconds};
    const QRegularExpression plain(
        "^VKT trace finished at \\d\\d-[A-Z][a-z]{2}-\\d\\d \\d\\d:\\d\\d:\\d\\d (GMT|UTC) "
        "\\(2\\.\\d\\ds elapsed\\)\\n$");
    const QString quiet = QString::fromStdString(vkt_event_text(s, EVT_TRACE_FINISHED_AT, nullptr));
    QVERIFY2(plain.match(quiet).hasMatch(), qPrintable(quiet));

    s->verbosity = 1;
    s->lookup_asns = 1;
    const QRegularExpression detailed(
        "elapsed\\)\\nTime spent tracing: 1\\.00s, resolving: 1\\.\\d\\ds\\n$");
    const QString verbose =
        QString::fromStdString(vkt_event_text(s, EVT_TRACE_FINISHED_AT, nullptr));
    QVERIFY2(detailed.match(verbose).hasMatch(), qPrintable(verbose));

    const QString started = QString::fromStdString(vkt_event_text(s, EVT_TRACE_START, nullptr));
    QVERIFY2(started.startsWith("VKT trace started at ") && started.endsWith("\n"),
             qPrintable(started));
    vkt_session_free(s);
  }

  void timediff() {
    QCOMPARE(timediff_ms({10, 0}, {10, 1500}), 1.5);
    // 10.999999 s to 11.000001 s is 2 µs, which is 0.002 ms.
    QCOMPARE(timediff_ms({10, 999999}, {11, 1}), 0.002);
    QCOMPARE(timediff_ms({11, 0}, {10, 0}), -1000.0);
    // Far apart: computed in 64 bits, no overflow of seconds x 1000.
    QCOMPARE(timediff_ms({0, 0}, {2000000000, 0}), 2e12);
  }

  void unreachNames() {
    // Codes 0 through 15 have names. 16 and negative codes return null, which the hop line prints
    // as "icmp code N".
    QCOMPARE(QString(vkt_unreach_name(0)), QString("net unreachable"));
    QCOMPARE(QString(vkt_unreach_name(15)), QString("precedence cutoff"));
    QVERIFY(vkt_unreach_name(16) == nullptr);
    QVERIFY(vkt_unreach_name(-1) == nullptr);
  }

  void installedHandlersReceiveEverything() {
    EngineCapture capture;
    VKTSession *s = quietSession();
    // vkt_raise_error returns true for a warning and false for a fatal error. The capture keeps
    // both codes in order, along with the text each would print.
    QVERIFY(vkt_raise_error(s, WRN_UDP_DROPS_FIN));
    QVERIFY(!vkt_raise_error(s, ERR_NO_ROUTE_INTERFACE));
    QCOMPARE(capture.errorCodes(), (std::vector<int32_t>{-4, -31}));
    QCOMPARE(capture.errors[1].text,
             std::string("VKT: Failed to discover an appropriate interface.\n"));
    vkt_session_free(s);
  }
};

QTEST_APPLESS_MAIN(TestPrinters)
#include "tst_printers.moc"
