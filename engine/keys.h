// Random values and probe match keys.
#pragma once

#include <cstdint>

#include "engine/session.h"

// A random 32-bit value from a generator seeded once per process from
// std::random_device; safe to call from several engine threads.
uint32_t vkt_random32();

// TCP/UDP match key: a fresh random value in adaptive mode, else
// isn + probes_sent (unsigned arithmetic: it wraps, never overflows).
uint32_t vkt_next_key(const VKTSession *session);
