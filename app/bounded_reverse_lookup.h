#pragma once
// A reverse name lookup that gives up waiting after a limit, so the GUI thread is never held
// by a slow or dead resolver. A lookup that outlives the limit finishes on its own thread.

#include <QString>
#include <cstdint>

// The host name of an IPv4 address (network order); empty when it has none, the lookup
// failed or the limit passed first. An answer (a name or none) is reused for a few minutes,
// and while a lookup of the address is still under way a further call returns empty at once.
QString ReverseLookupWithin(uint32_t address, int limitMs);
