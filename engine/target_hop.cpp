/*
 * Converts between target_hop, where 1 stands for both index 0 and index 1, and a real hop index,
 * using target_at_first_hop to tell the two apart.
 */
#include "engine/target_hop.h"

int vkt_target_index(const VKTSession *s) {
  if (s->target_hop <= 0) return -1;
  if (s->target_hop == 1 && s->target_at_first_hop) return 0;
  return s->target_hop;
}

void vkt_set_target_index(VKTSession *s, int index) {
  s->target_hop = index == 0 ? 1 : index;
  s->target_at_first_hop = index == 0 ? 1 : 0;
}

int vkt_last_hop_index(const VKTSession *s) {
  const int target = vkt_target_index(s);
  return target >= 0 ? target : s->hops_opened - 1;
}
