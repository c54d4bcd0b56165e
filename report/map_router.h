#pragma once
// The route map of the Geo tab: a world map composed in the background from the embedded
// layers, shown scaled down by a zoom divisor (1 = full size, 10 = a tenth) in a scroll area,
// with the route of the last pass drawn on it, point information as tool tips, and the route
// as KML. The composing thread (map_recomposer.h) hands each finished map over with event
// 3000; the widget keeps only finished maps.

#include <QFrame>
#include <QImage>
#include <QList>
#include <QString>
#include <mutex>

#include "report/map_composition.h"
#include "report/map_router_form.h"
#include "report/route_points.h"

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
  // The map scaled to the current divisor in a 32-bit format, with the route when one is
  // drawn, set on the label.
  void ShowMap();
  QImage ScaledMap() const;
  QSize MapSize() const;
  void RecordCentre();
  void RestoreCentre();
  void AfterZoom();
  void CompletionTest();

  bool mapEnabled = false;
  double centreLongitude = 0;
  double centreLatitude = 0;
  std::mutex routeLock;  // guards route
  QImage mapImage;
  MapLayerOptions options;
  bool routeDrawn = false;
  bool routeComplete = false;
  double zoomDivisor = 1;
  QString resourcePrefix = QStringLiteral(":/map/");
  QMapRecomposer *recomposer = nullptr;
  QList<RoutePoint> route;
};
