/*
 * The route map widget keeps the layer options and the zoom divisor. It creates a QMapRecomposer
 * when the map is enabled and deletes it when the map is disabled, sends that thread compositions
 * and rescales, and takes the pictures it hands over when its events arrive in event().
 * TakePictures keeps the newest full map for exports and printouts, shows the scaled picture only
 * when it matches the divisor in force, and restores the recorded centre after a zoom. Route
 * points gathered by StartRoute, AddIntermediatePoint and FinishRoute live under routeLock and are
 * drawn once the route is finished and every point is located.
 */
#include "report/map/map_router.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <utility>

#include "common/log_writer.h"
#include "report/map/map_projection.h"
#include "report/map/map_recomposer.h"
#include "report/map/route_painter.h"
#include "services/asn_resolver.h"

namespace {

// ZoomOut stops stepping at this divisor. SetZoomDivisor and ZoomToFit can still go past it.
constexpr double kMaxStepDivisor = 10;
// WriteLog level of the KML generation messages.
constexpr int kKmlLogLevel = 3;

QString NoData() {
  return QCoreApplication::translate("QMapRouter", "No data");
}

void KmlLog(const QString &text) {
  WriteLog(kKmlLogLevel, text);
}

}  // namespace

// The label resizes with the scroll area and shows "No data" until the first picture arrives.
QMapRouter::QMapRouter(QWidget *parent) : QFrame(parent) {
  form.setupUi(this);
  form.ScrollArea->setWidgetResizable(true);
  form.MapLabel->setText(NoData());
}

// Stop joins the composing thread before it is deleted, so no hand-over runs against this widget
// afterwards.
QMapRouter::~QMapRouter() {
  if (recomposer) {
    recomposer->Stop();
    delete recomposer;
    recomposer = nullptr;
  }
  std::lock_guard lock(routeLock);
  route.clear();
}

// Calls that ask for the current state do nothing. Enabling resets the zoom, options and route
// flags, creates the thread and asks for the first map. Disabling tears all of that down.
void QMapRouter::SetMapEnabled(bool enabled) {
  if (enabled == mapEnabled) return;
  if (enabled) {
    zoomDivisor = 1;
    // 0 means no picture is on screen yet; TakePictures treats the next picture as the first and
    // centres it.
    shownDivisor = 0;
    zoomPending = false;
    centreWhenShown = false;
    // The defaults show capitals with country names. Control changes made while the map was still
    // disabled returned early, so this is what the first map shows.
    options = MapLayerOptions{};
    routeDrawn = false;
    routeComplete = false;
    mapEnabled = true;
    recomposer = new QMapRecomposer(this, resourcePrefix);
    emit StateIsChanged(QCoreApplication::translate("QMapRouter", "Initial map loading..."));
    // With cities visible and no overlay yet, the thread composes the cities overlay before this
    // base map.
    Request(RecomposeBaseMap);
    return;
  }
  // Reached only while the map is enabled, so the recomposer exists here.
  form.MapLabel->setPixmap(QPixmap());
  form.MapLabel->setText(NoData());
  recomposer->Stop();
  delete recomposer;
  recomposer = nullptr;
  ClearRoute();
  mapImage = QImage();
  scaledMap = QImage();
  shownDivisor = 0;
  zoomPending = false;
  centreWhenShown = false;
  mapEnabled = false;
}

// The thread receives a copy of the options as they are now; a run of equal requests is composed
// once with the newest copy.
void QMapRouter::Request(int kind) {
  if (recomposer) recomposer->Request(kind, options);
}

// A disabled map or an unchanged value queues nothing, so repeated toggles cost no composition.
void QMapRouter::SetCitiesVisible(bool visible) {
  if (!mapEnabled || options.citiesVisible == visible) return;
  options.citiesVisible = visible;
  Request(RecomposeBaseMap);
}

