// The responder's packets on bytes: probes are decoded with bounds checks,
// each answer is the right kind, well formed and checksummed, and each
// hostile change breaks exactly what it is meant to break.
#include <QtTest>

#include "responder_packets.h"

using namespace labwire;

namespace {

const uint32_t TRACER = 0xC6120001;  // 198.18.0.1
const uint32_t TARGET = 0xC6120202;  // 198.18.2.2
const uint32_t OTHER = 0xC612C801;   // 198.18.200.1

// Big-endian reads, the byte order of the wire.
uint16_t get16(const std::vector<uint8_t> &b, size_t at) {
  return uint16_t(b[at] << 8 | b[at + 1]);
}
uint32_t get32(const std::vector<uint8_t> &b, size_t at) {
  return uint32_t(get16(b, at)) << 16 | get16(b, at + 2);
}

// A probe datagram as a tracer would send it: protocol "udp", "tcp" (with
// `flags`) or "icmp" (echo request), with `data` payload bytes.
std::vector<uint8_t> probeBytes(const QString &protocol, uint8_t ttl, uint8_t flags = 0x02,
                                size_t data = 12) {
  std::vector<uint8_t> transport;
  uint8_t number = 0;
  if (protocol == "udp") {
    number = 17;
    transport = {0x9c, 0x40, 0x82, 0x9b, 0, 0, 0, 0};  // 40000 -> 33435
    // Only the low byte of the UDP length is written, so the value is right while 8 + data stays
    // below 256.
    transport[5] = uint8_t(8 + data);
  } else if (protocol == "tcp") {
    number = 6;
    transport.assign(20, 0);
    // Source port 40000 to port 80, with sequence 0x11223344 and acknowledgement 0xAABBCCDD, which
    // probesAreDecoded reads back.
    transport[0] = 0x9c, transport[1] = 0x40, transport[2] = 0, transport[3] = 80;
    transport[4] = 0x11, transport[5] = 0x22, transport[6] = 0x33, transport[7] = 0x44;
    transport[8] = 0xAA, transport[9] = 0xBB, transport[10] = 0xCC, transport[11] = 0xDD;
    // Data offset of 5 words: a 20-byte header with no options.
    transport[12] = 5 << 4;
    transport[13] = flags;
  } else {
    number = 1;
    // ICMP type 8, with id 0x1234 and sequence 7 as probesAreDecoded expects.
    transport = {8, 0, 0, 0, 0x12, 0x34, 0x00, 0x07};
  }
  // Payload bytes count up from 0x40, so a copied payload can be compared byte for byte.
  for (size_t i = 0; i < data; ++i) transport.push_back(uint8_t(0x40 + i));
  std::vector<uint8_t> d = ipHeader(number, TRACER, TARGET, ttl, transport.size(), 0x4242);
  d.insert(d.end(), transport.begin(), transport.end());
  return d;
}

// Falls back to a default Probe when parsing fails, so a broken builder shows up as wrong fields
// in the asserts.
Probe probe(const QString &protocol, uint8_t ttl = 3, uint8_t flags = 0x02, size_t data = 12) {
  const auto p = parseProbe(probeBytes(protocol, ttl, flags, data));
  return p ? *p : Probe{};
}

// Summing a header together with its own checksum field gives zero when the checksum is right. The
// length comes from the IHL nibble, so 0x45 sums 20 bytes.
bool ipHeaderSumsToZero(const std::vector<uint8_t> &d, size_t at) {
  return checksum(std::span(d).subspan(at, size_t(d[at] & 0x0F) * 4)) == 0;
}

bool transportSumsToZero(const std::vector<uint8_t> &d) {
  const std::span<const uint8_t> payload = std::span(d).subspan(20);
  // Protocol 1 is ICMP, whose checksum covers only the ICMP message. TCP and UDP also cover a
  // pseudo-header.
  if (d[9] == 1) return checksum(payload) == 0;
  const uint32_t from = get32(d, 12), to = get32(d, 16);
  // Pseudo-header: both addresses as 16-bit halves, the protocol, and the transport length. It is
  // passed as the starting sum.
  const uint32_t partial =
      (from >> 16) + (from & 0xFFFF) + (to >> 16) + (to & 0xFFFF) + d[9] + uint32_t(payload.size());
  return checksum(payload, partial) == 0;
}

}  // namespace

