// What the lab's fake servers share: splitting table entries, sending a
// whole reply, appending a line to the record file, and serving every
// connection on a thread of its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

std::vector<std::string> split(const std::string &text, char separator);

// Sends all of `data`; false when the peer went away.
bool send_all(int fd, const std::string &data);

// Appends one line to a record file (no-op for an empty path); safe from
// several connection threads at once.
void append_record(const std::string &path, const std::string &line);

// Listens on address:port (port 0: any free port), prints "listening
// ADDRESS:PORT" with the port bound and hands every
// connection to `serve` on a thread of its own. Returns only on failure,
// with 2 for a bad address and 1 when the port cannot be had.
int serve_forever(const char *program, const std::string &address, int port,
                  const std::function<void(int)> &serve);
