// lookup_agent: drives the lookup object inside a lab namespace, where
// `ip netns exec` has put the lab's hosts file and resolver in place, and
// prints what it learned, one line per item:
//   asn IP AS NETNAME        name IP HOST       geo IP LAT LONG COUNTRY|REGION|CITY
//   log WINDOW TEXT          unavailable QUILLNET SESSID
//   row TTL IP HOST AS NETNAME (model rows)     elapsed MS
//   again-at MS busy|idle    again IP AS NETNAME|-  (what asking again found)
// Requests are queued while the workers are held and the workers started
// afterwards, so batches are made of everything asked. Options:
//   --asn-source N  --geo-enabled  --geo-quillnet  --geo-limits CONNECT,PIECE,TOTAL
//   --asn [WINDOW:]IP   --name IP   --geo IP   --model IP (a synthetic probe
//   result at the next TTL of the model)   --trace TARGET (a trace on the
//   engine thread, ICMP, then the names of its hops)
//   --release WINDOW (the window goes away before the workers start)
//   --destroy-after MS (the object is destroyed MS after the workers start)
//   --again-after-ms MS (every --asn address is asked again MS after the
//   workers start, by its own window or the one of --again-from WINDOW; the
//   agent then also waits for the workers to go idle before it ends)
//   --again-after-batch (with --again-after-ms: this thread sleeps MS, then
//   waits for the batch to end without taking its answers, and asks again
//   while the answers are on their way)
//   --expect KIND=N (asn, name, geo, log, unavailable; default: as many as asked)
//   --wait-ms N (default 20000)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QTextStream>
#include <QThread>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "engine/session.h"
#include "engine/vkt.h"
#include "services/asn_resolver.h"
#include "services/crv_rep_model.h"
#include "services/engine_callbacks.h"
#include "services/engine_events.h"
#include "services/geo_locator.h"
#include "services/vkt_thread.h"

namespace {

QTextStream out(stdout);

// A main window stand-in: receives the log lines and the trace's exit.
class Window : public QObject {
 public:
  explicit Window(const QString &name) : name(name) { setObjectName(name); }
  QString name;
  QStringList logs;
  bool exited = false;
  bool event(QEvent *e) override {
    if (e->type() == SimpleLogEventType) {
      logs << static_cast<SimpleLogEvent *>(e)->text;
      return true;
    }
    if (e->type() == VKTExitEventType) {
      exited = true;
      return true;
    }
    return QObject::event(e);
  }
};

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  int asnSource = kDefaultAsnSource, waitMs = 20000, destroyAfter = -1, againAfter = -1;
  bool geoEnabled = false, geoQuillnet = false;
  QStringList asnIps, nameIps, geoIps, modelIps, releases;
  QString traceTarget, againFrom;
  bool againAfterBatch = false;
  QMap<QString, int> expect;
  for (int i = 0; i < args.size(); ++i) {
    const QString a = args[i];
    const QString v = i + 1 < args.size() ? args[i + 1] : QString();
    if (a == "--geo-enabled")
      geoEnabled = true;
    else if (a == "--geo-quillnet")
      geoQuillnet = true;
    else if (a == "--asn-source")
      asnSource = v.toInt(), ++i;
    else if (a == "--asn")
      asnIps << v, ++i;
    else if (a == "--name")
      nameIps << v, ++i;
    else if (a == "--geo")
      geoIps << v, ++i;
    else if (a == "--model")
      modelIps << v, ++i;
    else if (a == "--trace")
      traceTarget = v, ++i;
    else if (a == "--release")
      releases << v, ++i;
    else if (a == "--destroy-after")
      destroyAfter = v.toInt(), ++i;
    else if (a == "--again-after-ms")
      againAfter = v.toInt(), ++i;
    else if (a == "--again-after-batch")
      againAfterBatch = true;
    else if (a == "--again-from")
      againFrom = v, ++i;
    else if (a == "--wait-ms")
      waitMs = v.toInt(), ++i;
    else if (a == "--expect")
      expect[v.section('=', 0, 0)] = v.section('=', 1).toInt(), ++i;
    else if (a == "--geo-limits") {
      const QStringList l = v.split(',');
      GeoLimits limits;
      limits.connectMs = l.value(0).toInt();
      limits.pieceMs = l.value(1).toInt();
      limits.totalMs = l.value(2).toInt();
      GeoLocator::setLimits(limits);
      ++i;
    } else {
      std::fprintf(stderr, "lookup_agent: unknown option %s\n", qPrintable(a));
      return 2;
    }
  }

