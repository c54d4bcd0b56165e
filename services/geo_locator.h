// The geolocation thread: position misses of the lookup object are queued
// here and asked in batches of up to 50 addresses, one plain HTTP/1.0
// request per batch, to CAIDA NetGeo or to the Quillnet geolocation page.
// The reply is read line by line; every asked address that comes back with
// a usable position is posted as a GeoLocatedEvent, and a batch that brings
// no position at all posts one GeoUnavailableEvent while the lookup
// object's report flag is armed.
#pragma once

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "services/asn_resolver.h"
#include "services/worker_base.h"

// The NetGeo CGI keeps its public host. The Quillnet service has no public
// host: its page stays under the reserved .invalid domain, like its whois host.
constexpr const char *NETGEO_HOST = "netgeo.caida.org";
constexpr const char *QUILLNET_GEO_HOST = "geo.quillnet.invalid";
constexpr quint16 GEO_HTTP_PORT = 80;

enum class GeoService { NetGeo, Quillnet };

// Limits of one query. The defaults suit the real services; tests shorten them.
struct GeoLimits {
  int connectMs = 30000;      // connection, writing the request, the first data: each
  int pieceMs = 5000;         // silence after the first data that ends the reply
  int totalMs = 120000;       // the whole query
  qint64 maxReply = 1 << 20;  // bytes read at most; the rest is not read
};

// Reads one reply line by line into the answers of one batch.
class GeoReplyParser {
 public:
  GeoReplyParser(GeoService service, const QStringList &asked);

  void feed(QString line);
  // The asked addresses that got a usable position, in the batch's order.
  QList<GeoRecord> positions() const;

 private:
  struct Slot {
    QString ip;
    uint32_t address = 0;
    bool valid = false;     // the asked text is a dotted address
    bool answered = false;  // a record of the reply named it
    bool hasLatitude = false;
    bool hasLongitude = false;
    GeoRecord record;
  };
  struct Patterns {
    QRegularExpression cut, address, city, region, country, longitude, latitude;
  };
  static const Patterns &patterns(GeoService service);

  const Patterns &m_patterns;
  QList<Slot> m_slots;
  qsizetype m_current = -1;  // the slot the field lines go to; -1: none
};

class GeoLocator final : public LookupWorker {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(GeoLocator)

 public:
  static constexpr int kBatchSize = 50;

  GeoLocator(ASNResolver *resolver, QObject *parent = nullptr);
  ~GeoLocator() override;

  // Appends a request (duplicates too) and gives the work command.
  void enqueue(const QString &ip, int sessId);
  // Takes the queued requests without looking them up.
  QList<GeoRequest> takeRequests();

  static void setLimits(const GeoLimits &limits);
  static GeoLimits limits();

  static QString host(GeoService service);
  // The whole request of one batch; `asked` is joined with ",".
  static QByteArray requestText(GeoService service, const QStringList &asked);
  // Runs one query and returns the positions found (none on any failure). A raised abort
  // signal ends it within a fraction of a second, with what was read so far.
  static QList<GeoRecord> query(
      GeoService service, const QStringList &asked,
      const std::shared_ptr<AbortSignal> &abort = std::make_shared<AbortSignal>());

  // Written by the lookup object: query the Quillnet page (true) or NetGeo.
  std::atomic<bool> geoFromQuillnet{false};

 protected:
  void processQueue() override;

 private:
  std::mutex requestMutex;     // held only while requests are appended or taken
  QList<GeoRequest> requests;  // oldest first
};
