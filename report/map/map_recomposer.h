#pragma once
// The route map's composing thread. Requests queue up, each with the layer options of the
// moment it was made; a run of equal requests collapses into one composition with the newest
// options. The thread owns every picture it composes: the cities overlay stays with it, and a
// finished map is handed over whole, together with the same map already scaled for the zoom
// divisor in force, with MapRecomposeFinished (3000). A new divisor is scaled for on the same
// thread and handed over with MapRescaleFinished (2998). So the map widget never sees a
// picture that is still being drawn and never scales one itself. The thread runs while
// requests are queued and ends when the queue is empty; the next request starts it again.

#include <QEvent>
#include <QImage>
#include <QList>
#include <QString>
#include <QThread>
#include <atomic>
#include <mutex>
#include <optional>

#include "report/map/map_composition.h"

class QObject;

inline constexpr QEvent::Type MapRescaleFinished = QEvent::Type(2998);
inline constexpr QEvent::Type MapRecomposeStarted = QEvent::Type(2999);
inline constexpr QEvent::Type MapRecomposeFinished = QEvent::Type(3000);

enum MapRecomposeKind : int {
  RecomposeCities = 1,   // the cities overlay, then the map when cities are shown
  RecomposeBaseMap = 2,  // the map
  RescaleMap = 3,        // the last map, scaled for the divisor in force
};

// What the thread hands over: the full-size map, the source of exports and printouts, and the
// same map as the widget shows it at `divisor`.
struct MapPictures {
  QImage full;
  QImage scaled;
  double divisor = 1;
};

class QMapRecomposer final : public QThread {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(QMapRecomposer)

 public:
  // Whether the first request starts the thread. A held composer only queues until
  // Release(), so a test sees how a queue is taken; the map widget uses Running.
  enum StartMode { Running, Held };

  // `router` receives the events; it is also the thread object's parent.
  QMapRecomposer(QObject *router, const QString &resourcePrefix, StartMode mode = Running);
  // Stops at the next layer and joins.
  ~QMapRecomposer() override;

  // Queues a composition; starts the thread when it is not working (joining one that is just
  // ending, so that no request is ever left behind).
  void Request(int kind, const MapLayerOptions &options);
  // Makes `divisor` the divisor in force: every map handed over from now on is scaled for it,
  // and the last map is scaled again unless it was already handed over at that divisor.
  void Rescale(double divisor);
  // Starts a held composer on what was queued meanwhile.
  void Release();
  // Stops after the layer being drawn, drops the queue and joins the thread.
  void Stop();
  // The newest pictures handed over, once; none when nothing new has been handed over.
  std::optional<MapPictures> TakeFinished();
  // Compositions run since construction (each collapsed run counts once; scaling alone is
  // not a composition).
  int CompositionCount() const { return compositions.load(); }

 protected:
  void run() override;

 private:
  struct Job {
    int kind = 0;
    MapLayerOptions options;
  };

  void Enqueue(const Job &job);  // with queueLock held
  void StartWorking();           // with queueLock held
  double DivisorInForce();
  // Scales the last map for the divisor in force and hands both over with `event`; a
  // rescale is skipped when the last hand-over was already at that divisor.
  void HandOver(QEvent::Type event);

  QObject *router;
  const QString prefix;
  std::atomic<bool> stopRequested{false};
  std::atomic<int> compositions{0};

  std::mutex queueLock;  // guards requests, working and divisor
  QList<Job> requests;
  bool held = false;
  bool working = false;  // the thread has been started and has not yet found the queue empty
  double divisor = 1;

  // The thread's own; only run() touches them.
  QImage cities;
  QImage lastMap;
  double handedDivisor = 0;  // 0: the last map has not been handed over

  std::mutex resultLock;  // guards finished
  std::optional<MapPictures> finished;
};
