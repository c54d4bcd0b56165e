// Runs the system's `traceroute -n` inside a lab namespace and reads its
// output, so lab scenarios and our own traces can be checked against it.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Lab;

struct TracerouteHop {
  int ttl = 0;
  QStringList addresses;  // every replier, in order of appearance, once each
  QStringList marks;      // "!X", "!N", "<rst>", ... as printed
  int stars = 0;          // probes without a reply
  QList<double> rttsMs;   // the round trip of every reply, in order
};

struct TracerouteRun {
  bool finished = false;
  int exitCode = -1;
  QString text;  // stdout and stderr
  QList<TracerouteHop> hops;

  const TracerouteHop *hop(int ttl) const;
  // The replier of a hop, or "*" when it has none (or the hop is missing).
  QString firstAddress(int ttl) const;
  // Every address seen at a hop.
  QStringList addresses(int ttl) const;
  int lastTtl() const { return hops.isEmpty() ? 0 : hops.back().ttl; }
};

QList<TracerouteHop> parseTraceroute(const QString &text);

// traceroute -n OPTIONS TARGET in `host`'s namespace.
TracerouteRun runTraceroute(Lab &lab, const QString &host, const QStringList &options,
                            const QString &target, int timeoutMs = 60000);