  // Two windows with their lookup sessions.
  std::map<QString, std::unique_ptr<Window>> windows;
  std::map<QString, VKTSession *> sessions;
  for (const QString &w : {QStringLiteral("A"), QStringLiteral("B")}) {
    windows[w] = std::make_unique<Window>(w);
    sessions[w] = vkt_session_new();
    sessions[w]->owner = windows[w].get();
  }
  vkt_set_handlers(engineErrorHandler, engineEventHandler);

  auto *resolver = new ASNResolver(nullptr, asnSource);
  ASNResolver::instance = resolver;
  resolver->setGeoEnabled(geoEnabled);
  resolver->setGeoDataSource(geoQuillnet);
  QMap<QString, int> seen;
  QObject::connect(resolver, &ASNResolver::ipresolved, [&](const QString &ip) {
    quint32 asn = 0;
    QString net;
    resolver->lookupAsn(0, ip, nullptr, asn, net, false);
    out << "asn " << ip << " " << asn << " " << net << "\n";
    ++seen["asn"];
  });
  QObject::connect(resolver, &ASNResolver::nameaquired, [&](const QString &ip) {
    QString host;
    resolver->lookupHostName(ip, host);
    out << "name " << ip << " " << host << "\n";
    ++seen["name"];
  });
  QObject::connect(resolver, &ASNResolver::geolocated, [&](const QString &ip) {
    double lon = 0, lat = 0;
    QString country, region, city;
    resolver->lookupGeolocation(0, ip, lon, lat, country, region, city);
    out << "geo " << ip << " " << lat << " " << lon << " " << country << "|" << region << "|"
        << city << "\n";
    ++seen["geo"];
  });
  QObject::connect(resolver, &ASNResolver::geounavailable, [&](bool quillnet, int sessId) {
    out << "unavailable " << int(quillnet) << " " << sessId << "\n";
    ++seen["unavailable"];
  });

  QMap<QString, int> asked;
  int sessId = 100;
  for (const QString &entry : asnIps) {
    const QString window = entry.contains(':') ? entry.section(':', 0, 0) : QStringLiteral("A");
    quint32 asn = 0;
    QString net;
    resolver->lookupAsn(++sessId, entry.section(':', -1), sessions[window], asn, net, false);
    ++asked["asn"];
  }
  for (const QString &ip : nameIps) {
    QString host;
    resolver->lookupHostName(ip, host);
    ++asked["name"];
  }
  for (const QString &ip : geoIps) {
    double lon, lat;
    QString country, region, city;
    resolver->lookupGeolocation(++sessId, ip, lon, lat, country, region, city);
    ++asked["geo"];
  }
  CRVRepModel model(nullptr, sessions["A"]);
  model.sessId = 77;
  for (int i = 0; i < modelIps.size(); ++i) {
    model.AddProbeResult(i + 1, modelIps[i], true, 10.0 + i, 0);
    double lon, lat;
    QString country, region, city;
    resolver->lookupGeolocation(77, modelIps[i], lon, lat, country, region, city);
    asked["asn"] += 1;
    asked["name"] += 1;
    asked["geo"] += 1;
  }
  for (const QString &w : releases) resolver->releaseSession(sessions[w]);

