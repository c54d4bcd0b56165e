#pragma once
// The process-wide lookup object: AS numbers and network names, host names and positions of
// IPv4 addresses, answered from its caches. Misses are queued for the worker threads (the bulk
// AS resolver, ten reverse-name threads and the geolocation thread), which post their answers
// back as events; the object caches them on its own thread and announces them by signals.

#include <QEvent>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <array>
#include <atomic>
#include <mutex>

struct VKTSession;
class ResolverThread;
class GetHostNameThread;
class GeoLocator;

// Value of "datasources/asn". RIPE RIS is the default: the Quillnet service has no public
// host, so a default of Quillnet could never answer; it stays selectable.
enum AsnDataSource : int {
  AsnSourceRipeRis = 0,
  AsnSourceQuillnet = 1,
  AsnSourceCymru = 2,
};
constexpr AsnDataSource kDefaultAsnSource = AsnSourceRipeRis;

struct AsnRecord {
  QString ip;       // dotted address
  quint32 asn = 0;  // 0 = no AS number; AS numbers are unsigned 32-bit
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

  // Whether the constructor starts the workers. Held workers queue every miss and look
  // nothing up until startWorkers(); tests inspect the queues that way without a single
  // query leaving the machine. Main windows create the object with RunningWorkers.
  enum WorkerStart { HeldWorkers, RunningWorkers };

  ASNResolver(QObject *parent, int asnSource, WorkerStart start = HeldWorkers);
  // Stops the workers: every worker is told to stop first, then each is joined. A lookup
  // under way (a reverse name, an AS batch, a position query) is abandoned, not waited out,
  // so the object goes away at once whatever the servers do.
  ~ASNResolver() override;

  // Starts held workers; they then drain what was queued meanwhile.
  void startWorkers();
  // True when no worker is in a pass, waiting up to limitMs for each (-1: forever).
  bool waitWorkersIdle(int limitMs = -1);

  // A window goes away: AS requests that would report through its lookup session are
  // dropped, a batch reporting through it reports nowhere, and the cached AS answers forget
  // the session. Afterwards no worker reaches the session or the window that owns it.
  void releaseSession(VKTSession *session);

  // store false: true with asn and netName filled on a cache hit; on a miss queues an AS
  // request and returns false, leaving the outputs untouched.
  // store true: records asn and netName for ip (reserved addresses) once and returns true.
  bool lookupAsn(int sessId, const QString &ip, VKTSession *session, quint32 &asn, QString &netName,
                 bool store);
  // True with name filled on a hit. On a miss queues the address for the name thread at
  // nextNameThread and advances the index, unless the address is already queued or being
  // looked up; returns false.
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

  // Records held by each cache.
  struct CacheSizes {
    qsizetype asn = 0;
    qsizetype names = 0;
    qsizetype positions = 0;
  };
  CacheSizes cacheSizes();

  // Queued requests of held workers, taken without a lookup (each call empties the queue).
  QList<AsnRecord> takeAsnRequests();
  QStringList takeHostNameRequests(int nameThread);
  QList<GeoRequest> takeGeoRequests();

  // Read by the workers and other windows without the cache locks; written on the GUI thread.
  std::atomic<int> asnSource{kDefaultAsnSource};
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
  // Whether the AS cache holds ip; the caller holds asnCacheMutex.
  bool asnCached(const QString &ip) const;

  // One lock per cache; never two of them held together, never held while queueing.
  std::mutex asnCacheMutex;
  std::mutex nameCacheMutex;
  std::mutex geoCacheMutex;
  QList<AsnRecord> asnCache;        // oldest first, one record per address
  QList<HostNameRecord> nameCache;  // oldest first, one record per address
  // Addresses queued for or being looked up by a name thread; guarded by nameCacheMutex, so a
  // miss and the arrival of its answer never cross.
  QSet<QString> namesPending;
  QList<GeoRecord> geoCache;  // oldest first

  // Host-name misses come from several threads; the round-robin step is one atomic update.
  std::atomic<int> nextNameThread{0};

  // The workers; made by the constructor, fixed for the object's life.
  std::array<GetHostNameThread *, kNameThreadCount> nameThreads{};
  GeoLocator *geoLocator = nullptr;
  ResolverThread *resolverThread = nullptr;
};
