// The conclusion of a trace: the banner, the hop lines and the notes on
// silent runs and firewall-like gateways, through the event callback.
#pragma once

#include <cstdint>

#include "engine/probe_mode.h"
#include "engine/session.h"

// Runs once per session; returns the handler's result for the last event.
int32_t vkt_conclude(VKTSession *session, const ProbeMode &mode);

// The TCP/UDP conclusion.
int32_t vkt_finish(VKTSession *session);
