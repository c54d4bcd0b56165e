// A TCP connection for a worker thread that may be told to stop at any moment: the host name
// is resolved by an abandonable call and the connection is awaited in short steps, so a dead
// name server or a silent host holds the worker for at most one step after the stop.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

class AbortSignal;

// How long one step of a wait lasts; a stop is seen within it.
constexpr int kAbortStepMs = 100;

// A connected, non-blocking TCP socket descriptor to host:port, or -1 when the name does not
// resolve, the connection fails, limitMs passes first or the signal is raised.
int ConnectAbortable(const QString &host, uint16_t port, int limitMs,
                     const std::shared_ptr<AbortSignal> &abort);
