// The receive step shared by every probe mode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/session.h"

constexpr size_t VKT_RECEIVE_BUFFER = 2048;

// Microseconds the receive step may wait at `now` before the pacing rules
// can act on their own: until the send interval has passed, else until the
// earliest timeout of an unanswered probe (100 ms when none is pending).
int64_t vkt_wait_us(const VKTSession *session, VKTTime now);

// Waits for a datagram on the receive sockets, no longer than vkt_wait_us
// and not past a stop request. Returns the bytes received, 0 when nothing
// arrived, -1 after a stop request (status -1) or after raising
// ERR_SELECT_FAILED or ERR_RECV_FAILED.
int vkt_receive_datagram(VKTSession *session, uint8_t *buffer, size_t size);