void QMapRouter::SetCountryNamesVisible(bool visible) {
  if (!mapEnabled || options.countryNamesVisible == visible) return;
  options.countryNamesVisible = visible;
  Request(RecomposeBaseMap);
}

void QMapRouter::SetStateNamesVisible(bool visible) {
  if (!mapEnabled || options.stateNamesVisible == visible) return;
  options.stateNamesVisible = visible;
  Request(RecomposeBaseMap);
}

void QMapRouter::SetRoadsVisible(bool visible) {
  if (!mapEnabled || options.roadsVisible == visible) return;
  options.roadsVisible = visible;
  Request(RecomposeBaseMap);
}

// Clamping comes before the comparison, so level 9 on a map already at level 5 changes nothing.
// Only a level change rebuilds the cities overlay.
void QMapRouter::SetCityLevel(int level) {
  level = std::clamp(level, 0, 5);
  if (!mapEnabled || options.cityLevel == level) return;
  options.cityLevel = level;
  Request(RecomposeCities);
}

void QMapRouter::GeoToPixel(double lon, double lat, int &x, int &y) const {
  x = TruncateToInt(RouteX(lon) / zoomDivisor);
  y = TruncateToInt(RouteY(lat) / zoomDivisor);
}

void QMapRouter::PixelToGeo(int x, int y, double &lon, double &lat) const {
  mapproj::PixelToGeo(x, y, zoomDivisor, lon, lat);
}

// Before the first map arrives, the nominal size of the projection lets the zoom limits be
// reported anyway.
QSize QMapRouter::MapSize() const {
  return mapImage.isNull() ? QSize(mapproj::kMapWidth, mapproj::kMapHeight) : mapImage.size();
}

// For each axis on which the picture is larger than the viewport, records the position under the
// viewport's middle; otherwise that coordinate stays 0. Example: viewport 800 wide, label at x =
// -1000, so picture pixel 1400 at the current divisor.
void QMapRouter::RecordCentre() {
  const QWidget *viewport = form.ScrollArea->viewport();
  const QLabel *label = form.MapLabel;
  double lat = 0;
  centreLongitude = 0;
  centreLatitude = 0;
  if (label->width() > viewport->width())
    PixelToGeo(viewport->width() / 2 - label->x(), 0, centreLongitude, lat);
  double lon = 0;
  if (label->height() > viewport->height())
    PixelToGeo(0, viewport->height() / 2 - label->y(), lon, centreLatitude);
}

// Projecting the recorded centre at the new divisor and asking for half a viewport of margin
// around it scrolls it to the middle, as far as the scroll range allows.
void QMapRouter::RestoreCentre() {
  // The scroll range follows the new picture only once the pending layout has run.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  int x = 0, y = 0;
  GeoToPixel(centreLongitude, centreLatitude, x, y);
  const QWidget *viewport = form.ScrollArea->viewport();
  form.ScrollArea->ensureVisible(x, y, viewport->width() / 2, viewport->height() / 2);
}

void QMapRouter::BeginZoom() {
  // Steps taken while a picture is on its way keep the centre of the picture on screen.
  if (!zoomPending) RecordCentre();
}

void QMapRouter::AfterZoom() {
  // Scaling the full-size map takes the GUI thread hundreds of milliseconds: the composing
  // thread does it, and the picture on screen stays until the new one arrives.
  if (zoomDivisor == shownDivisor)
    zoomPending = false;  // back at the divisor on screen
  else
    zoomPending = true;
  if (recomposer) recomposer->Rescale(zoomDivisor);
  const QSize size = MapSize();
  // Example: at divisor 10 the width is 5098 / 10 = 509.8, reported as 509. That is below 510, so
  // the tab disables zoom-out.
  emit ZoomingFactorChanged(TruncateToInt(size.width() / zoomDivisor),
                            TruncateToInt(size.height() / zoomDivisor));
}

