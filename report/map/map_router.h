#pragma once
// report/map: the Geo tab's world map, composed off the GUI thread, with the route drawn on it.
//
// The route map of the Geo tab: a world map composed in the background from the embedded
// layers, shown scaled down by a zoom divisor (1 = full size, 10 = a tenth) in a scroll area,
// with the route of the last pass drawn on it, point information as tool tips, and the route
// as KML. The composing thread (map_recomposer.h) hands each finished map over with event
// 3000, already scaled for the divisor in force, and the map scaled for a new divisor with
// event 2998; the widget keeps only finished pictures and never scales the map itself. A zoom
// step leaves the current picture on screen until the new one has arrived.

#include <QFrame>
#include <QImage>
#include <QList>
#include <QString>
#include <mutex>

#include "report/map/map_composition.h"
#include "report/map/map_router_form.h"
#include "report/map/route_points.h"

class QMapRecomposer;
class QPainter;

class QMapRouter final : public QFrame {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(QMapRouter)

 public:
  explicit QMapRouter(QWidget *parent = nullptr);
  ~QMapRouter() override;

  void SetMapEnabled(bool enabled);
  bool MapEnabled() const { return mapEnabled; }

  // Layer options: while enabled and only on a change, each queues a composition.
  void SetCitiesVisible(bool visible);
  void SetCountryNamesVisible(bool visible);
  void SetStateNamesVisible(bool visible);
  void SetRoadsVisible(bool visible);
  void SetCityLevel(int level);
  const MapLayerOptions &LayerOptions() const { return options; }

  // Projection at the current divisor; pixels are truncated toward zero.
  void GeoToPixel(double lon, double lat, int &x, int &y) const;
  void PixelToGeo(int x, int y, double &lon, double &lat) const;

  // Zoom operations; nothing at all while disabled.
  void ZoomIn();
  void ZoomOut();
  void SetZoomDivisor(double divisor);
  void ZoomToFit(int left, int top, int right, int bottom);
  double ZoomDivisor() const { return zoomDivisor; }
  // The divisor of the picture on screen: behind ZoomDivisor() while a zoom step waits for
  // its picture; 0 while no map is shown.
  double ShownDivisor() const { return shownDivisor; }

  // The route. Nothing happens while the map is disabled.
  void ClearRoute();
  void ClearRouteAndRedraw();
  void AddRoutePoint(int hop, const QString &ip, const QString &host, quint32 asn, int marker);
  void StartRoute(int hop, const QString &ip, const QString &host, quint32 asn);
  void AddIntermediatePoint(int hop, const QString &ip, const QString &host, quint32 asn);
  void FinishRoute(int hop, const QString &ip, const QString &host, quint32 asn);
  // Without a painter: shows the scaled map with the route on it. With one: draws the route
  // onto it at the current divisor.
  void DrawRoute(QPainter *painter = nullptr);
  bool PointInfoHtml(int x, int y, QString &text);
  bool PointInfoHtmlUnlocked(int x, int y, QString &text) const;
  // The full-size map with the route (without it when the route is not complete and
  // located), in a 32-bit format; null before the first map is composed.
  QImage RenderFullImage();
  // The full-size route picture fitted into the painter's window.
  void PaintOn(QPainter *painter);
  // Replaces out by the route's KML document when a route is drawn; otherwise leaves it.
  void BuildKml(QString &out);

  // The last finished composition (one byte per pixel); null before the first one.
  const QImage &MapImage() const { return mapImage; }
  QList<RoutePoint> Route();
  bool RouteDrawn() const { return routeDrawn && routeComplete; }
  QMapRecomposer *Recomposer() const { return recomposer; }

  int sessId = 0;  // the current trace pass; written by the main window as a pass starts
  Ui_QMapRouterClass form;

 signals:
  void ZoomingFactorChanged(int newW, int newH);
  void StateIsChanged(QString message);

 public slots:
  void GeolocationIsFound(QString ip);
  void ASNIsFound(QString ip);
  void HostnameIsFound(QString ip);
  void ZoomInSlot();
  void ZoomOutSlot();

 protected:
  bool event(QEvent *e) override;

 private:
  void Request(int kind);
  // The scaled map on the label, with the route when one is drawn.
  void ShowMap();
  // The pictures the composing thread handed over; the scaled one is shown when it is for
  // the divisor in force.
  void TakePictures();
  QSize MapSize() const;
  void BeginZoom();
  void RecordCentre();
  void RestoreCentre();
  void AfterZoom();
  void CompletionTest();
  double PointDivisor() const;

  bool mapEnabled = false;
  double centreLongitude = 0;
  double centreLatitude = 0;
  std::mutex routeLock;  // guards route
  QImage mapImage;
  QImage scaledMap;  // mapImage as shown at shownDivisor, without the route
  double shownDivisor = 0;
  bool zoomPending = false;      // a zoom step waits for its picture
  bool centreWhenShown = false;  // the first map arrived while the widget was hidden
  MapLayerOptions options;
  bool routeDrawn = false;
  bool routeComplete = false;
  double zoomDivisor = 1;
  QString resourcePrefix = QStringLiteral(":/map/");
  QMapRecomposer *recomposer = nullptr;
  QList<RoutePoint> route;
};
