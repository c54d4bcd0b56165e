#include "services/resolver_thread.h"

#include <arpa/inet.h>

#include <QCoreApplication>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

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
  std::lock_guard lock(requestMutex);
  requests.removeIf([session](const AsnRecord &r) { return r.session == session; });
  // The batch under way may wait for a dead server for a minute: rather than wait for it,
  // its failure line goes nowhere. The line is posted under this lock, so it either
  // reached the window before this point or never will.
  if (batchSession == session) batchSession = nullptr;
}

void ResolverThread::answerDelivered(const QString &ip) {
  std::lock_guard lock(requestMutex);
  delivering.removeOne(ip);
}

QList<AsnRecord> ResolverThread::takeRequests() {
  std::lock_guard lock(requestMutex);
  return std::exchange(requests, {});
}

std::optional<int> ResolverThread::runBulkQuery(int source, bool geoVariant,
                                                const std::shared_ptr<BulkLookup> &plain,
                                                const std::shared_ptr<BulkGeoLookup> &geo) {
  // The query runs on a thread of its own with a whois context of its own and reports
  // nowhere, so that an abandoned query touches nothing of this thread or of any window.
  const std::function<int()> query = [source, geoVariant, plain, geo] {
    const std::unique_ptr<WhoisContext> whois(whois_context_new());
    if (!whois) return -1;
    switch (source) {
      case AsnSourceQuillnet:
        return geoVariant ? quillnet_bulk_geo_lookup(whois.get(), geo.get())
                          : quillnet_bulk_lookup(whois.get(), plain.get());
      case AsnSourceCymru: return cymru_bulk_lookup(whois.get(), plain.get());
      default: return ris_bulk_lookup(whois.get(), plain.get());
    }
  };
  return CallAbandonable<int>(abortSignal, query);
}

void ResolverThread::processQueue() {
  if (!reportSession) reportSession = vkt_session_new();
  if (!reportSession) return;
  while (!abortRequested) {
    // Both records live for one batch only: together they take some megabytes. They are
    // shared with the query, which may outlive this pass when it is abandoned.
    auto plain = std::make_shared<BulkLookup>();
    auto geo = std::make_shared<BulkGeoLookup>();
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
    }

    const bool geoVariant = source == AsnSourceQuillnet && geoOn && geoQuillnet;
    if (source == AsnSourceQuillnet) {
      std::strncpy(plain->app_id.data(), kAppId, 511);
      std::strncpy(geo->app_id.data(), kAppId, 511);
    }
    if (geoVariant) {
      // Coordinates the reply does not give stay not-a-number.
      geo->latitude.fill(std::numeric_limits<double>::quiet_NaN());
      geo->longitude.fill(std::numeric_limits<double>::quiet_NaN());
    }
    const std::optional<int> result = runBulkQuery(source, geoVariant, plain, geo);
    if (!result) return;  // told to stop: nobody waits for these answers

    if (*result != 0) {
      std::lock_guard lock(requestMutex);
      if (batchSession) {
        // The window's owner object was set when its session was made; the request lock
        // orders that write before this read, and keeps the window alive while posting.
        VKTSession *s = reportSession;
        s->owner = batchSession->owner;
        s->status = 0;
        s->use_ris = source == AsnSourceRipeRis;
        s->use_cymru = source == AsnSourceCymru;
        s->use_radb = 0;
        engineErrorHandler(s, ERR_ASN_LOOKUP_FAILED, nullptr);
        s->owner = nullptr;
      }
    }

    const BulkLookup &answers = geoVariant ? *geo : *plain;
    int positions = 0;
    for (qsizetype i = 0; i < batch.size(); ++i) {
      const size_t slot = size_t(i);
      AsnRecord record = batch[i];
      record.asn = answers.asn[slot];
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
  }
}
