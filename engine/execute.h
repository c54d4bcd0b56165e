// Runs one whole trace on the calling thread.
#pragma once

#include "engine/session.h"

// Prepares the run, drives the probe loop of the session's protocol until
// the trace is concluded or status turns negative, and closes the sockets.
// The outcome is in the session and in the events raised.
void vkt_execute(VKTSession *session);
