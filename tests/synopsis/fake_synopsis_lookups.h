// Lookups for synopsis tests, answered from tables: host entries by name or address, routing
// and registrar answers by address. Every call is recorded; a call can be made to wait until
// the generation is told to stop (then it answers like an abandoned lookup).
#pragma once

#include <QMap>
#include <QMutex>
#include <QStringList>
#include <atomic>
#include <memory>

#include "services/abandonable_call.h"
#include "services/synopsis_content.h"

struct FakeSynopsisTables {
  QMap<QString, SynopsisHostEntry> hosts;  // by name or dotted address
  QMap<QString, SynopsisRouting> routing;  // by address; missing: the lookup fails
  QMap<QString, QString> registrar;        // by address; missing: the lookup fails
  QString blockOn;                         // "routing ADDRESS" or "host NAME": waits for stop
};

// Shared by the lookups of every generation of one test.
struct FakeSynopsisLog {
  QMutex mutex;
  QStringList calls;  // "host NAME", "routing ADDRESS ris|quillnet", "registrar ADDRESS"
  std::atomic<int> blocked{0};
  void add(const QString &call) {
    QMutexLocker lock(&mutex);
    calls.append(call);
  }
  QStringList all() {
    QMutexLocker lock(&mutex);
    return calls;
  }
};

class FakeSynopsisLookups final : public SynopsisLookups {
 public:
  FakeSynopsisLookups(FakeSynopsisTables tables, std::shared_ptr<FakeSynopsisLog> log,
                      std::shared_ptr<AbortSignal> abort = std::make_shared<AbortSignal>())
      : tables(std::move(tables)), log(std::move(log)), abort(std::move(abort)) {}

  std::optional<std::optional<SynopsisHostEntry>> host(const QString &host, bool) override {
    if (blocks(QStringLiteral("host ") + host)) return std::nullopt;
    const auto it = tables.hosts.constFind(host);
    if (it == tables.hosts.cend()) return std::optional<SynopsisHostEntry>();
    return std::optional<SynopsisHostEntry>(*it);
  }
  std::optional<std::optional<SynopsisRouting>> routing(const QString &address,
                                                        bool quillnet) override {
    if (blocks(QStringLiteral("routing ") + address, quillnet ? " quillnet" : " ris"))
      return std::nullopt;
    const auto it = tables.routing.constFind(address);
    if (it == tables.routing.cend()) return std::optional<SynopsisRouting>();
    return std::optional<SynopsisRouting>(*it);
  }
  std::optional<std::optional<QString>> registrar(const QString &address) override {
    if (blocks(QStringLiteral("registrar ") + address)) return std::nullopt;
    const auto it = tables.registrar.constFind(address);
    if (it == tables.registrar.cend()) return std::optional<QString>();
    return std::optional<QString>(*it);
  }

 private:
  // Records the call; true when it waited for the stop.
  bool blocks(const QString &call, const char *suffix = "") {
    log->add(call + QLatin1String(suffix));
    if (call != tables.blockOn) return false;
    ++log->blocked;
    // Waits like a lookup of a dead server: only the stop ends it.
    while (!abort->raised()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
  }

  FakeSynopsisTables tables;
  std::shared_ptr<FakeSynopsisLog> log;
  std::shared_ptr<AbortSignal> abort;
};
