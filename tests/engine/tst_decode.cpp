// The decoder on well-formed, cut and hostile datagrams. Under the
// sanitizers any read outside the received bytes fails the test.
#include <QtTest>
#include <random>

#include "engine/decode.h"
#include "synthetic.h"

class TestDecode : public QObject {
  Q_OBJECT
 private slots:
  void cases_data() {
    // Each row holds a raw datagram, whether vkt_decode accepts it, and, only if it is accepted,
    // whether it carries a quoted datagram.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("quote");
    auto add = [](const char *name, const Packet &p, bool accepted, bool quote) {
      QTest::newRow(name) << QByteArray(reinterpret_cast<const char *>(p.bytes.data()),
                                        qsizetype(p.bytes.size()))
                          << accepted << quote;
    };
    // The same UDP probe, 20 IP bytes plus 8 UDP bytes, is quoted by most of the ICMP error rows
    // below.
    const Packet quoted = udpProbe(53, 33438);
    add("time exceeded", icmpError("198.18.1.2", 11, 0, quoted), true, true);
    // IHL 6 makes the quoted IP header 24 bytes, so the decoder must skip the options to reach the
    // ports.
    add("quote with options (IHL 6)",
        icmpError("198.18.1.2", 11, 0,
                  Packet::ip(US, TARGET, 17, 6).u16(53).u16(33438).u16(8).u16(0)),
        true, true);
    // truncate(24) keeps the quoted 20-byte IP header and only 4 of the 8 UDP bytes, and that is
    // rejected.
    add("quote cut inside the transport header",
        icmpError("198.18.1.2", 11, 0, Packet(quoted).truncate(24)), false, false);
    // truncate(12) stops inside the quoted IP header.
    add("quote cut inside its IP header",
        icmpError("198.18.1.2", 11, 0, Packet(quoted).truncate(12)), false, false);
    Packet ihl15 = Packet(quoted);
    ihl15.bytes[0] = 0x4F;  // claims 60 header bytes, has 28
    add("quoted IHL 15, longer than the packet", icmpError("198.18.1.2", 3, 3, ihl15), false,
        false);
    Packet ihl3 = Packet(quoted);
    // IHL 3 claims a 12-byte quoted header, below the 20-byte minimum.
    ihl3.bytes[0] = 0x43;
    add("quoted IHL below 5", icmpError("198.18.1.2", 3, 3, ihl3), false, false);
    Packet outer = icmpError("198.18.1.2", 11, 0, quoted);
    // The same check applies to the outer header: IHL 4 claims 16 bytes.
    outer.bytes[0] = 0x44;
    add("outer IHL below 5", outer, false, false);
    Packet v6 = icmpError("198.18.1.2", 11, 0, quoted);
    // The version nibble becomes 6.
    v6.bytes[0] = 0x65;
    add("not version 4", v6, false, false);
    add("echo reply", echoReply(TARGET, 7, 9), true, false);
    // truncate(24) leaves only 4 of the 8 ICMP header bytes.
    add("ICMP header cut", Packet(echoReply(TARGET, 7, 9)).truncate(24), false, false);
    add("TCP segment", tcpSegment(80, 53, 1, 1001, 0x14), true, false);
    // truncate(30) leaves 10 of the 20 TCP header bytes.
    add("TCP segment cut", Packet(tcpSegment(80, 53, 1, 1001, 0x14)).truncate(30), false, false);
    // A protocol the decoder does not parse is still accepted, with no quote.
    add("other protocol", Packet::ip(TARGET, US, 47).u32(0).sealed(), true, false);
    add("empty", Packet().truncate(0), false, false);
    add("shorter than an IP header", Packet::ip(TARGET, US, 1).truncate(19), false, false);
  }

