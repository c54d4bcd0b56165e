// The bulk AS resolver: AS lookups that miss the lookup object's cache are
// queued here and asked in bulk whois queries of up to 1024 addresses at the
// selected source (RIPE RIS, Quillnet or Team Cymru). Every address of a
// batch gets one ResolvedEvent; with Quillnet for both AS numbers and
// positions the same query brings the positions as GeoLocatedEvents.
#pragma once

#include <QList>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "services/asn_resolver.h"
#include "services/worker_base.h"

struct VKTSession;
struct BulkLookup;
struct BulkGeoLookup;

class ResolverThread final : public LookupWorker {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ResolverThread)

 public:
  static constexpr const char *kAppId = "Corvn 2.1";

  ResolverThread(ASNResolver *resolver, QObject *parent = nullptr);
  ~ResolverThread() override;

  // Queues an address unless it is already queued or in the batch being
  // looked up; gives the work command when it was queued.
  void enqueue(const QString &ip, VKTSession *session, int sessId);

  // A window goes away: its queued requests are dropped, and a batch being
  // looked up for it reports its failure nowhere. Does not wait for the
  // batch. Afterwards nothing of this thread reaches the session or its owner.
  void forgetSession(VKTSession *session);

  // Takes the queued requests without looking them up (for a lookup object
  // whose workers are held).
  QList<AsnRecord> takeRequests();
  // The lookup object has stored (or dropped) the answer for ip: from now on the cache answers
  // for it, so the address may be asked again.
  void answerDelivered(const QString &ip);

  // Written by the lookup object; each batch reads them once.
  std::atomic<int> asnSource{AsnSourceRipeRis};
  std::atomic<bool> geoEnabled{false};
  std::atomic<bool> geoFromQuillnet{false};

 protected:
  void processQueue() override;

 private:
  // One bulk query at the source: its result, none when the thread was told
  // to stop first (the query is then abandoned).
  std::optional<int> runBulkQuery(int source, bool geoVariant,
                                  const std::shared_ptr<BulkLookup> &plain,
                                  const std::shared_ptr<BulkGeoLookup> &geo);

  // The batch's stand-in session: the failure line reaches the asking window
  // through it, and the source flags are set on it rather than on the
  // window's own session.
  VKTSession *reportSession = nullptr;

  std::mutex requestMutex;    // guards the four members below; never held during a query
  QList<AsnRecord> requests;  // oldest first
  QStringList inFlight;       // addresses of the batch being looked up
  // Addresses whose answers are posted but not yet in the lookup object's cache: asked
  // again in between, they would be looked up a second time.
  QStringList delivering;
  // The window session the batch reports to; null once that window went away.
  VKTSession *batchSession = nullptr;
};
