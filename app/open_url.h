#pragma once
// Opens a web address in the desktop's browser.

#include <QString>

// Hands an http or https address to the desktop services; any other address (a file, a
// program, a mail link) is refused. True when the address was handed over; whether a browser
// then opened it is not known.
bool OpenUrl(const QString &address);