class TestResponderPackets : public QObject {
  Q_OBJECT
 private slots:
  void checksumOfTheClassicExample() {
    const std::vector<uint8_t> bytes{0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    // The four words sum to 0x2ddf0, which folds to 0xddf2, and its complement is 0x220d.
    QCOMPARE(checksum(bytes), uint16_t(0x220d));
    const std::vector<uint8_t> odd{0x01};  // padded with a zero byte
    // A lone byte is the high half of a word, 0x0100, so the result is 0xfeff.
    QCOMPARE(checksum(odd), uint16_t(~0x0100 & 0xFFFF));
  }

  void probesAreDecoded_data() {
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("data");
    QTest::newRow("udp") << "udp" << 0 << 12;
    QTest::newRow("tcp syn") << "tcp" << 0x02 << 0;
    QTest::newRow("tcp fin with data") << "tcp" << 0x01 << 7;
    QTest::newRow("icmp echo") << "icmp" << 0 << 30;
  }

  void probesAreDecoded() {
    QFETCH(QString, protocol);
    QFETCH(int, flags);
    QFETCH(int, data);
    std::vector<uint8_t> bytes = probeBytes(protocol, 5, uint8_t(flags), size_t(data));
    const size_t length = bytes.size();
    // The decoder must go by the IP total length, not the buffer size, so the 14 trailing bytes
    // must not reach the datagram.
    bytes.resize(length + 14, 0xEE);  // link padding after the datagram
    const auto p = parseProbe(bytes);
    QVERIFY(p);
    QCOMPARE(p->datagram.size(), length);
    QCOMPARE(p->ttl, uint8_t(5));
    QCOMPARE(p->source, TRACER);
    QCOMPARE(p->destination, TARGET);
    QCOMPARE(p->payloadLength, size_t(data));
    if (protocol == "icmp") {
      QCOMPARE(p->icmpType, uint8_t(8));
      QCOMPARE(p->echoId, uint16_t(0x1234));
      QCOMPARE(p->echoSequence, uint16_t(7));
    } else {
      QCOMPARE(p->sourcePort, uint16_t(40000));
      QCOMPARE(p->destinationPort, uint16_t(protocol == "udp" ? 33435 : 80));
    }
    if (protocol == "tcp") {
      QCOMPARE(p->sequence, 0x11223344u);
      QCOMPARE(p->acknowledgement, 0xAABBCCDDu);
      QCOMPARE(p->tcpFlags, uint8_t(flags));
    }
  }

  void malformedDatagramsAreRefused_data() {
    QTest::addColumn<int>("cut");     // bytes kept (0 = all)
    QTest::addColumn<int>("offset");  // byte to overwrite, -1 = none
    QTest::addColumn<int>("value");
    QTest::newRow("shorter than an IP header") << 19 << -1 << 0;
    // IHL 4 declares a 16-byte header, below the 20-byte minimum.
    QTest::newRow("IHL below 5") << 0 << 0 << 0x44;
    // IHL 15 declares 60 header bytes, more than the 40-byte TCP probe holds.
    QTest::newRow("IHL beyond the datagram") << 0 << 0 << 0x4F;
    QTest::newRow("version 6") << 0 << 0 << 0x65;
    // Offset 2 is the high byte of total length. 0x7F makes it at least 32512 bytes.
    QTest::newRow("total length beyond the bytes") << 0 << 2 << 0x7F;
    // 0x20 in byte 6 is the more-fragments flag.
    QTest::newRow("fragment") << 0 << 6 << 0x20;
    // 47 is none of ICMP, TCP or UDP.
    QTest::newRow("unknown protocol") << 0 << 9 << 47;
    // Total length 24 and a cut to 24 bytes keep the IP layer consistent, but only 4 of TCP's 20
    // header bytes are left.
    QTest::newRow("transport header cut") << 24 << 3 << 24;
  }

  void malformedDatagramsAreRefused() {
    QFETCH(int, cut);
    QFETCH(int, offset);
    QFETCH(int, value);
    std::vector<uint8_t> bytes = probeBytes("tcp", 3, 0x02, 0);
    if (offset >= 0) bytes[size_t(offset)] = uint8_t(value);
    // Overwriting happens before cutting, so an offset beyond a cut is never written.
    if (cut > 0) bytes.resize(size_t(cut));
    QVERIFY(!parseProbe(bytes));
  }

  void answers_data() {
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("hostile");
    QTest::addColumn<QString>("expected");  // "icmp T/C", "tcp FLAGS", "none"
    QTest::newRow("host: echo request") << "icmp" << 0 << "host"
                                        << "none"
                                        << "icmp 0/0";
    QTest::newRow("host: udp") << "udp" << 0 << "host"
                               << "none"
                               << "icmp 3/3";
    // TCP flag values: 20 is RST+ACK, 18 is SYN+ACK, and 4 is RST.
    QTest::newRow("host: tcp syn") << "tcp" << 0x02 << "host"
                                   << "none"
                                   << "tcp 20";
    QTest::newRow("host: tcp syn+ack") << "tcp" << 0x12 << "host"
                                       << "none"
                                       << "tcp 4";
    // A RST probe gets no answer.
    QTest::newRow("host: tcp rst") << "tcp" << 0x04 << "host"
                                   << "none"
                                   << "none";
    QTest::newRow("synack: syn") << "tcp" << 0x02 << "synack"
                                 << "none"
                                 << "tcp 18";
    QTest::newRow("synack: fin") << "tcp" << 0x01 << "synack"
                                 << "none"
                                 << "tcp 20";
    QTest::newRow("synack: udp") << "udp" << 0 << "synack"
                                 << "none"
                                 << "none";
    QTest::newRow("echo: tcp") << "tcp" << 0x02 << "echo"
                               << "none"
                               << "none";
    QTest::newRow("router: udp") << "udp" << 0 << "time-exceeded"
                                 << "none"
                                 << "icmp 11/0";
    QTest::newRow("router: echo") << "icmp" << 0 << "time-exceeded"
                                  << "none"
                                  << "icmp 11/0";
    QTest::newRow("unreachable: tcp") << "tcp" << 0x02 << "port-unreachable"
                                      << "none"
                                      << "icmp 3/3";
    QTest::newRow("hostile quote turns echo into an error") << "icmp" << 0 << "host"
                                                            << "quote-ihl15"
                                                            << "icmp 11/0";
    QTest::newRow("outer IHL keeps the answer") << "tcp" << 0x02 << "host"
                                                << "outer-ihl-low"
                                                << "tcp 20";
    QTest::newRow("none") << "udp" << 0 << "none"
                          << "none"
                          << "none";
  }

  void answers() {
    QFETCH(QString, protocol);
    QFETCH(int, flags);
    QFETCH(QString, answer);
    QFETCH(QString, hostile);
    QFETCH(QString, expected);
    Settings settings;
    // Every name in the rows must be known, since the optionals are dereferenced without a check.
    settings.answer = *answerFromName(answer.toStdString());
    settings.hostile = *hostileFromName(hostile.toStdString());
    const std::vector<uint8_t> reply = buildReply(probe(protocol, 3, uint8_t(flags)), settings);
    QString kind = "none";
    if (!reply.empty()) {
      // Byte 9 is the protocol. For ICMP, bytes 20 and 21 are type and code. For TCP, byte 33 is
      // the flags byte.
      kind = reply[9] == 1   ? QString("icmp %1/%2").arg(reply[20]).arg(reply[21])
             : reply[9] == 6 ? QString("tcp %1").arg(reply[20 + 13])
                             : QString("protocol %1").arg(reply[9]);
    }
    QCOMPARE(kind, expected);
  }

  void repliesAreWellFormed_data() {
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("reusedTtl");
    QTest::addColumn<int>("from");
    QTest::newRow("echo reply") << "icmp" << 0 << "host" << false << 0;
    QTest::newRow("port unreachable") << "udp" << 0 << "host" << false << 0;
    QTest::newRow("time exceeded from elsewhere")
        << "tcp" << 0x02 << "time-exceeded" << false << int(OTHER);
    QTest::newRow("rst+ack to syn") << "tcp" << 0x02 << "rst" << false << 0;
    QTest::newRow("rst to syn+ack") << "tcp" << 0x12 << "rst" << false << 0;
    QTest::newRow("syn+ack, reused ttl") << "tcp" << 0x02 << "synack" << true << 0;
    QTest::newRow("echo reply, reused ttl") << "icmp" << 0 << "echo" << true << 0;
  }

  void repliesAreWellFormed() {
    QFETCH(QString, protocol);
    QFETCH(int, flags);
    QFETCH(QString, answer);
    QFETCH(bool, reusedTtl);
    QFETCH(int, from);
    const Probe p = probe(protocol, 4, uint8_t(flags));
    Settings settings;
    settings.answer = *answerFromName(answer.toStdString());
    settings.reusedTtl = reusedTtl;
    settings.from = uint32_t(from);
    const std::vector<uint8_t> r = buildReply(p, settings);
    // 28 bytes: an IP header plus at least 8 bytes of ICMP or TCP.
    QVERIFY(r.size() >= 28);
    QCOMPARE(r[0], uint8_t(0x45));
    QCOMPARE(size_t(get16(r, 2)), r.size());
    QVERIFY(ipHeaderSumsToZero(r, 0));
    QVERIFY(transportSumsToZero(r));
    // TTL is a fixed 64, or with reusedTtl the TTL 4 the probe arrived with.
    QCOMPARE(r[8], uint8_t(reusedTtl ? 4 : 64));
    // `from` 0 means the reply comes from the probe's destination.
    QCOMPARE(get32(r, 12), from ? uint32_t(from) : TARGET);
    QCOMPARE(get32(r, 16), TRACER);
    // ICMP type 0 is echo reply, so any other type here is an error message.
    if (r[9] == 1 && r[20] != 0) {  // an error quotes the whole probe
      // The quote starts after 28 bytes. A UDP probe of 20 + 8 + 12 = 40 bytes gives a 68-byte
      // reply.
      QCOMPARE(r.size(), 28 + p.datagram.size());
      QVERIFY(std::equal(p.datagram.begin(), p.datagram.end(), r.begin() + 28));
    } else if (r[9] == 1) {  // echo reply keeps id, sequence and data
      QCOMPARE(r.size(), p.datagram.size());
      // From byte 24 on come id, sequence and data. The type and checksum before them change.
      QVERIFY(std::equal(p.datagram.begin() + 24, p.datagram.end(), r.begin() + 24));
    } else {  // TCP: ports swapped, sequence space acknowledged
      QCOMPARE(get16(r, 20), p.destinationPort);
      QCOMPARE(get16(r, 22), p.sourcePort);
      const uint8_t replyFlags = r[33];
      // With ACK set, the SYN counts as one: 0x11223344 + 1 + 12 gives 0x11223351. Without ACK,
      // the RST's sequence is the probe's acknowledgement.
      if (replyFlags & 0x10) {
        QCOMPARE(get32(r, 28), p.sequence + 1 + uint32_t(p.payloadLength));
      } else {
        QCOMPARE(get32(r, 24), p.acknowledgement);
      }
    }
  }

  void hostileChanges_data() {
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("hostile");
    for (const char *protocol : {"udp", "tcp", "icmp"}) {
      for (const char *hostile : {"truncated-quote", "quote-ihl15", "quote-too-long",
                                  "outer-ihl-low", "quoted-protocol"}) {
        QTest::addRow("%s %s", protocol, hostile) << protocol << hostile;
      }
    }
  }

  void hostileChanges() {
    QFETCH(QString, protocol);
    QFETCH(QString, hostile);
    const Probe p = probe(protocol, 3, 0x02);
    Settings settings;
    settings.answer = Answer::TimeExceeded;
    settings.hostile = *hostileFromName(hostile.toStdString());
    settings.from = OTHER;
    const std::vector<uint8_t> r = buildReply(p, settings);
    QVERIFY(r.size() >= 28 + 20 + 4);
    QCOMPARE(r[20], uint8_t(11));
    QCOMPARE(get32(r, 12), OTHER);
    // outer-ihl-low changes only the outer version/IHL byte. The ICMP message and the full quote
    // must still be intact.
    if (hostile == "outer-ihl-low") {
      QCOMPARE(r[0], uint8_t(0x44));
      QVERIFY(transportSumsToZero(r));
      QCOMPARE(r.size(), 28 + p.datagram.size());
      return;
    }
    // The reply itself stays valid: only its quote lies.
    QCOMPARE(r[0], uint8_t(0x45));
    QVERIFY(ipHeaderSumsToZero(r, 0));
    QVERIFY(transportSumsToZero(r));
    const std::vector<uint8_t> quote(r.begin() + 28, r.end());
    if (hostile == "truncated-quote") {
      // The probe's 20-byte IP header and its first 4 transport bytes, unchanged.
      QCOMPARE(quote.size(), size_t(24));
      QVERIFY(std::equal(quote.begin(), quote.end(), p.datagram.begin()));
    } else if (hostile == "quote-ihl15") {
      QCOMPARE(quote[0], uint8_t(0x4F));
      // IHL 15 claims 60 header bytes plus 8 transport bytes, more than the quote holds.
      QVERIFY(quote.size() < 60 + 8);  // claims more header than is quoted
    } else if (hostile == "quote-too-long") {
      QCOMPARE(quote[0], uint8_t(0x46));  // claims 24 header bytes: the transport bytes move
      QVERIFY(std::equal(quote.begin() + 20, quote.end(), p.datagram.begin() + 20));
    } else if (hostile == "quoted-protocol") {
      // The quoted protocol becomes TCP or UDP, unlike the probe's. The quote's header checksum is
      // still valid, so only the protocol lies.
      QVERIFY(quote[9] != p.protocol);
      QVERIFY(quote[9] == 6 || quote[9] == 17);
      QVERIFY(ipHeaderSumsToZero(quote, 0));
    }
  }

  void reusedTtlIsWhatWasLeft_data() {
    QTest::addColumn<int>("arrivingTtl");
    QTest::addColumn<bool>("reused");
    QTest::addColumn<int>("expected");
    QTest::newRow("fixed") << 1 << false << 64;
    // With reuse, the reply TTL is whatever TTL the probe arrived with, even 1.
    QTest::newRow("reused 1") << 1 << true << 1;
    QTest::newRow("reused 200") << 200 << true << 200;
  }

  void reusedTtlIsWhatWasLeft() {
    QFETCH(int, arrivingTtl);
    QFETCH(bool, reused);
    QFETCH(int, expected);
    Settings settings;
    settings.reusedTtl = reused;
    QCOMPARE(int(replyTtl(probe("udp", uint8_t(arrivingTtl)), settings)), expected);
  }

  void names() {
    QCOMPARE(answerFromName("bogus"), std::nullopt);
    QCOMPARE(hostileFromName("bogus"), std::nullopt);
    QCOMPARE(parseDotted("198.18.0.1"), std::optional<uint32_t>(TRACER));
    QCOMPARE(parseDotted("198.18.0"), std::nullopt);
    QCOMPARE(dotted(OTHER), std::string("198.18.200.1"));
  }
};

QTEST_GUILESS_MAIN(TestResponderPackets)
#include "tst_responder_packets.moc"
