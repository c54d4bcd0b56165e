// Replies to ICMP echo probes: echo replies and errors quoting an echo request.
#include "reply_case.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return reply_case::runCase(VKT_PROTO_ICMP, data, size);
}
