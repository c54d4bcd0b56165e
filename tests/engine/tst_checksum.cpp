// Internet checksums on known vectors and against a plain reference sum.
#include <arpa/inet.h>

#include <QtTest>
#include <cstring>

#include "engine/checksum.h"

namespace {

// Straightforward one's-complement sum, written independently of the engine.
uint16_t reference(const std::vector<uint8_t> &bytes) {
  uint64_t sum = 0;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    const uint16_t hi = bytes[i];
    const uint16_t lo = i + 1 < bytes.size() ? bytes[i + 1] : 0;
    sum += uint16_t(hi << 8 | lo);
  }
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  // Folding adds the carries above bit 15 back in until none remain. The complement is then the
  // checksum in host order, which is why the tests compare it against ntohs of the engine's
  // result. For {'a','b','c'} the sum is 0x6162 + 0x6300, because the trailing odd byte is paired
  // with a zero low byte.
  return uint16_t(~sum);
}

// The 20 bytes are copied over sizeof ip, so they line up with the fields only if IpHeader has the
// 20-byte wire layout. Bytes 10 and 11, the checksum field, are zero, so the first computed
// checksum covers a header whose checksum is blank.
IpHeader sampleIp() {
  // 192.168.0.1 -> 192.168.0.199, UDP, total length 0x73, DF, TTL 64.
  const uint8_t bytes[20] = {0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11,
                             0x00, 0x00, 0xc0, 0xa8, 0x00, 0x01, 0xc0, 0xa8, 0x00, 0xc7};
  IpHeader ip;
  std::memcpy(&ip, bytes, sizeof ip);
  return ip;
}

}  // namespace

class TestChecksum : public QObject {
  Q_OBJECT
 private slots:
  void rfc1071Example() {
    const uint8_t bytes[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    // inet_checksum returns its result in network order, so it is converted before comparing with
    // a host-order constant.
    QCOMPARE(ntohs(inet_checksum(bytes, sizeof bytes)), uint16_t(0x220d));
  }

  void oddLengthIsPaddedWithZero() {
    const uint8_t odd[] = {'a', 'b', 'c'};
    const uint8_t even[] = {'a', 'b', 'c', 0};
    // Three bytes must checksum the same as the same bytes with an explicit zero appended, which
    // shows the engine pads an odd length with a zero byte.
    QCOMPARE(inet_checksum(odd, 3), inet_checksum(even, 4));
    QCOMPARE(ntohs(inet_checksum(odd, 3)), reference({'a', 'b', 'c'}));
  }

  void ipHeader() {
    IpHeader ip = sampleIp();
    QCOMPARE(ntohs(ip_header_checksum(&ip)), uint16_t(0xb861));
    // Storing the computed value makes the header's one's-complement sum 0xFFFF, whose complement
    // is the zero checked next.
    ip.checksum = ip_header_checksum(&ip);
    QCOMPARE(ip_header_checksum(&ip), uint16_t(0));  // a correct header sums to zero
    // With the checksum correct, summing all 20 bytes after changing 0x45 to 0x40 would give
    // 0xFAFF and a result of 0x0500. The expected 0xFFFF is the complement of an empty sum, so the
    // function takes its length from the IHL nibble, which is now 0.
    ip.version_ihl = 0x40;
    QCOMPARE(ip_header_checksum(&ip), uint16_t(0xFFFF));
  }

  // Zero, even and odd payload lengths cover the empty case and the zero-padded trailing byte.
  void tcpWithPseudoHeader_data() {
    QTest::addColumn<int>("payloadLength");
    QTest::newRow("no payload") << 0;
    QTest::newRow("even payload") << 20;
    QTest::newRow("odd payload") << 7;
  }

  void tcpWithPseudoHeader() {
    QFETCH(int, payloadLength);
    IpHeader ip = sampleIp();
    ip.protocol = 6;
    TcpHeader tcp{};
    tcp.source_port = htons(53);
    tcp.destination_port = htons(80);
    tcp.sequence = htonl(0x12345678);
    tcp.data_offset = 5 << 4;
    tcp.flags = 0x02;
    tcp.window = htons(32768);
    std::vector<uint8_t> payload(static_cast<size_t>(payloadLength));
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(0xA0 + i);

    // covered rebuilds, in summing order, the pseudo-header (source, destination, zero byte,
    // protocol 6 and TCP length), then the header, then the payload. The reference can then check
    // tcp_checksum independently.
    std::vector<uint8_t> covered;
    auto add = [&](const void *p, size_t n) {
      const auto *b = static_cast<const uint8_t *>(p);
      covered.insert(covered.end(), b, b + n);
    };
    add(&ip.source, 4);
    add(&ip.destination, 4);
    const uint8_t zeroProtocol[2] = {0, 6};
    add(zeroProtocol, 2);
    // The TCP length is the 20 header bytes set by data_offset 5 plus the payload, so the odd row
    // gives 27.
    const uint16_t length = htons(uint16_t(20 + payloadLength));
    add(&length, 2);
    add(&tcp, sizeof tcp);
    add(payload.data(), payload.size());

    const uint16_t sum = tcp_checksum(&ip, &tcp, payload.data(), payload.size());
    QCOMPARE(ntohs(sum), reference(covered));
  }

  void udpZeroBecomesAllOnes() {
    // A UDP checksum that computes to 0 is sent as 0xFFFF (0 means "none").
    IpHeader ip{};
    UdpHeader udp{};
    // Pseudo-header and header sum to 0xFFFF when everything else is zero
    // and the length field supplies the rest.
    udp.length = htons(uint16_t(0xFFFF - 17 - 8));
    const uint16_t sum = udp_checksum(&ip, &udp, nullptr, 0);
    // 0xFFFF reads the same in either byte order, so no ntohs is needed.
    QCOMPARE(sum, uint16_t(0xFFFF));
  }
};

QTEST_APPLESS_MAIN(TestChecksum)
#include "tst_checksum.moc"
