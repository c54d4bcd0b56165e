// Reads what corvane-trace prints at verbosity 0: the progress marks, the
// banner, one row per answered hop and the "**" annotation lines.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct TraceHop {
  int ttl = 0;
  QStringList addresses;  // every replier (dotted quad), in order, once each
  QStringList notes;      // bracketed notes without brackets: "target open", ...
  int replies = 0;        // how many probe times the row shows
  QString line;
};

struct TraceOutput {
  QString progress;      // the marks after "Tracing "
  bool reached = false;  // the progress line ended with T
  QString banner;
  QList<TraceHop> hops;
  QStringList annotations;  // whole "**" lines
  QStringList lines;        // every line, in order

  const TraceHop *hop(int ttl) const;
  int lastTtl() const { return hops.isEmpty() ? 0 : hops.back().ttl; }
  // Every address of every row.
  QStringList addresses() const;
  // The TTLs of the rows showing `address`.
  QList<int> ttlsOf(const QString &address) const;
  bool hasAnnotation(const QString &part) const;
  // The TTL of the first hop row after the first annotation containing
  // `part`; 0 when no row follows it, -1 when there is no such annotation.
  int rowAfterAnnotation(const QString &part) const;
};

TraceOutput parseTrace(const QString &text);
