#include "services/asn_resolver.h"

#include <QMutexLocker>
#include <utility>

ASNResolver *ASNResolver::instance = nullptr;

ASNResolver::ASNResolver(QObject *parent, int asnSource) : QObject(parent), asnSource(asnSource) {
  nameRequests.resize(kNameThreadCount);
}

ASNResolver::~ASNResolver() {
  if (instance == this) instance = nullptr;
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
    QMutexLocker lock(&asnCacheMutex);
    asnCache.append(record);
    return true;
  }
  {
    QMutexLocker lock(&asnCacheMutex);
    for (const AsnRecord &record : std::as_const(asnCache)) {
      if (record.ip == ip) {
        asn = record.asn;
        netName = record.netName;
        return true;
      }
    }
  }
  queueAsnRequest(ip, session, sessId);
  return false;
}

bool ASNResolver::lookupHostName(const QString &ip, QString &name) {
  {
    QMutexLocker lock(&nameCacheMutex);
    for (const HostNameRecord &record : std::as_const(nameCache)) {
      if (record.ip == ip) {
        name = record.hostName;
        return true;
      }
    }
  }
  queueHostNameRequest(ip);
  return false;
}

bool ASNResolver::lookupGeolocation(int sessId, const QString &ip, double &longitude,
                                    double &latitude, QString &country, QString &region,
                                    QString &city) {
  {
    QMutexLocker lock(&geoCacheMutex);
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
    queueGeoRequest(ip, sessId);
  return false;
}

void ASNResolver::setAsnDataSource(AsnDataSource source) {
  const int previous = asnSource.exchange(source);
  if (previous == source) return;
  // Answers of another source may disagree; start over.
  QMutexLocker lock(&asnCacheMutex);
  asnCache.clear();
}

void ASNResolver::setGeoEnabled(bool enabled) {
  geoEnabled.store(enabled);
}

void ASNResolver::setGeoDataSource(bool quillnet) {
  const bool previous = geoFromQuillnet.exchange(quillnet);
  if (previous == quillnet) return;
  QMutexLocker lock(&geoCacheMutex);
  geoCache.clear();
}

QList<AsnRecord> ASNResolver::takeAsnRequests() {
  QMutexLocker lock(&requestMutex);
  return std::exchange(asnRequests, {});
}

QStringList ASNResolver::takeHostNameRequests(int nameThread) {
  if (nameThread < 0 || nameThread >= kNameThreadCount) return {};
  QMutexLocker lock(&requestMutex);
  return std::exchange(nameRequests[nameThread], {});
}

QList<GeoRequest> ASNResolver::takeGeoRequests() {
  QMutexLocker lock(&requestMutex);
  return std::exchange(geoRequests, {});
}

void ASNResolver::queueAsnRequest(const QString &ip, VKTSession *session, int sessId) {
  QMutexLocker lock(&requestMutex);
  // The bulk resolver asks once per address however often it was missed.
  for (const AsnRecord &queued : std::as_const(asnRequests))
    if (queued.ip == ip) return;
  AsnRecord request;
  request.ip = ip;
  request.session = session;
  request.sessId = sessId;
  asnRequests.append(request);
}

void ASNResolver::queueHostNameRequest(const QString &ip) {
  int index = nextNameThread.load();
  while (!nextNameThread.compare_exchange_weak(index, (index + 1) % kNameThreadCount)) {
  }
  QMutexLocker lock(&requestMutex);
  nameRequests[index].append(ip);
}

void ASNResolver::queueGeoRequest(const QString &ip, int sessId) {
  QMutexLocker lock(&requestMutex);
  geoRequests.append(GeoRequest{ip, sessId});
}

bool ASNResolver::event(QEvent *e) {
  switch (int(e->type())) {
    case ResolvedEvent::kType: {
      const AsnRecord &answer = static_cast<ResolvedEvent *>(e)->record;
      if (answer.asn == 0) return true;  // no AS number: the address stays unanswered
      AsnRecord record;
      record.ip = answer.ip;
      record.asn = answer.asn;
      record.netName = answer.netName;
      record.session = answer.session;
      {
        QMutexLocker lock(&asnCacheMutex);
        asnCache.append(record);
      }
      emit ipresolved(record.ip);
      return true;
    }
    case HostNameAcquiredEvent::kType: {
      const HostNameRecord &answer = static_cast<HostNameAcquiredEvent *>(e)->record;
      {
        QMutexLocker lock(&nameCacheMutex);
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
        QMutexLocker lock(&geoCacheMutex);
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
  // Qt's own events (deferred delete, thread change, ...) still need QObject's handling; any
  // other custom event is refused, as QObject does.
  if (e->type() < QEvent::User) return QObject::event(e);
  return false;
}
