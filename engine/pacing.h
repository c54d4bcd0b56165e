// Pacing: after every received packet and whenever the receive step's wait
// ends, decides which hop gets the next probe and when the trace is over.
#pragma once

#include "engine/probe_mode.h"
#include "engine/session.h"

// Returns 1 when the trace was concluded (the conclusion has run), else 0.
int vkt_check(VKTSession *session);
int vkt_check_mode(VKTSession *session, const ProbeMode &mode);

// Whether a probe sent less than the timeout before `now` is unanswered.
bool vkt_probes_in_flight(const VKTSession *session);
