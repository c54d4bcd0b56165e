#include "report/map_recomposer.h"

#include <QCoreApplication>

QMapRecomposer::QMapRecomposer(QObject *router, const QString &resourcePrefix, StartMode mode)
    : QThread(router), router(router), prefix(resourcePrefix), held(mode == Held) {
  setObjectName(QStringLiteral("QMapRecomposer"));
}

QMapRecomposer::~QMapRecomposer() {
  Stop();
}

void QMapRecomposer::Request(int kind, const MapLayerOptions &options) {
  std::lock_guard lock(queueLock);
  if (stopRequested.load()) return;
  requests.append(Job{kind, options});
  if (working || held) return;
  working = true;
  // A thread that found the queue empty has left the lock for good; let it end first.
  wait();
  StartIdle();
}

void QMapRecomposer::StartIdle() {
  // A composition keeps several cores busy for a while; probing, its timing and the lookups
  // must not wait for it. Its decoding threads inherit the priority.
  start(QThread::IdlePriority);
}

void QMapRecomposer::Release() {
  std::lock_guard lock(queueLock);
  held = false;
  if (working || requests.isEmpty() || stopRequested.load()) return;
  working = true;
  wait();
  StartIdle();
}

void QMapRecomposer::Stop() {
  stopRequested.store(true);
  {
    std::lock_guard lock(queueLock);
    requests.clear();
  }
  wait();
}

std::optional<QImage> QMapRecomposer::TakeFinished() {
  std::lock_guard lock(resultLock);
  std::optional<QImage> out = std::move(finished);
  finished.reset();
  return out;
}

void QMapRecomposer::run() {
  for (;;) {
    Job job;
    {
      std::lock_guard lock(queueLock);
      if (requests.isEmpty() || stopRequested.load()) {
        requests.clear();
        working = false;
        return;
      }
      job = requests.takeFirst();
      // The run of requests equal to this one collapses into it, with the newest options.
      while (!requests.isEmpty() && requests.first().kind == job.kind)
        job.options = requests.takeFirst().options;
    }
    compositions.fetch_add(1);
    const bool announce = !(job.kind == RecomposeCities && !job.options.citiesVisible);
    if (announce) QCoreApplication::postEvent(router, new QEvent(MapRecomposeStarted));
    // The first map of an enable cycle needs an overlay to draw.
    if (job.kind == RecomposeCities || (job.options.citiesVisible && cities.isNull())) {
      QImage overlay = ComposeCitiesOverlay(job.options, prefix, &stopRequested);
      if (stopRequested.load()) continue;
      cities = std::move(overlay);
      if (!job.options.citiesVisible) continue;
    }
    QImage map = ComposeMapPicture(cities, job.options, prefix, &stopRequested);
    if (stopRequested.load()) continue;
    {
      std::lock_guard lock(resultLock);
      finished = std::move(map);
    }
    QCoreApplication::postEvent(router, new QEvent(MapRecomposeFinished));
  }
}
