/*
 * Turns corvane-trace's printed text into a TraceOutput and answers questions about it. parseTrace
 * reads the text one line at a time and sorts each non-blank line into one of four kinds: the
 * progress line, the banner, an annotation or a hop row. Every kept line is also added to lines,
 * in order. The query methods scan hops or lines from the start. hop and rowAfterAnnotation stop
 * at the first match, so when a TTL or an annotation repeats, only its first occurrence counts.
 */
#include "trace_output.h"

#include <QRegularExpression>

// This is a linear search that returns a pointer into hops. The pointer stays valid only while
// this TraceOutput exists and is not changed. It is nullptr when no row has that TTL.
const TraceHop *TraceOutput::hop(int ttl) const {
  for (const TraceHop &h : hops) {
    if (h.ttl == ttl) return &h;
  }
  return nullptr;
}

QStringList TraceOutput::addresses() const {
  QStringList all;
  // The lists are joined without removing duplicates, so an address shown at two TTLs appears
  // twice.
  for (const TraceHop &h : hops) all += h.addresses;
  return all;
}

QList<int> TraceOutput::ttlsOf(const QString &address) const {
  QList<int> ttls;
  for (const TraceHop &h : hops) {
    if (h.addresses.contains(address)) ttls << h.ttl;
  }
  return ttls;
}

bool TraceOutput::hasAnnotation(const QString &part) const {
  for (const QString &a : annotations) {
    if (a.contains(part)) return true;
  }
  return false;
}

int TraceOutput::rowAfterAnnotation(const QString &part) const {
  // A hop row has optional leading spaces, the TTL digits, a space, and ends in "ms". A row that
  // does not end in "ms" never counts as the next row.
  static const QRegularExpression hopLine(R"(^\s*(\d+) .*ms$)");
  bool seen = false;
  for (const QString &line : lines) {
    if (!seen) {
      // Only a "**" line containing part can start the search, and the continue skips that line
      // itself. Once seen is set, later "**" lines do not match hopLine, so they are passed over.
      seen = line.startsWith("**") && line.contains(part);
      continue;
    }
    const QRegularExpressionMatch m = hopLine.match(line);
    if (m.hasMatch()) return m.captured(1).toInt();
  }
  // seen ? 0 : -1 gives 0 when the annotation matched but no hop row came after it, and -1 when no
  // annotation matched at all.
  return seen ? 0 : -1;
}

TraceOutput parseTrace(const QString &text) {
  static const QRegularExpression hopLine(R"(^\s*(\d+) (.*)ms$)");
  // This matches a dotted quad with no digit or dot right before or after it, so no part of a
  // longer run such as "1.2.3.4.5" is taken. Octets are limited to three digits but their values
  // are not range-checked.
  static const QRegularExpression address(R"((?<![\d.])(\d{1,3}(?:\.\d{1,3}){3})(?![\d.]))");
  static const QRegularExpression note(R"(\[([^\]]+)\])");
  // Each decimal must follow a space or slash and be followed by a space, a slash or the end of
  // rest. The lookahead does not consume the next separator, so in " 1.5/2.5" the "/" can start
  // the second match and both times count.
  static const QRegularExpression time(R"([ /](\d+\.\d+)(?=[ /]|$))");
  TraceOutput out;
  for (const QString &raw : text.split('\n')) {
    // Whitespace-only lines are dropped. Other lines keep their original leading spaces, which
    // hopLine allows.
    const QString line = raw.trimmed().isEmpty() ? QString() : raw;
    if (line.isEmpty()) continue;
    out.lines << line;
    if (line.startsWith("Tracing ")) {
      // mid(8) removes "Tracing ". A trailing 'T' sets reached and is chopped off, so "Tracing
      // ..T" gives progress ".." and reached true. A later Tracing line overwrites both fields.
      out.progress = line.mid(8).trimmed();
      out.reached = out.progress.endsWith('T');
      if (out.reached) out.progress.chop(1);
      continue;
    }
    if (line.startsWith("TTL ")) {
      out.banner = line;
      continue;
    }
    if (line.startsWith("**")) {
      out.annotations << line;
      continue;
    }
    const QRegularExpressionMatch m = hopLine.match(line);
    // Lines of no known kind stay in lines but produce no hop.
    if (!m.hasMatch()) continue;
    TraceHop hop;
    hop.ttl = m.captured(1).toInt();
    hop.line = line;
    const QString rest = m.captured(2);
    for (auto it = address.globalMatch(rest); it.hasNext();) {
      const QString a = it.next().captured(1);
      // Repeated repliers are dropped, and the first-seen order is kept.
      if (!hop.addresses.contains(a)) hop.addresses << a;
    }
    for (auto it = note.globalMatch(rest); it.hasNext();) hop.notes << it.next().captured(1);
    // Only the number of matches is counted; the iterator moves forward in the loop's increment.
    for (auto it = time.globalMatch(rest); it.hasNext(); it.next()) ++hop.replies;
    out.hops << hop;
  }
  return out;
}
