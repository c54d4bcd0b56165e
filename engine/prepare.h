// Everything a run does before its first probe: ports from the target's
// name, the interface and addresses, the initial sequence number, the
// sockets and template, and the probe counts.
#pragma once

#include "engine/session.h"

// Returns false when the run cannot go on; the error has been raised and
// nothing is left open.
bool vkt_prepare_run(VKTSession *session);