  QElapsedTimer timer;
  timer.start();
  resolver->startWorkers();
  const auto met = [&] {
    for (const QString &kind : {"asn", "name", "geo", "log", "unavailable"}) {
      int logs = 0;
      for (auto &[name, window] : windows) logs += int(window->logs.size());
      const int have = kind == QStringLiteral("log") ? logs : seen.value(kind);
      if (have < expect.value(kind, asked.value(kind))) return false;
    }
    return true;
  };
  const auto spin = [&](const std::function<bool()> &done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  };

  std::unique_ptr<VKTThread> engine;
  if (!traceTarget.isEmpty()) {
    engine = std::make_unique<VKTThread>(windows["A"].get());
    engine->start();
    VKTSession *s = vkt_session_new();
    s->target_name = traceTarget.toStdString();
    s->protocol = VKT_PROTO_ICMP;
    s->resolve_names = 0;
    s->timeout_ms = 400;
    engine->setSession(windows["A"].get(), s, sessions["A"]);
    engine->model.sessId = 78;
    engine->startTrace();
    spin([&] { return windows["A"]->exited; }, waitMs);
    engine->waitForTrace(-1);
    for (const auto &hop : engine->model.hops)
      if (hop->current && !hop->current->reserved) asked["asn"] += 1;
    for (const auto &hop : engine->model.hops)
      if (hop->current) asked["name"] += 1;
  }

  if (againAfter >= 0 && againAfterBatch) {
    // The batch's answers are posted but, with this thread held, not yet delivered.
    QThread::msleep(ulong(againAfter));
    resolver->waitWorkersIdle(waitMs);
  }
  if (againAfter >= 0) {
    spin([&] { return timer.elapsed() >= againAfter; }, againAfter + 1000);
    out << "again-at " << timer.elapsed() << " " << (resolver->waitWorkersIdle(0) ? "idle" : "busy")
        << "\n";
    for (const QString &entry : asnIps) {
      const QString ip = entry.section(':', -1);
      const QString own = entry.contains(':') ? entry.section(':', 0, 0) : QStringLiteral("A");
      quint32 asn = 0;
      QString net;
      const bool hit = resolver->lookupAsn(
          ++sessId, ip, sessions[againFrom.isEmpty() ? own : againFrom], asn, net, false);
      out << "again " << ip << " " << (hit ? QString::number(asn) + " " + net : "-") << "\n";
    }
  }

  if (destroyAfter >= 0) {
    QThread::msleep(ulong(destroyAfter));
    QElapsedTimer d;
    d.start();
    delete resolver;
    resolver = nullptr;
    out << "destroyed " << d.elapsed() << "\n";
  } else {
    spin(met, waitMs);
    // A request asked again may have started another batch: let it end.
    if (againAfter >= 0) spin([&] { return resolver->waitWorkersIdle(0); }, waitMs);
    // Anything beyond what was expected still gets a moment to show up.
    spin([] { return false; }, 300);
  }
  out << "elapsed " << timer.elapsed() << "\n";

  const auto printRows = [&](CRVRepModel &m) {
    for (const auto &hop : m.hops) {
      // A later result refreshes what was still missing.
      if (hop->current) m.AddProbeResult(hop->ttl, hop->current->ip, true, 1.0, 0);
    }
    for (const auto &hop : m.hops) {
      if (!hop->current) continue;
      const ResponderRecord &r = *hop->current;
      out << "row " << hop->ttl << " " << r.ip << " " << (r.hostKnown ? r.host : "-") << " "
          << (r.asnKnown ? QString::number(r.asn) : "-") << " " << r.netName << "\n";
    }
  };
  if (resolver) {
    printRows(model);
    if (engine) printRows(engine->model);
  }
  for (auto &[name, window] : windows)
    for (const QString &text : window->logs) out << "log " << name << " " << text.trimmed() << "\n";
  out.flush();
  if (engine) engine->releaseSession();
  engine.reset();
  delete resolver;
  for (auto &[name, s] : sessions) vkt_session_free(s);
  return 0;
}
