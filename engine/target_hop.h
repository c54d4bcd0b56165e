// Where the target was found. `target_hop` keeps its public meaning (0: not
// known, else the hop index, with 1 standing for index 0 as well); these two
// tell index 0 and index 1 apart, so a target at the first hop does not make
// the route one hop longer.
#pragma once

#include "engine/session.h"

// The hop index the target answered from, or -1 while it is not known.
int vkt_target_index(const VKTSession *session);

// Records that the target answered at hop index `index` (>= 0).
void vkt_set_target_index(VKTSession *session, int index);

// The last hop index of the route: the target's, else the last opened hop.
int vkt_last_hop_index(const VKTSession *session);
