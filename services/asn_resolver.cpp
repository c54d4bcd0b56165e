#include "services/asn_resolver.h"

#include <utility>

#include "services/geo_locator.h"
#include "services/host_name_thread.h"
#include "services/resolver_thread.h"

ASNResolver *ASNResolver::instance = nullptr;

ASNResolver::ASNResolver(QObject *parent, int asnSource, WorkerStart start)
    : QObject(parent), asnSource(asnSource) {
  for (GetHostNameThread *&thread : nameThreads) thread = new GetHostNameThread(this);
  geoLocator = new GeoLocator(this);
  resolverThread = new ResolverThread(this);
  resolverThread->asnSource = asnSource;
  if (start == RunningWorkers) startWorkers();
}

ASNResolver::~ASNResolver() {
  if (instance == this) instance = nullptr;
  // Each destructor lets its current piece of work end, then joins the thread.
  delete resolverThread;
  for (GetHostNameThread *thread : nameThreads) delete thread;
  delete geoLocator;
}

void ASNResolver::startWorkers() {
  for (GetHostNameThread *thread : nameThreads) thread->start();
  geoLocator->start();
  resolverThread->start();
  // What was queued while they were held is waiting for them.
  for (GetHostNameThread *thread : nameThreads) thread->wake();
  geoLocator->wake();
  resolverThread->wake();
}

bool ASNResolver::waitWorkersIdle(int limitMs) {
  bool idle = resolverThread->waitIdle(limitMs) && geoLocator->waitIdle(limitMs);
  for (GetHostNameThread *thread : nameThreads) idle = thread->waitIdle(limitMs) && idle;
  return idle;
}

void ASNResolver::releaseSession(VKTSession *session) {
  if (!session) return;
  resolverThread->forgetSession(session);
  std::lock_guard lock(asnCacheMutex);
  for (AsnRecord &record : asnCache)
    if (record.session == session) record.session = nullptr;
}

bool ASNResolver::lookupAsn(int sessId, const QString &ip, VKTSession *session, int &asn,
                            QString &netName, bool store) {
  if (store) {
    AsnRecord record;
    record.ip = ip;
    record.asn = asn;
    record.netName = netName;
    record.sessId = sessId;
    record.session = session;
    std::lock_guard lock(asnCacheMutex);
    asnCache.append(record);
    return true;
  }
  {
    std::lock_guard lock(asnCacheMutex);
    for (const AsnRecord &record : std::as_const(asnCache)) {
      if (record.ip == ip) {
        asn = record.asn;
        netName = record.netName;
        return true;
      }
    }
  }
  resolverThread->enqueue(ip, session, sessId);
  return false;
}

bool ASNResolver::lookupHostName(const QString &ip, QString &name) {
  {
    std::lock_guard lock(nameCacheMutex);
    for (const HostNameRecord &record : std::as_const(nameCache)) {
      if (record.ip == ip) {
        name = record.hostName;
        return true;
      }
    }
  }
  // Taking the index and advancing it is one step: misses come from several threads.
  int index = nextNameThread.load();
  while (!nextNameThread.compare_exchange_weak(index, (index + 1) % kNameThreadCount)) {
  }
  nameThreads[size_t(index)]->enqueue(ip);
  return false;
}

bool ASNResolver::lookupGeolocation(int sessId, const QString &ip, double &longitude,
                                    double &latitude, QString &country, QString &region,
                                    QString &city) {
  {
    std::lock_guard lock(geoCacheMutex);
    for (const GeoRecord &record : std::as_const(geoCache)) {
      if (record.ip == ip) {
        longitude = record.longitude;
        latitude = record.latitude;
        country = record.country;
        region = record.region;
        city = record.city;
        return true;
      }
    }
  }
  // The Quillnet bulk AS query brings the positions along; asking separately would double it.
  if (!(geoFromQuillnet.load() && asnSource.load() == AsnSourceQuillnet))
    geoLocator->enqueue(ip, sessId);
  return false;
}

void ASNResolver::setAsnDataSource(AsnDataSource source) {
  resolverThread->asnSource = source;
  const int previous = asnSource.exchange(source);
  if (previous == source) return;
  // Answers of another source may disagree; start over.
  std::lock_guard lock(asnCacheMutex);
  asnCache.clear();
}

void ASNResolver::setGeoEnabled(bool enabled) {
  geoEnabled.store(enabled);
  resolverThread->geoEnabled = enabled;
}

void ASNResolver::setGeoDataSource(bool quillnet) {
  resolverThread->geoFromQuillnet = quillnet;
  geoLocator->geoFromQuillnet = quillnet;
  const bool previous = geoFromQuillnet.exchange(quillnet);
  if (previous == quillnet) return;
  std::lock_guard lock(geoCacheMutex);
  geoCache.clear();
}

QList<AsnRecord> ASNResolver::takeAsnRequests() {
  return resolverThread->takeRequests();
}

QStringList ASNResolver::takeHostNameRequests(int nameThread) {
  if (nameThread < 0 || nameThread >= kNameThreadCount) return {};
  return nameThreads[size_t(nameThread)]->takeRequests();
}

QList<GeoRequest> ASNResolver::takeGeoRequests() {
  return geoLocator->takeRequests();
}

bool ASNResolver::event(QEvent *e) {
  switch (int(e->type())) {
    case ResolvedEvent::kType: {
      const AsnRecord &answer = static_cast<ResolvedEvent *>(e)->record;
      if (answer.asn == 0) {
        // No AS number: the address stays unanswered and may be asked again.
        resolverThread->answerDelivered(answer.ip);
        return true;
      }
      AsnRecord record;
      record.ip = answer.ip;
      record.asn = answer.asn;
      record.netName = answer.netName;
      record.session = answer.session;
      {
        std::lock_guard lock(asnCacheMutex);
        asnCache.append(record);
      }
      // Only now: an ask in between would find neither the cache nor the batch.
      resolverThread->answerDelivered(record.ip);
      emit ipresolved(record.ip);
      return true;
    }
    case HostNameAcquiredEvent::kType: {
      const HostNameRecord &answer = static_cast<HostNameAcquiredEvent *>(e)->record;
      {
        std::lock_guard lock(nameCacheMutex);
        nameCache.append(HostNameRecord{answer.ip, answer.hostName});
      }
      emit nameaquired(answer.ip);
      return true;
    }
    case GeoLocatedEvent::kType: {
      const GeoRecord &answer = static_cast<GeoLocatedEvent *>(e)->record;
      GeoRecord record = answer;
      record.sessId = 0;  // positions are kept per address, not per session
      {
        std::lock_guard lock(geoCacheMutex);
        geoCache.append(record);
      }
      emit geolocated(record.ip);
      return true;
    }
    case GeoUnavailableEvent::kType:
      emit geounavailable(geoFromQuillnet.load(), static_cast<GeoUnavailableEvent *>(e)->sessId);
      return true;
    default: break;
  }
  return QObject::event(e);
}
