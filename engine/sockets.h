// Raw sockets, the TCP/UDP probe template and the hop table of a run.
#pragma once

#include "engine/session.h"

// Opens the raw send socket and the raw receive socket(s) bound to the
// source address, builds the probe template and allocates the hop table.
// Returns false after raising the error that stopped it; whatever was
// opened is closed again.
bool vkt_open_sockets(VKTSession *session);