// Steps down by one; anything below 2 lands on full size. Example: 3.4 gives 2.4, and 1.6 gives 1.
void QMapRouter::ZoomIn() {
  if (!mapEnabled || zoomDivisor == 1) return;
  BeginZoom();
  zoomDivisor = zoomDivisor < 2 ? 1 : zoomDivisor - 1;
  AfterZoom();
}

void QMapRouter::ZoomOut() {
  if (!mapEnabled || zoomDivisor == kMaxStepDivisor) return;
  BeginZoom();
  // Example: 9.5 is above 9, so it becomes 10; 4 becomes 5.
  zoomDivisor = zoomDivisor > kMaxStepDivisor - 1 ? kMaxStepDivisor : zoomDivisor + 1;
  AfterZoom();
}

void QMapRouter::SetZoomDivisor(double divisor) {
  if (!mapEnabled) return;
  BeginZoom();
  // NaN and values below 1 give full size; the divisor stays finite.
  zoomDivisor = std::isfinite(divisor) ? std::max(divisor, 1.0) : 1.0;
  AfterZoom();
}

// The smaller ratio is used, so the picture fills the rectangle along one axis and scrolls along
// the other. Example: map 5098 x 3309, rectangle 1000 x 600: a = 5.098, b = 5.515, divisor 5.098,
// picture 1000 x 649.
void QMapRouter::ZoomToFit(int left, int top, int right, int bottom) {
  if (!mapEnabled) return;
  // An empty or inverted rectangle counts as one pixel.
  const double width = std::max(double(right) - left + 1, 1.0);
  const double height = std::max(double(bottom) - top + 1, 1.0);
  const QSize size = MapSize();
  const double a = size.width() / width, b = size.height() / height;
  SetZoomDivisor(b < a ? b : a);
}

void QMapRouter::ShowMap() {
  if (!mapEnabled || scaledMap.isNull()) return;
  // The picture is already in a 32-bit form a pixmap can share: no conversion, no scan for
  // transparent pixels on this thread.
  constexpr Qt::ImageConversionFlags kAsItIs = Qt::NoOpaqueDetection;
  if (!(routeDrawn && routeComplete)) {
    form.MapLabel->setPixmap(QPixmap::fromImage(scaledMap, kAsItIs));
    return;
  }
  // The route goes on a copy at the divisor on screen, so scaledMap stays without it and a cleared
  // route needs only a fresh pixmap.
  QImage shown = scaledMap.copy();
  {
    QPainter painter(&shown);
    std::lock_guard lock(routeLock);
    DrawRouteOn(&painter, KeptLocations(route), shownDivisor);
  }
  form.MapLabel->setPixmap(QPixmap::fromImage(std::move(shown), kAsItIs));
}

void QMapRouter::TakePictures() {
  if (!recomposer) return;
  std::optional<MapPictures> pictures = recomposer->TakeFinished();
  if (!pictures) return;
  // The full map is kept even when the scaled one is stale, so exports use the newest composition.
  mapImage = std::move(pictures->full);
  // A picture for another divisor: the one for the divisor in force is on its way.
  if (pictures->divisor != zoomDivisor) return;
  const bool first = shownDivisor == 0;
  scaledMap = std::move(pictures->scaled);
  shownDivisor = pictures->divisor;
  ShowMap();
  // A recomposition at an unchanged divisor keeps the user's scroll position.
  if (!zoomPending && !first) return;
  zoomPending = false;
  // The first map is centred too: the fit that preceded it found only "No data" to measure.
  // A hidden widget has no real viewport yet; it is centred once it is shown.
  if (isVisible())
    RestoreCentre();
  else
    centreWhenShown = true;
}

// Route.

void QMapRouter::ClearRoute() {
  {
    std::lock_guard lock(routeLock);
    route.clear();
  }
  // With both flags reset, the next finished route is drawn only once all its points are located
  // again.
  routeDrawn = false;
  routeComplete = false;
}

