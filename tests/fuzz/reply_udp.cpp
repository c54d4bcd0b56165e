// Replies to UDP probes: routers' and the target's ICMP errors quoting them.
#include "reply_case.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return reply_case::runCase(VKT_PROTO_UDP, data, size);
}
