#include "report/map/map_recomposer.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>

namespace {

// A composition keeps several cores busy for a while; probing, its timing and the lookups
// must not wait for it, yet it must still progress on a machine whose cores are all busy
// (the idle scheduling class would starve it there). A lower nice value of this thread does
// both; the layer decoding threads it starts inherit it.
void LowerThisThreadsPriority() {
  constexpr int kNice = 5;
  const auto thread = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, thread);
  // Never raised: a process started with a higher nice value keeps it.
  if (errno == 0 && current < kNice) setpriority(PRIO_PROCESS, thread, kNice);
}

}  // namespace

QMapRecomposer::QMapRecomposer(QObject *router, const QString &resourcePrefix, StartMode mode)
    : QThread(router), router(router), prefix(resourcePrefix), held(mode == Held) {
  setObjectName(QStringLiteral("QMapRecomposer"));
}

QMapRecomposer::~QMapRecomposer() {
  Stop();
}

void QMapRecomposer::Request(int kind, const MapLayerOptions &options) {
  std::lock_guard lock(queueLock);
  Enqueue(Job{kind, options});
}

void QMapRecomposer::Rescale(double newDivisor) {
  std::lock_guard lock(queueLock);
  divisor = newDivisor;
  Enqueue(Job{RescaleMap, {}});
}

void QMapRecomposer::Enqueue(const Job &job) {
  if (stopRequested.load()) return;
  requests.append(job);
  if (working || held) return;
  StartWorking();
}

void QMapRecomposer::StartWorking() {
  working = true;
  // A thread that found the queue empty has left the lock for good; let it end first.
  wait();
  start();
}

void QMapRecomposer::Release() {
  std::lock_guard lock(queueLock);
  held = false;
  if (working || requests.isEmpty() || stopRequested.load()) return;
  StartWorking();
}

void QMapRecomposer::Stop() {
  stopRequested.store(true);
  {
    std::lock_guard lock(queueLock);
    requests.clear();
  }
  wait();
}

std::optional<MapPictures> QMapRecomposer::TakeFinished() {
  std::lock_guard lock(resultLock);
  std::optional<MapPictures> out = std::move(finished);
  finished.reset();
  return out;
}

double QMapRecomposer::DivisorInForce() {
  std::lock_guard lock(queueLock);
  return divisor;
}

void QMapRecomposer::HandOver(QEvent::Type event) {
  // Before the first composition there is nothing to scale: it scales for itself.
  if (lastMap.isNull()) return;
  const double d = DivisorInForce();
  if (event == MapRescaleFinished && d == handedDivisor) return;
  MapPictures pictures{lastMap, ScaleMapPicture(lastMap, d), d};
  if (stopRequested.load()) return;
  handedDivisor = d;
  {
    std::lock_guard lock(resultLock);
    finished = std::move(pictures);
  }
  QCoreApplication::postEvent(router, new QEvent(event));
}

void QMapRecomposer::run() {
  LowerThisThreadsPriority();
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
    if (job.kind == RescaleMap) {
      HandOver(MapRescaleFinished);
      continue;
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
    lastMap = std::move(map);
    HandOver(MapRecomposeFinished);
  }
}
