#pragma once
// The route map's composing thread. Requests queue up, each with the layer options of the
// moment it was made; a run of equal requests collapses into one composition with the newest
// options. The thread owns every picture it composes: the cities overlay stays with it, and a
// finished map is handed over whole with MapRecomposeFinished (3000), so the map widget never
// sees a picture that is still being drawn. It runs while requests are queued and ends when
// the queue is empty; the next request starts it again.

#include <QEvent>
#include <QImage>
#include <QList>
#include <QString>
#include <QThread>
#include <atomic>
#include <mutex>
#include <optional>

#include "report/map_composition.h"

class QObject;

inline constexpr QEvent::Type MapRecomposeStarted = QEvent::Type(2999);
inline constexpr QEvent::Type MapRecomposeFinished = QEvent::Type(3000);

enum MapRecomposeKind : int {
  RecomposeCities = 1,   // the cities overlay, then the map when cities are shown
  RecomposeBaseMap = 2,  // the map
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
  // Starts a held composer on what was queued meanwhile.
  void Release();
  // Stops after the layer being drawn, drops the queue and joins the thread.
  void Stop();
  // The last finished map, once; none when nothing new has been finished.
  std::optional<QImage> TakeFinished();
  // Compositions run since construction (each collapsed run counts once).
  int CompositionCount() const { return compositions.load(); }

 protected:
  void run() override;

 private:
  void StartIdle();

  struct Job {
    int kind = 0;
    MapLayerOptions options;
  };

  QObject *router;
  const QString prefix;
  std::atomic<bool> stopRequested{false};
  std::atomic<int> compositions{0};

  std::mutex queueLock;  // guards requests and working
  QList<Job> requests;
  bool held = false;
  bool working = false;  // the thread has been started and has not yet found the queue empty

  QImage cities;  // the thread's own; only run() touches it

  std::mutex resultLock;  // guards finished
  std::optional<QImage> finished;
};
