// Report model results written as text, for the report view tests.
#pragma once

#include <QString>

#include "services/crv_rep_model.h"

// Adds space-separated probes to a model: "TTL=-" an unanswered probe, "TTL=IP@MS" a reply,
// "TTL=IP@MS!KIND" a reply that carries an anomaly.
inline void AddProbes(CRVRepModel &model, const QString &probes) {
  for (const QString &token : probes.split(u' ', Qt::SkipEmptyParts)) {
    const qsizetype eq = token.indexOf(u'=');
    const int ttl = token.left(eq).toInt();
    const QString reply = token.mid(eq + 1);
    if (reply == u"-") {
      model.AddProbeResult(ttl, QString(), false, 0.0, 0);
      continue;
    }
    const qsizetype at = reply.indexOf(u'@');
    const qsizetype bang = reply.indexOf(u'!');
    const double ms = reply.mid(at + 1, bang < 0 ? -1 : bang - at - 1).toDouble();
    const int anomaly = bang < 0 ? 0 : reply.mid(bang + 1).toInt();
    model.AddProbeResult(ttl, reply.left(at), true, ms, anomaly);
  }
}
