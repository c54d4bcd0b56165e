// Replies to TCP probes, one destination port (first input bit clear) or one port per probe.
#include "reply_case.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const bool portPerProbe = size > 0 && (data[0] & 1);
  const size_t skip = size > 0 ? 1 : 0;
  return reply_case::runCase(portPerProbe ? VKT_PROTO_TCP_PORTS : VKT_PROTO_TCP, data + skip,
                             size - skip);
}
