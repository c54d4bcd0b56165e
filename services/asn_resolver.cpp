#include "services/asn_resolver.h"

#include <algorithm>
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
  // Every worker is told first, so none works through its queue while another is joined;
  // each abandons the lookup it is waiting for. Then each destructor joins its thread.
  resolverThread->requestAbort();
  for (GetHostNameThread *thread : nameThreads) thread->requestAbort();
  geoLocator->requestAbort();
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

bool ASNResolver::lookupAsn(int sessId, const QString &ip, VKTSession *session, quint32 &asn,
                            QString &netName, bool store) {
  if (store) {
    AsnRecord record;
    record.ip = ip;
    record.asn = asn;
    record.netName = netName;
    record.sessId = sessId;
    record.session = session;
    std::lock_guard lock(asnCacheMutex);
    // Every trace stores its private hops again: the cache keeps one record per address.
    if (!asnCached(ip)) asnCache.append(record);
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
    // The report model and the tree rebuild ask again and again while a slow or dead name
    // server keeps the first question open: one question per address is enough.
    if (namesPending.contains(ip)) return false;
    namesPending.insert(ip);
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

ASNResolver::CacheSizes ASNResolver::cacheSizes() {
  CacheSizes sizes;
  {
    std::lock_guard lock(asnCacheMutex);
    sizes.asn = asnCache.size();
  }
  {
    std::lock_guard lock(nameCacheMutex);
    sizes.names = nameCache.size();
  }
  std::lock_guard lock(geoCacheMutex);
  sizes.positions = geoCache.size();
  return sizes;
}

QList<AsnRecord> ASNResolver::takeAsnRequests() {
  return resolverThread->takeRequests();
}

QStringList ASNResolver::takeHostNameRequests(int nameThread) {
  if (nameThread < 0 || nameThread >= kNameThreadCount) return {};
  const QStringList taken = nameThreads[size_t(nameThread)]->takeRequests();
  // Nobody looks them up now: a later miss asks again.
  std::lock_guard lock(nameCacheMutex);
  for (const QString &ip : taken) namesPending.remove(ip);
  return taken;
}

bool ASNResolver::asnCached(const QString &ip) const {
  for (const AsnRecord &record : asnCache)
    if (record.ip == ip) return true;
  return false;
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
      // The asking window may be gone by now (its batch was abandoned, not waited for): the
      // cache keeps no pointer to its session.
      record.session = nullptr;
      {
        std::lock_guard lock(asnCacheMutex);
        if (!asnCached(record.ip)) asnCache.append(record);  // the first answer stays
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
        const bool known = std::any_of(nameCache.cbegin(), nameCache.cend(),
                                       [&](const HostNameRecord &r) { return r.ip == answer.ip; });
        if (!known) nameCache.append(HostNameRecord{answer.ip, answer.hostName});
        namesPending.remove(answer.ip);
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
        const bool known = std::any_of(geoCache.cbegin(), geoCache.cend(),
                                       [&](const GeoRecord &r) { return r.ip == record.ip; });
        if (!known) geoCache.append(record);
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
