// A received datagram decoded on its own: what is accepted is a sound IPv4 datagram, and
// what the decoder says it trusts and copied lies within the bytes received.
#include "engine/decode.h"

#include <cstring>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> exact(data, data + size);  // exactly sized: overreads are caught
  DecodedPacket out;
  const bool ok = vkt_decode(exact.empty() ? nullptr : exact.data(), exact.size(), &out);
  if (!ok) return 0;
  FUZZ_CHECK(size >= 20);
  const size_t ihl = size_t(exact[0] & 0x0F) * 4;
  FUZZ_CHECK((exact[0] >> 4) == 4 && ihl >= 20);
  FUZZ_CHECK(out.length >= ihl && out.length <= size);
  FUZZ_CHECK(std::memcmp(&out.ip, exact.data(), 20) == 0);
  FUZZ_CHECK(out.quoted_transport_length <= sizeof(TcpHeader));
  if (out.ip.protocol == IPPROTO_NUM_ICMP) {
    FUZZ_CHECK(out.length >= ihl + 8);
    const uint8_t type = out.icmp.type;
    FUZZ_CHECK(out.has_quote == (type == ICMP_UNREACHABLE || type == ICMP_TIME_EXCEEDED));
    if (out.has_quote) {
      const size_t quoted = ihl + 8;
      const size_t quotedIhl = size_t(exact[quoted] & 0x0F) * 4;
      FUZZ_CHECK(quoted + quotedIhl + 8 <= out.length);
      FUZZ_CHECK(out.quoted_transport_length >= 8);
      FUZZ_CHECK(quoted + quotedIhl + out.quoted_transport_length <= out.length);
      FUZZ_CHECK(std::memcmp(&out.quoted_udp, &exact[quoted + quotedIhl], 8) == 0);
    }
  } else {
    FUZZ_CHECK(!out.has_quote);
  }
  if (out.ip.protocol == IPPROTO_NUM_TCP) {
    FUZZ_CHECK(out.length >= ihl + 20);
    FUZZ_CHECK(std::memcmp(&out.tcp, &exact[ihl], 20) == 0);
  }
  return 0;
}