// Repaints only when the old route was on screen.
void QMapRouter::ClearRouteAndRedraw() {
  if (!mapEnabled) return;
  const bool shown = routeDrawn && routeComplete;
  ClearRoute();
  if (shown) ShowMap();
}

void QMapRouter::AddRoutePoint(int hop, const QString &ip, const QString &host, quint32 asn,
                               int marker) {
  if (!mapEnabled) return;
  RoutePoint point;
  point.hop = hop;
  point.ip = ip;
  point.host = host;
  point.asn = asn;
  point.marker = marker;
  // The lookup runs outside routeLock. A point the resolver cannot place yet is appended without a
  // position, and GeolocationIsFound fills it in later.
  double lon = 0, lat = 0;
  QString country, state, city;
  const bool found = ASNResolver::instance && ASNResolver::instance->lookupGeolocation(
                                                  sessId, ip, lon, lat, country, state, city);
  if (found) SetPointLocation(point, lon, lat, country, state, city);
  std::lock_guard lock(routeLock);
  route.append(point);
}

void QMapRouter::StartRoute(int hop, const QString &ip, const QString &host, quint32 asn) {
  if (!mapEnabled) return;
  // A new route replaces the previous one, drawn or not.
  ClearRoute();
  AddRoutePoint(hop, ip, host, asn, 0);
}

void QMapRouter::AddIntermediatePoint(int hop, const QString &ip, const QString &host,
                                      quint32 asn) {
  // Needs no enabled check of its own: AddRoutePoint returns on a disabled map.
  AddRoutePoint(hop, ip, host, asn, 1);
}

void QMapRouter::FinishRoute(int hop, const QString &ip, const QString &host, quint32 asn) {
  if (!mapEnabled) return;
  AddRoutePoint(hop, ip, host, asn, 2);
  // The route counts as finished before the test, which still waits until every point is located.
  routeComplete = true;
  CompletionTest();
}

void QMapRouter::CompletionTest() {
  // For an empty route all_of is true. Because routeDrawn is set, later geolocation replies do not
  // draw the route a second time.
  bool all = false;
  {
    std::lock_guard lock(routeLock);
    all = std::all_of(route.cbegin(), route.cend(), [](const RoutePoint &p) { return p.located; });
  }
  if (routeComplete && all && !routeDrawn) {
    routeDrawn = true;
    DrawRoute();
  }
}

void QMapRouter::ASNIsFound(QString ip) {
  if (!mapEnabled || !ASNResolver::instance) return;
  std::lock_guard lock(routeLock);
  // Only the first point with this address is updated, while GeolocationIsFound updates each
  // matching point.
  for (RoutePoint &p : route) {
    if (p.ip != ip) continue;
    QString network;
    ASNResolver::instance->lookupAsn(sessId, ip, nullptr, p.asn, network, false);
    break;
  }
}

void QMapRouter::HostnameIsFound(QString ip) {
  if (!mapEnabled || !ASNResolver::instance) return;
  std::lock_guard lock(routeLock);
  for (RoutePoint &p : route) {
    if (p.ip != ip) continue;
    ASNResolver::instance->lookupHostName(ip, p.host);
    break;
  }
}

void QMapRouter::GeolocationIsFound(QString ip) {
  if (!mapEnabled || !ASNResolver::instance) return;
  {
    std::lock_guard lock(routeLock);
    for (RoutePoint &p : route) {
      if (p.ip != ip) continue;
      double lon = 0, lat = 0;
      QString country, state, city;
      if (ASNResolver::instance->lookupGeolocation(sessId, ip, lon, lat, country, state, city))
        SetPointLocation(p, lon, lat, country, state, city);
    }
  }
  CompletionTest();
}

// Without a painter, the label is repainted at the divisor on screen. With one, the route is drawn
// at the divisor in force.
void QMapRouter::DrawRoute(QPainter *painter) {
  if (!mapEnabled || !routeDrawn || !routeComplete) return;
  if (!painter) {
    ShowMap();
    return;
  }
  std::lock_guard lock(routeLock);
  DrawRouteOn(painter, KeptLocations(route), zoomDivisor);
}

