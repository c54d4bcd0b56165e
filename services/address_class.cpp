#include "services/address_class.h"

#include <QRegularExpression>
#include <array>
#include <cstdint>

namespace {

struct Block {
  uint32_t network;
  int prefixLength;
};

constexpr uint32_t Address(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return (a << 24) | (b << 16) | (c << 8) | d;
}

// The IANA IPv4 special-purpose address registry (RFC 6890 and its updates).
constexpr std::array kSpecialBlocks{
    Block{Address(0, 0, 0, 0), 8},          // "this network"
    Block{Address(10, 0, 0, 0), 8},         // private
    Block{Address(100, 64, 0, 0), 10},      // shared address space (carrier-grade NAT)
    Block{Address(127, 0, 0, 0), 8},        // loopback
    Block{Address(169, 254, 0, 0), 16},     // link local
    Block{Address(172, 16, 0, 0), 12},      // private
    Block{Address(192, 0, 0, 0), 24},       // IETF protocol assignments
    Block{Address(192, 0, 2, 0), 24},       // documentation TEST-NET-1
    Block{Address(192, 88, 99, 0), 24},     // former 6to4 relay anycast
    Block{Address(192, 168, 0, 0), 16},     // private
    Block{Address(198, 18, 0, 0), 15},      // benchmarking
    Block{Address(198, 51, 100, 0), 24},    // documentation TEST-NET-2
    Block{Address(203, 0, 113, 0), 24},     // documentation TEST-NET-3
    Block{Address(224, 0, 0, 0), 4},        // multicast
    Block{Address(240, 0, 0, 0), 4},        // reserved
    Block{Address(255, 255, 255, 255), 32}  // limited broadcast
};

bool InBlock(uint32_t address, const Block &block) {
  const uint32_t mask = block.prefixLength == 0 ? 0 : ~uint32_t(0) << (32 - block.prefixLength);
  return (address & mask) == block.network;
}

}  // namespace

bool IsNonPublicAddress(const QString &text) {
  // ASCII digits only (\d would take other scripts' digits); anchored to the whole text, since
  // $ would also accept a trailing line feed.
  static const QRegularExpression dotted(QRegularExpression::anchoredPattern(
      QStringLiteral("([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})")));
  const QRegularExpressionMatch match = dotted.match(text);
  if (!match.hasMatch()) return true;

  uint32_t address = 0;
  for (int group = 1; group <= 4; ++group) {
    const int octet = match.capturedView(group).toInt();
    if (octet > 255) return true;
    address = (address << 8) | uint32_t(octet);
  }
  for (const Block &block : kSpecialBlocks)
    if (InBlock(address, block)) return true;
  return false;
}
