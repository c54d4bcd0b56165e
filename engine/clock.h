// The engine's clock: a monotonic counter anchored once to wall-clock time,
// so later changes of the system clock do not move it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/session.h"

int now_timeval(VKTTime *time);

// A time as text by a strftime format, in local time or UTC, with the C
// locale's month and day names so it reads the same everywhere.
std::string vkt_format_time(int64_t seconds, bool local, const char *format);

// Milliseconds from `from` to `to`.
double timediff_ms(VKTTime from, VKTTime to);