// Tooltips appear only once the route is drawn.
bool QMapRouter::PointInfoHtml(int x, int y, QString &text) {
  if (!routeDrawn || !routeComplete) return false;
  std::lock_guard lock(routeLock);
  return PointInfoHtmlUnlocked(x, y, text);
}

bool QMapRouter::PointInfoHtmlUnlocked(int x, int y, QString &text) const {
  return PointInfoText(route, PointDivisor(), x, y, text);
}

double QMapRouter::PointDivisor() const {
  // Pixels are those of the picture on screen, which may still be at the previous divisor.
  return shownDivisor > 0 ? shownDivisor : zoomDivisor;
}

QImage QMapRouter::RenderFullImage() {
  if (mapImage.isNull()) return {};
  // Converted to premultiplied ARGB so the painter can draw on it; the route is drawn at full size
  // (divisor 1).
  QImage full = mapImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (mapEnabled && routeDrawn && routeComplete) {
    QPainter painter(&full);
    std::lock_guard lock(routeLock);
    DrawRouteOn(&painter, KeptLocations(route), 1.0);
  }
  return full;
}

void QMapRouter::PaintOn(QPainter *painter) {
  if (!painter) return;
  const QImage full = RenderFullImage();
  if (full.isNull()) return;
  const QRect window = painter->window();
  if (window.width() < 1 || window.height() < 1) return;
  // Scaled into the painter's window with the map's aspect ratio, from the top-left corner.
  // Example: a 1000 x 1000 window gets a 1000 x 649 map.
  painter->drawImage(window.topLeft(),
                     full.scaled(window.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void QMapRouter::BuildKml(QString &out) {
  if (!mapEnabled || !routeDrawn || !routeComplete) return;
  QString text;
  {
    std::lock_guard lock(routeLock);
    text = RouteKml(route, zoomDivisor, KmlLog);
  }
  // `out` is left as it was when the route gave no KML.
  KmlLog(QStringLiteral("KML generation is finished"));
  // A route whose every point lacks a position has nothing to show.
  if (!text.isEmpty()) out = text;
}

QList<RoutePoint> QMapRouter::Route() {
  std::lock_guard lock(routeLock);
  return route;
}

void QMapRouter::ZoomInSlot() {
  ZoomIn();
}

void QMapRouter::ZoomOutSlot() {
  ZoomOut();
}

bool QMapRouter::event(QEvent *e) {
  // When the map is disabled, events posted before Stop reach only QFrame and are ignored.
  if (!mapEnabled) return QFrame::event(e);
  switch (int(e->type())) {
    case MapRecomposeStarted:
      emit StateIsChanged(
          QCoreApplication::translate("QMapRouter", "Map rebuilding is running..."));
      return true;
    case MapRescaleFinished: TakePictures(); return true;
    case MapRecomposeFinished:
      TakePictures();
      emit StateIsChanged(QCoreApplication::translate("QMapRouter", "Ready"));
      return true;
    case QEvent::Show:
      if (centreWhenShown) {
        centreWhenShown = false;
        // After the layouts of the newly shown page have given the viewport its size.
        QMetaObject::invokeMethod(
            this, [this] { RestoreCentre(); }, Qt::QueuedConnection);
      }
      return QFrame::event(e);
    case QEvent::ToolTip: {
      const auto *help = static_cast<QHelpEvent *>(e);
      // Tooltip positions are taken as pixels of the label's picture, which is at the divisor on
      // screen.
      const QPoint pixel = form.MapLabel->mapFrom(this, help->pos());
      QString text;
      if (PointInfoHtml(pixel.x(), pixel.y(), text)) QToolTip::showText(help->globalPos(), text);
      return false;
    }
    default: return QFrame::event(e);
  }
}
