// Which dotted texts are public IPv4 addresses.
#include <QtTest>
#include <array>
#include <cstdint>

#include "services/address_class.h"

namespace {

struct Block {
  const char *name;
  uint32_t first;
  int prefixLength;
};

// Packs four octets with the first one highest, so Ip(10, 0, 0, 0) is 0x0A000000 and numeric order
// matches dotted order.
constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return (a << 24) | (b << 16) | (c << 8) | d;
}

// Today's IANA IPv4 special-purpose registry.
constexpr std::array kBlocks{
    Block{"0/8", Ip(0, 0, 0, 0), 8},
    Block{"10/8", Ip(10, 0, 0, 0), 8},
    Block{"100.64/10", Ip(100, 64, 0, 0), 10},
    Block{"127/8", Ip(127, 0, 0, 0), 8},
    Block{"169.254/16", Ip(169, 254, 0, 0), 16},
    Block{"172.16/12", Ip(172, 16, 0, 0), 12},
    Block{"192.0.0/24", Ip(192, 0, 0, 0), 24},
    Block{"192.0.2/24", Ip(192, 0, 2, 0), 24},
    Block{"192.88.99/24", Ip(192, 88, 99, 0), 24},
    Block{"192.168/16", Ip(192, 168, 0, 0), 16},
    Block{"198.18/15", Ip(198, 18, 0, 0), 15},
    Block{"198.51.100/24", Ip(198, 51, 100, 0), 24},
    Block{"203.0.113/24", Ip(203, 0, 113, 0), 24},
    Block{"224/4", Ip(224, 0, 0, 0), 4},
    Block{"240/4", Ip(240, 0, 0, 0), 4},
    Block{"255.255.255.255/32", Ip(255, 255, 255, 255), 32},
};

// Counts the addresses in the block as two to the power of the host bits, for example 2^22 =
// 4194304 for 100.64/10; the 64-bit type keeps even a /0 exact.
uint64_t Size(const Block &block) {
  return uint64_t(1) << (32 - block.prefixLength);
}

bool InAnyBlock(uint32_t address) {
  for (const Block &block : kBlocks)
    if (address >= block.first && address - block.first < Size(block)) return true;
  return false;
}

// Turns a packed address back into text, the inverse of Ip, so each table row can be fed to the
// function as a string.
QString Dotted(uint32_t address) {
  return QStringLiteral("%1.%2.%3.%4")
      .arg(address >> 24)
      .arg((address >> 16) & 255)
      .arg((address >> 8) & 255)
      .arg(address & 255);
}

}  // namespace

class TestAddressClass : public QObject {
  Q_OBJECT

