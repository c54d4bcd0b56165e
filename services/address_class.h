#pragma once
// Which addresses belong on the public Internet: reserved ones get no AS lookup and no map point.

#include <QString>

// True for any text that is not a public dotted IPv4 address: not an address at all, or inside
// one of the IANA special-purpose blocks.
bool IsNonPublicAddress(const QString &text);
