/*
 * Turns the text printed by `traceroute -n` into one hop per numbered line and looks hops up by
 * TTL. runTraceroute runs the command in a host's namespace through Lab::execOutcome. It keeps
 * stdout and stderr together as text for failure messages, but parses only stdout into hops. The
 * lookup methods then search those parsed hops.
 */
#include "traceroute_output.h"

#include <QRegularExpression>

#include "lab.h"

// Linear search that returns the first hop with this TTL. The pointer points into `hops`, so it
// stays valid only while the run is not changed.
const TracerouteHop *TracerouteRun::hop(int ttl) const {
  for (const TracerouteHop &h : hops) {
    if (h.ttl == ttl) return &h;
  }
  return nullptr;
}

QString TracerouteRun::firstAddress(int ttl) const {
  const TracerouteHop *h = hop(ttl);
  return h && !h->addresses.isEmpty() ? h->addresses.front() : QString("*");
}

QStringList TracerouteRun::addresses(int ttl) const {
  const TracerouteHop *h = hop(ttl);
  return h ? h->addresses : QStringList{};
}

QList<TracerouteHop> parseTraceroute(const QString &text) {
  static const QRegularExpression hopLine(R"(^\s*(\d+)\s+(.*)$)");
  static const QRegularExpression address(R"(^\d{1,3}(\.\d{1,3}){3}$)");
  static const QRegularExpression mark(R"(^(![A-Za-z0-9]*|<[a-z,]+>)$)");
  QList<TracerouteHop> hops;
  for (const QString &line : text.split('\n')) {
    const QRegularExpressionMatch m = hopLine.match(line);
    // Lines that do not start with a TTL number are skipped, such as the header "traceroute to
    // ...".
    if (!m.hasMatch()) continue;
    TracerouteHop hop;
    hop.ttl = m.captured(1).toInt();
    const QStringList tokens = m.captured(2).split(' ', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
      const QString &token = tokens[i];
      bool number = false;
      const double ms = token.toDouble(&number);
      // A number counts as a round trip only when the next token is "ms". That token is then
      // skipped, so "0.512 ms" adds 0.512 once and the unit is not checked as an address or mark.
      if (number && i + 1 < tokens.size() && tokens[i + 1] == "ms") {
        hop.rttsMs << ms;
        ++i;
      } else if (token == "*") {
        ++hop.stars;
      } else if (address.match(token).hasMatch()) {
        if (!hop.addresses.contains(token)) hop.addresses << token;
      } else if (mark.match(token).hasMatch()) {
        hop.marks << token;
      }
    }
    hops << hop;
  }
  return hops;
}

TracerouteRun runTraceroute(Lab &lab, const QString &host, const QStringList &options,
                            const QString &target, int timeoutMs) {
  TracerouteRun run;
  const Lab::Outcome outcome = lab.execOutcome(
      host, QStringList{"traceroute", "-n"} + options + QStringList{target}, timeoutMs);
  run.finished = outcome.finished && !outcome.crashed;
  run.exitCode = outcome.exitCode;
  run.text = outcome.out + outcome.err;
  run.hops = parseTraceroute(outcome.out);
  return run;
}