 private slots:
  // Builds up to four rows per block: its first and last address, which must be non-public, and
  // the addresses just outside it. The expected value for the outside rows comes from kBlocks
  // itself, because a neighbour can open the next block.
  void blockEdges_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("nonPublic");
    for (const Block &block : kBlocks) {
      // Computed in 64 bits and then narrowed; for 240/4 this is 0xFFFFFFFF, which is why the row
      // above is skipped for the last blocks.
      const uint32_t last = uint32_t(block.first + Size(block) - 1);
      QTest::addRow("%s first", block.name) << Dotted(block.first) << true;
      QTest::addRow("%s last", block.name) << Dotted(last) << true;
      // Skips the row below for 0/8, whose first address is 0 and would wrap to 255.255.255.255.
      if (block.first > 0) {
        // The neighbour below may itself open another block (224/4 follows 203...).
        QTest::addRow("%s one below", block.name)
            << Dotted(block.first - 1) << InAnyBlock(block.first - 1);
      }
      if (last < UINT32_MAX)
        QTest::addRow("%s one above", block.name) << Dotted(last + 1) << InAnyBlock(last + 1);
    }
  }
  void blockEdges() {
    QFETCH(QString, text);
    QFETCH(bool, nonPublic);
    // A true result means the text is not a public address.
    QCOMPARE(IsNonPublicAddress(text), nonPublic);
  }

  // Fixed expectations that do not depend on kBlocks, so an error in the table cannot hide itself
  // in blockEdges.
  void knownNeighbours_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("nonPublic");
    QTest::newRow("before 10/8") << "9.255.255.255" << false;
    QTest::newRow("after 10/8") << "11.0.0.0" << false;
    QTest::newRow("before 100.64/10") << "100.63.255.255" << false;
    QTest::newRow("after 100.64/10") << "100.128.0.0" << false;
    QTest::newRow("after 172.16/12") << "172.32.0.0" << false;
    QTest::newRow("before 172.16/12") << "172.15.255.255" << false;
    // This address lies in the gap between 192.0.0/24 and 192.0.2/24.
    QTest::newRow("192.0.1.1 between two /24") << "192.0.1.1" << false;
    QTest::newRow("192.0.3.0 after TEST-NET-1") << "192.0.3.0" << false;
    QTest::newRow("after 198.18/15") << "198.20.0.0" << false;
    QTest::newRow("last below multicast") << "223.255.255.255" << false;
    QTest::newRow("public resolver") << "8.8.8.8" << false;
    QTest::newRow("loopback") << "127.0.0.1" << true;
    QTest::newRow("link local") << "169.254.1.1" << true;
    // The last address of 198.18/15, which spans the two /16 blocks 198.18 and 198.19.
    QTest::newRow("benchmark lab") << "198.19.255.255" << true;
    QTest::newRow("broadcast") << "255.255.255.255" << true;
  }
  void knownNeighbours() {
    QFETCH(QString, text);
    QFETCH(bool, nonPublic);
    QCOMPARE(IsNonPublicAddress(text), nonPublic);
  }

  // Blocks of RFC 3330 that have since been handed out and route publicly.
  void formerSpecialBlocksArePublic_data() {
    QTest::addColumn<QString>("text");
    for (const char *text :
         {"14.0.0.0", "14.1.2.3", "14.255.255.255", "24.0.0.0", "24.28.1.1", "24.255.255.255",
          "39.0.0.0", "39.255.255.255", "128.0.0.0", "128.0.255.255", "191.255.0.0",
          "191.255.255.255", "223.255.255.0", "223.255.255.255"})
      QTest::newRow(text) << QString::fromLatin1(text);
  }
  void formerSpecialBlocksArePublic() {
    QFETCH(QString, text);
    QVERIFY(!IsNonPublicAddress(text));
  }

  // Every text that is not exactly four dotted decimal octets of ASCII digits must count as
  // non-public. This covers empty and null strings, whitespace, signs, hex, suffixes, IPv6 and
  // non-ASCII digits.
  void notAnAddress_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("null") << QString();
    QTest::newRow("three parts") << "8.8.8";
    QTest::newRow("five parts") << "8.8.8.8.8";
    QTest::newRow("octet 256 first") << "256.1.1.1";
    QTest::newRow("octet 256 last") << "8.8.8.256";
    QTest::newRow("octet 999") << "1.2.3.999";
    QTest::newRow("four digits") << "1234.1.1.1";
    QTest::newRow("letters") << "a.b.c.d";
    QTest::newRow("host name") << "www.example.com";
    QTest::newRow("leading space") << " 8.8.8.8";
    QTest::newRow("trailing space") << "8.8.8.8 ";
    QTest::newRow("trailing line feed") << "8.8.8.8\n";
    QTest::newRow("empty part") << "8..8.8";
    QTest::newRow("sign") << "+8.8.8.8";
    QTest::newRow("negative") << "-8.8.8.8";
    QTest::newRow("hex") << "0x8.8.8.8";
    QTest::newRow("prefix") << "8.8.8.0/24";
    QTest::newRow("with port") << "8.8.8.8:53";
    QTest::newRow("IPv6") << "2001:db8::1";
    QTest::newRow("fullwidth digit") << QString::fromUtf8("\xef\xbc\x98.8.8.8");
    QTest::newRow("Arabic-Indic digit") << QString::fromUtf8("\xd9\xa8.8.8.8");
  }
  void notAnAddress() {
    QFETCH(QString, text);
    QVERIFY(IsNonPublicAddress(text));
  }

  // Octets are read as decimal, leading zeros and all.
  void leadingZeros_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("nonPublic");
    // 010 must read as ten, not octal eight, and so falls in 10/8.
    QTest::newRow("010 is ten") << "010.0.0.1" << true;
    QTest::newRow("008 is eight") << "008.008.008.008" << false;
    // Four digits in an octet are rejected like 1234, even when the value would fit.
    QTest::newRow("0172.16 too long") << "0172.16.0.1" << true;
  }
  void leadingZeros() {
    QFETCH(QString, text);
    QFETCH(bool, nonPublic);
    QCOMPARE(IsNonPublicAddress(text), nonPublic);
  }
};

// The code under test is a plain function, so no application object is created.
QTEST_APPLESS_MAIN(TestAddressClass)
#include "tst_address_class.moc"
