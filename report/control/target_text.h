#pragma once
// Reading a trace target as the user typed it: a host, "host:port", "address:port", a URL
// whose scheme names a network service, or an e-mail address.

#include <QString>
#include <optional>

struct TargetText {
  QString host;    // what is traced (an e-mail address stays whole)
  int port = -1;   // an explicit port; -1 when none was written, 0 when it was not a number
  QString scheme;  // a URL scheme whose service port applies when no port was written
};

// Splits the text (leading and trailing blanks removed first). "name:8080" and
// "1.2.3.4:25" give a host and a port; "http://host/a:b" keeps host "host", since a text
// with a scheme and host of its own is never split at a colon of its path.
TargetText SplitTargetText(const QString &text);

// The port of a named service for "tcp", "udp" or "icmp" from the system's services
// database; none when the service is unknown for that protocol.
std::optional<int> ServicePort(const QString &service, const char *protocol);

// The first IPv4 address of a host name or dotted address, dotted; none when it does not
// resolve or the name is empty. Blocks for as long as the system resolver takes.
std::optional<QString> ResolveTargetAddress(const QString &host);
