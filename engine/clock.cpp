#include "engine/clock.h"

#include <locale.h>

#include <cstdint>
#include <ctime>
#include <mutex>

namespace {

std::once_flag anchor_once;
int64_t anchor_monotonic_us = 0;  // monotonic clock at the anchor
int64_t anchor_epoch_us = 0;      // wall-clock microseconds since 1970 at the anchor

int64_t read_us(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace

int now_timeval(VKTTime *time) {
  std::call_once(anchor_once, [] {
    anchor_monotonic_us = read_us(CLOCK_MONOTONIC);
    anchor_epoch_us = read_us(CLOCK_REALTIME);
  });
  const int64_t us = read_us(CLOCK_MONOTONIC) - anchor_monotonic_us + anchor_epoch_us;
  time->seconds = int32_t(us / 1000000);
  time->microseconds = int32_t(us % 1000000);
  return 0;
}

double timediff_ms(VKTTime from, VKTTime to) {
  // Whole microseconds in 64 bits first, so nothing is truncated or overflows.
  const int64_t micros = (int64_t(to.seconds) - from.seconds) * 1000000 +
                         (int64_t(to.microseconds) - from.microseconds);
  return double(micros) / 1000.0;
}

std::string vkt_format_time(int64_t seconds, bool local, const char *format) {
  const time_t t = time_t(seconds);
  tm parts{};
  if (local) {
    localtime_r(&t, &parts);
  } else {
    gmtime_r(&t, &parts);
  }
  char text[128] = {};
  // The formats are our own literals (they use the two-digit year on purpose).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  if (c) {
    strftime_l(text, sizeof text, format, &parts, c);
    freelocale(c);
  } else {
    std::strftime(text, sizeof text, format, &parts);
  }
#pragma GCC diagnostic pop
  return text;
}
