/*
 * Supplies probe match keys: random values from one mutex-guarded generator, or isn plus probes
 * sent.
 */
#include "engine/keys.h"

#include <mutex>
#include <random>

uint32_t vkt_random32() {
  static std::mutex lock;
  static std::mt19937 generator{std::random_device{}()};
  std::lock_guard guard(lock);
  return uint32_t(generator());
}

uint32_t vkt_next_key(const VKTSession *session) {
  if (session->adaptive) {
    return vkt_random32();
  }
  return uint32_t(session->isn) + uint32_t(session->probes_sent);
}
