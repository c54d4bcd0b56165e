// The receive step shared by every probe mode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/session.h"

constexpr size_t VKT_RECEIVE_BUFFER = 2048;

// Waits for a datagram on the receive sockets, at most 100 ms and no longer
// than until the next probe may be sent. Returns the bytes received, 0 when
// nothing arrived, -1 after raising ERR_SELECT_FAILED or ERR_RECV_FAILED.
int vkt_receive_datagram(VKTSession *session, uint8_t *buffer, size_t size);
