#pragma once
// The process-wide lookup object: AS numbers and network names, host names and positions of
// IPv4 addresses, answered from its caches. Misses are queued for the worker threads (the bulk
// AS resolver, ten reverse-name threads and the geolocation thread); those workers are attached
// later and drain the pending queues below. Until then a miss is only queued, never answered.

#include <QEvent>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>

struct VKTSession;

// Value of "datasources/asn".
enum AsnDataSource : int {
  AsnSourceRipeRis = 0,
  AsnSourceQuillnet = 1,
  AsnSourceCymru = 2,
};

struct AsnRecord {
  QString ip;   // dotted address
  int asn = 0;  // 0 = no AS number
  QString netName;
  int sessId = 0;
  VKTSession *session = nullptr;  // the asking window's lookup session; workers report through it
};

struct HostNameRecord {
  QString ip;
  QString hostName;
};

struct GeoRecord {
  QString ip;
  double longitude = 0.0;  // degrees
  double latitude = 0.0;   // degrees
  QString country;
  QString region;
  QString city;
  int sessId = 0;
};

// A position request waiting for the geolocation thread.
struct GeoRequest {
  QString ip;
  int sessId = 0;
};

// Answers posted by the workers to the lookup object.
class ResolvedEvent final : public QEvent {
 public:
  static constexpr QEvent::Type kType = QEvent::Type(2001);
  explicit ResolvedEvent(const AsnRecord &record) : QEvent(kType), record(record) {}
  AsnRecord record;
};

class HostNameAcquiredEvent final : public QEvent {
 public:
  static constexpr QEvent::Type kType = QEvent::Type(2010);
  explicit HostNameAcquiredEvent(const HostNameRecord &record) : QEvent(kType), record(record) {}
  HostNameRecord record;
};

class GeoLocatedEvent final : public QEvent {
 public:
  static constexpr QEvent::Type kType = QEvent::Type(2033);
  explicit GeoLocatedEvent(const GeoRecord &record) : QEvent(kType), record(record) {}
  GeoRecord record;
};

class GeoUnavailableEvent final : public QEvent {
 public:
  static constexpr QEvent::Type kType = QEvent::Type(2034);
  explicit GeoUnavailableEvent(int sessId = 0) : QEvent(kType), sessId(sessId) {}
  int sessId;  // the session of the batch that got no position data
};

class ASNResolver final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ASNResolver)

 public:
  static constexpr int kNameThreadCount = 10;

  // The shared object; created by the first main window, deleted when refCount drops to 0.
  static ASNResolver *instance;

  ASNResolver(QObject *parent, int asnSource);
  ~ASNResolver() override;

  // store false: true with asn and netName filled on a cache hit; on a miss queues an AS
  // request and returns false, leaving the outputs untouched.
  // store true: records asn and netName for ip (reserved addresses) and returns true.
  bool lookupAsn(int sessId, const QString &ip, VKTSession *session, int &asn, QString &netName,
                 bool store);
  // True with name filled on a hit; on a miss queues the address for the name thread at
  // nextNameThread, advances the index and returns false.
  bool lookupHostName(const QString &ip, QString &name);
  // True with the five outputs filled on a hit; on a miss queues a position request unless
  // the Quillnet AS query delivers positions anyway, and returns false.
  bool lookupGeolocation(int sessId, const QString &ip, double &longitude, double &latitude,
                         QString &country, QString &region, QString &city);

  void setAsnDataSource(AsnDataSource source);
  void setGeoEnabled(bool enabled);
  void setGeoDataSource(bool quillnet);

  // Index of the name thread that takes the next host-name miss (0..9).
  int nextNameThreadIndex() const { return nextNameThread.load(); }

  // Pending requests, taken by the workers (each call empties the queue it returns).
  QList<AsnRecord> takeAsnRequests();
  QStringList takeHostNameRequests(int nameThread);
  QList<GeoRequest> takeGeoRequests();

  // Read by the workers and other windows without the cache locks; written on the GUI thread.
  std::atomic<int> asnSource;
  std::atomic<bool> geoEnabled{false};
  std::atomic<bool> geoFromQuillnet{false};
  std::atomic<bool> reportGeoUnavailable{true};
  int refCount = 1;  // main windows using the object; GUI thread only

 signals:
  void ipresolved(QString ip);
  void nameaquired(QString ip);
  void geolocated(QString ip);
  void geounavailable(bool quillnet, int sessId);

 protected:
  bool event(QEvent *e) override;

 private:
  void queueAsnRequest(const QString &ip, VKTSession *session, int sessId);
  void queueHostNameRequest(const QString &ip);
  void queueGeoRequest(const QString &ip, int sessId);

  // One lock per cache; never two of them held together, never held while queueing.
  QMutex asnCacheMutex;
  QMutex nameCacheMutex;
  QMutex geoCacheMutex;
  QList<AsnRecord> asnCache;        // oldest first
  QList<HostNameRecord> nameCache;  // oldest first
  QList<GeoRecord> geoCache;        // oldest first

  // Host-name misses come from several threads; the round-robin step is one atomic update.
  std::atomic<int> nextNameThread{0};

  // Stand-in request queues until the workers are attached; one lock for all, held only
  // while a request is appended or the queue is taken.
  QMutex requestMutex;
  QList<AsnRecord> asnRequests;
  QList<QStringList> nameRequests;  // one list per name thread
  QList<GeoRequest> geoRequests;
};