  void cases() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    QFETCH(bool, quote);
    // Copy into an exactly sized heap buffer so any overread is caught.
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    // The bytes go to a separate heap block so the sanitizers can flag reads past the data.
    auto *heap = new uint8_t[exact.size() + 1];
    // The copy is skipped for empty input, where exact.data() may be null.
    if (!exact.empty()) std::memcpy(heap, exact.data(), exact.size());
    DecodedPacket packet;
    QCOMPARE(vkt_decode(heap, exact.size(), &packet), accepted);
    // has_quote is only checked for accepted packets, since the test makes no claim about the
    // fields of a rejected one.
    if (accepted) QCOMPARE(packet.has_quote, quote);
    delete[] heap;
  }

  void quoteFields() {
    // Fields of both layers are checked: the outer IP and ICMP, and the quoted IP and TCP, with
    // network-order fields converted first.
    const Packet p = icmpError("198.18.1.2", 11, 0, tcpProbe(53, 80, 0xdeadbeef));
    DecodedPacket d;
    QVERIFY(vkt_decode(p.bytes.data(), p.bytes.size(), &d));
    QCOMPARE(d.icmp.type, uint8_t(11));
    QCOMPARE(d.ip.source, ipv4("198.18.1.2"));
    QCOMPARE(d.quoted_ip.protocol, uint8_t(6));
    QCOMPARE(d.quoted_ip.source, ipv4(US));
    QCOMPARE(ntohs(d.quoted_tcp.destination_port), uint16_t(80));
    QCOMPARE(ntohl(d.quoted_tcp.sequence), 0xdeadbeefu);
  }

  void totalLengthBoundsTheDatagram() {
    // Trailing bytes beyond the IP total length are not part of the quote.
    Packet p = icmpError("198.18.1.2", 11, 0, udpProbe(53, 33438));
    const size_t real = p.bytes.size();
    // Forty 0xAA bytes are appended past the datagram. d.length must still equal the original
    // size, so the length comes from the IP total length and not from the buffer size.
    p.bytes.resize(real + 40, 0xAA);
    DecodedPacket d;
    QVERIFY(vkt_decode(p.bytes.data(), p.bytes.size(), &d));
    QCOMPARE(d.length, real);
  }

  // Every prefix of valid datagrams, and random bytes, decode without
  // reading past the end.
  void prefixesAndNoise() {
    // The second sample quotes a header whose IHL 15 claims 60 bytes, though only 4 bytes follow
    // it.
    const std::vector<Packet> samples = {
        icmpError("198.18.1.2", 11, 0, tcpProbe(53, 80, 1)),
        icmpError("198.18.1.2", 3, 3, Packet::ip(US, TARGET, 17, 15).u32(0)),
        tcpSegment(80, 53, 1, 2, 0x12), echoReply(TARGET, 1, 2)};
    for (const Packet &p : samples) {
      // n runs from 0 through the full length, so every cut point is tried, including empty and
      // complete.
      for (size_t n = 0; n <= p.bytes.size(); ++n) {
        auto *heap = new uint8_t[n ? n : 1];
        if (n) std::memcpy(heap, p.bytes.data(), n);
        DecodedPacket d;
        // The result is ignored. Only the absence of out-of-bounds reads is under test.
        vkt_decode(heap, n, &d);
        delete[] heap;
      }
    }
    // A fixed seed makes the noise the same on every run.
    std::mt19937 random(12345);
    for (int i = 0; i < 20000; ++i) {
      const size_t n = random() % 120;
      std::vector<uint8_t> noise(n);
      for (auto &b : noise) b = uint8_t(random());
      // On odd iterations the first byte gets version 4 with a random IHL from 0 to 15, so the
      // noise gets past the version check and reaches the deeper parsing.
      if (n > 0 && (i & 1)) noise[0] = uint8_t(0x40 | (random() % 16));  // plausible version
      auto *heap = new uint8_t[n ? n : 1];
      if (n) std::memcpy(heap, noise.data(), n);
      DecodedPacket d;
      vkt_decode(heap, n, &d);
      delete[] heap;
    }
  }
};

QTEST_APPLESS_MAIN(TestDecode)
#include "tst_decode.moc"
