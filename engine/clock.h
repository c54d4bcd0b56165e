// The engine's clock: a monotonic counter anchored once to wall-clock time,
// so later changes of the system clock do not move it.
#pragma once

#include "engine/session.h"

int now_timeval(VKTTime *time);

// Milliseconds from `from` to `to`.
double timediff_ms(VKTTime from, VKTTime to);
