#include "services/resolver_thread.h"

#include <arpa/inet.h>

#include <QCoreApplication>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/codes.h"
#include "engine/session.h"
#include "engine/whois.h"
#include "engine/whois_bulk.h"
#include "services/engine_callbacks.h"

namespace {

template <size_t N>
QString fieldText(const std::array<char, N> &field) {
  return QString::fromUtf8(field.data(), qsizetype(strnlen(field.data(), N)));
}

// A position is taken only when both coordinates came and make sense.
bool validPosition(double latitude, double longitude) {
  return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90.0 &&
         std::fabs(longitude) <= 180.0;
}

}  // namespace

ResolverThread::ResolverThread(ASNResolver *resolver, QObject *parent)
    : LookupWorker(resolver, parent) {}

ResolverThread::~ResolverThread() {
  stopWorker();
  delete whois;
  if (reportSession) vkt_session_free(reportSession);
}

void ResolverThread::enqueue(const QString &ip, VKTSession *session, int sessId) {
  {
    std::lock_guard lock(requestMutex);
    if (inFlight.contains(ip) || delivering.contains(ip)) return;
    for (const AsnRecord &queued : std::as_const(requests))
      if (queued.ip == ip) return;
    AsnRecord request;
    request.ip = ip;
    request.session = session;
    request.sessId = sessId;
    requests.append(request);
  }
  wake();
}

void ResolverThread::forgetSession(VKTSession *session) {
  if (!session) return;
  std::unique_lock lock(requestMutex);
  requests.removeIf([session](const AsnRecord &r) { return r.session == session; });
  batchEnded.wait(lock, [this, session] { return batchSession != session; });
}

void ResolverThread::answerDelivered(const QString &ip) {
  std::lock_guard lock(requestMutex);
  delivering.removeOne(ip);
}

QList<AsnRecord> ResolverThread::takeRequests() {
  std::lock_guard lock(requestMutex);
  return std::exchange(requests, {});
}

void ResolverThread::processQueue() {
  if (!whois) whois = whois_context_new();
  if (!reportSession) reportSession = vkt_session_new();
  if (!whois || !reportSession) return;
  while (!abortRequested) {
    // Both records live for one batch only: together they take some megabytes.
    auto plain = std::make_unique<BulkLookup>();
    auto geo = std::make_unique<BulkGeoLookup>();
    QList<AsnRecord> batch;
    int source;
    bool geoOn, geoQuillnet;
    int sessId = 0;
    {
      std::lock_guard lock(requestMutex);
      source = asnSource;
      geoOn = geoEnabled;
      geoQuillnet = geoFromQuillnet;
      if (requests.isEmpty()) return;
      while (!requests.isEmpty() && batch.size() < BULK_MAX) {
        AsnRecord request = requests.takeFirst();
        if (!request.session) continue;  // nobody to answer
        in_addr address{};
        inet_pton(AF_INET, request.ip.toLatin1().constData(), &address);
        const size_t slot = size_t(batch.size());
        plain->ip[slot] = address.s_addr;
        geo->ip[slot] = address.s_addr;
        inFlight.append(request.ip);
        batchSession = request.session;  // the last request of the batch wins
        sessId = request.sessId;
        batch.append(request);
      }
      plain->count = geo->count = int32_t(batch.size());
      if (batch.isEmpty()) return;
      // The window's owner object was set when its session was made; the
      // request lock orders that write before this read.
      reportSession->owner = batchSession->owner;
    }

    VKTSession *s = reportSession;
    whois_context_reset(whois);
    whois->session = s;
    s->status = 0;
    s->use_ris = source == AsnSourceRipeRis;
    s->use_cymru = source == AsnSourceCymru;
    s->use_radb = 0;
    bool geoVariant = false;
    int result;
    switch (source) {
      case AsnSourceQuillnet:
        std::strncpy(plain->app_id.data(), kAppId, 511);
        std::strncpy(geo->app_id.data(), kAppId, 511);
        if (geoOn && geoQuillnet) {
          geoVariant = true;
          // Coordinates the reply does not give stay not-a-number.
          geo->latitude.fill(std::numeric_limits<double>::quiet_NaN());
          geo->longitude.fill(std::numeric_limits<double>::quiet_NaN());
          result = quillnet_bulk_geo_lookup(whois, geo.get());
        } else {
          result = quillnet_bulk_lookup(whois, plain.get());
        }
        break;
      case AsnSourceCymru: result = cymru_bulk_lookup(whois, plain.get()); break;
      default: result = ris_bulk_lookup(whois, plain.get()); break;
    }
    if (result != 0) engineErrorHandler(s, ERR_ASN_LOOKUP_FAILED, nullptr);

    const BulkLookup &answers = geoVariant ? *geo : *plain;
    int positions = 0;
    for (qsizetype i = 0; i < batch.size(); ++i) {
      const size_t slot = size_t(i);
      AsnRecord record = batch[i];
      record.asn = int(answers.asn[slot]);
      record.netName = fieldText(answers.netname[slot]);
      QCoreApplication::postEvent(resolver, new ResolvedEvent(record));
      if (!geoVariant || geo->geo_found == 0) continue;
      if (!validPosition(geo->latitude[slot], geo->longitude[slot])) continue;
      GeoRecord position;
      position.ip = record.ip;
      position.latitude = geo->latitude[slot];
      position.longitude = geo->longitude[slot];
      position.country = fieldText(geo->country[slot]);
      position.region = fieldText(geo->region[slot]);
      position.city = fieldText(geo->city[slot]);
      position.sessId = sessId;
      QCoreApplication::postEvent(resolver, new GeoLocatedEvent(position));
      ++positions;
    }
    if (geoVariant && positions == 0 && resolver->reportGeoUnavailable.exchange(false))
      QCoreApplication::postEvent(resolver, new GeoUnavailableEvent(sessId));

    std::lock_guard lock(requestMutex);
    delivering.append(inFlight);  // each has its answer event on the way
    inFlight.clear();
    batchSession = nullptr;
    reportSession->owner = nullptr;
    batchEnded.notify_all();
  }
}
