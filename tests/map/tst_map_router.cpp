// The route map widget and the Geo tab: projection and zoom, the composing thread's queue,
// the route drawn in the shown and the full-size picture, point information as tool tips,
// the KML read back, hostile positions and names, and the Geo tab's controls. Positions are
// synthetic: public addresses answered into the lookup object's cache, no lookup leaves the
// machine.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <QtTest>
#include <cmath>
#include <limits>

#include "app/application_setup.h"
#include "report/control/report_tabs_frame.h"
#include "report/map/map_composition.h"
#include "report/map/map_recomposer.h"
#include "report/map/map_router.h"
#include "report/map/route_points.h"
#include "services/asn_resolver.h"
#include "tests/settings_sandbox.h"

namespace {

struct Position {
  QString ip;
  double lon, lat;
  QString country, region, city;
};

// Puts positions into the lookup object's cache as its geolocation thread would.
void Answer(const QList<Position> &positions) {
  for (const Position &p : positions) {
    GeoRecord r;
    r.ip = p.ip;
    r.longitude = p.lon;
    r.latitude = p.lat;
    r.country = p.country;
    r.region = p.region;
    r.city = p.city;
    GeoLocatedEvent e(r);
    QCoreApplication::sendEvent(ASNResolver::instance, &e);
  }
}

void Name(const QString &ip, const QString &name) {
  HostNameAcquiredEvent e(HostNameRecord{ip, name});
  QCoreApplication::sendEvent(ASNResolver::instance, &e);
}

bool WaitForMap(QMapRouter &map, int ms = 120000) {
  return QTest::qWaitFor([&] { return !map.MapImage().isNull(); }, ms);
}

// Until the picture for divisor d is on the label.
bool WaitShown(QMapRouter &map, double d, int ms = 120000) {
  return QTest::qWaitFor([&] { return map.ShownDivisor() == d; }, ms);
}

QRgb Pixel(const QImage &image, int x, int y) {
  return image.pixel(x, y) | 0xff000000u;
}

QImage Shown(const QMapRouter &map) {
  return map.form.MapLabel->pixmap().toImage();
}

int Px(double lon, double d) {
  return int((lon * 212 / 15 + 2392) / d);
}
int Py(double lat, double d) {
  return int((2310 - std::log(std::tan(lat * 3.141592653589793 / 360 + 3.141592653589793 / 4)) *
                         807.3626654) /
             d);
}

QList<RoutePoint> Points(const QList<std::tuple<int, double, double>> &list) {
  QList<RoutePoint> out;
  for (const auto &[hop, lon, lat] : list) {
    RoutePoint p;
    p.hop = hop;
    p.ip = QStringLiteral("8.8.%1.1").arg(hop);
    p.longitude = lon;
    p.latitude = lat;
    p.located = true;
    out << p;
  }
  return out;
}

}  // namespace

class TestMapRouter : public QObject {
  Q_OBJECT

  ASNResolver *resolver = nullptr;

 private slots:
  void initTestCase() {
    resolver = new ASNResolver(nullptr, 0, ASNResolver::HeldWorkers);
    ASNResolver::instance = resolver;
  }
  void cleanupTestCase() {
    ASNResolver::instance = nullptr;
    delete resolver;
  }

  void projection_data() {
    QTest::addColumn<double>("divisor");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::newRow("origin, full size") << 1.0 << 0.0 << 0.0 << 2392 << 2310;
    QTest::newRow("origin, half") << 2.0 << 0.0 << 0.0 << 1196 << 1155;
    QTest::newRow("west edge") << 1.0 << -169.245 << 0.0 << 0 << 2310;
    QTest::newRow("paris, 2.3") << 2.3 << 2.3522 << 48.8566 << Px(2.3522, 2.3) << Py(48.8566, 2.3);
  }
  void projection() {
    QFETCH(double, divisor);
    QFETCH(double, lon);
    QFETCH(double, lat);
    QFETCH(int, x);
    QFETCH(int, y);
    QMapRouter map;
    map.SetMapEnabled(true);
    map.SetZoomDivisor(divisor);
    QCOMPARE(map.ZoomDivisor(), divisor);
    int gx = -1, gy = -1;
    map.GeoToPixel(lon, lat, gx, gy);
    QCOMPARE(gx, x);
    QCOMPARE(gy, y);
    double blon = 0, blat = 0;
    map.PixelToGeo(gx, gy, blon, blat);
    QVERIFY(std::fabs(blon - lon) <= 15.0 / 212 * divisor);
    QVERIFY(std::fabs(blat - lat) <= 0.2 * divisor);
    // Hostile input never overflows.
    map.GeoToPixel(std::nan(""), 1e20, gx, gy);
    map.GeoToPixel(1e300, -90, gx, gy);
  }

  void zoomSteps() {
    QMapRouter map;
    QSignalSpy zoomed(&map, &QMapRouter::ZoomingFactorChanged);
    map.ZoomOut();  // disabled: nothing
    QCOMPARE(zoomed.count(), 0);
    map.SetMapEnabled(true);
    QMapRecomposer *const recomposer = map.Recomposer();
    QVERIFY(recomposer);
    map.SetMapEnabled(true);  // twice: nothing
    QCOMPARE(map.Recomposer(), recomposer);
    map.ZoomIn();  // at 1: nothing
    QCOMPARE(zoomed.count(), 0);
    map.SetZoomDivisor(3.4);
    QList<double> seen;
    for (int i = 0; i < 4; ++i) {
      map.ZoomIn();
      seen << map.ZoomDivisor();
    }
    QCOMPARE(seen.size(), 4);
    QVERIFY(std::fabs(seen[0] - 2.4) < 1e-9 && std::fabs(seen[1] - 1.4) < 1e-9);
    QCOMPARE(seen[2], 1.0);
    QCOMPARE(seen[3], 1.0);
    QCOMPARE(zoomed.count(), 4);  // the set and three steps; the fourth did nothing
    QCOMPARE(zoomed.last(), (QList<QVariant>{5098, 3309}));
    map.SetZoomDivisor(12.5);
    map.ZoomOut();
    QCOMPARE(map.ZoomDivisor(), 10.0);
    QCOMPARE(zoomed.last(), (QList<QVariant>{509, 330}));
    const int before = int(zoomed.count());
    map.ZoomOut();
    QCOMPARE(zoomed.count(), before);
    map.SetZoomDivisor(0.5);
    QCOMPARE(map.ZoomDivisor(), 1.0);
    map.ZoomToFit(0, 0, 509, 399);
    QVERIFY(std::fabs(map.ZoomDivisor() - 8.2725) < 1e-9);
    map.ZoomToFit(10, 10, 0, -5);  // empty: one pixel, finite
    QVERIFY(std::isfinite(map.ZoomDivisor()) && map.ZoomDivisor() >= 1);
    map.SetZoomDivisor(std::nan(""));
    QCOMPARE(map.ZoomDivisor(), 1.0);
  }

  // Queue 2, 2, 1, 2: three compositions (the first two collapse).
  void requestQueueCollapses() {
    QObject sink;
    int started = 0, finished = 0;
    struct Counter : QObject {
      int *s, *f;
      Counter(int *s, int *f) : s(s), f(f) {}
      bool event(QEvent *e) override {
        if (e->type() == MapRecomposeStarted) ++*s;
        if (e->type() == MapRecomposeFinished) ++*f;
        return true;
      }
    } counter(&started, &finished);
    {
      // Layers from a folder without files: every composition is a blank canvas.
      QMapRecomposer recomposer(&counter, QStringLiteral(":/nowhere/"), QMapRecomposer::Held);
      MapLayerOptions o;
      for (int kind : {2, 2, 1, 2}) recomposer.Request(kind, o);
      QCOMPARE(recomposer.CompositionCount(), 0);
      recomposer.Release();
      QVERIFY(QTest::qWaitFor([&] { return finished == 3; }, 120000));
      QTest::qWait(100);
      QCOMPARE(recomposer.CompositionCount(), 3);
      QCOMPARE(started, 3);
      QCOMPARE(finished, 3);
      // Requests while it composes: queued behind, composed after.
      recomposer.Request(RecomposeBaseMap, o);
      recomposer.Request(RecomposeBaseMap, o);
      recomposer.Request(RecomposeBaseMap, o);
      QVERIFY(QTest::qWaitFor([&] { return !recomposer.isRunning(); }, 120000));
      QTest::qWait(100);
      const int afterRun = recomposer.CompositionCount();
      QVERIFY(afterRun == 4 || afterRun == 5);  // the first may have been taken alone
      QCOMPARE(started, afterRun);
      QCOMPARE(finished, afterRun);
      // Cities hidden: the overlay alone, no events.
      o.citiesVisible = false;
      recomposer.Request(RecomposeCities, o);
      QVERIFY(
          QTest::qWaitFor([&] { return recomposer.CompositionCount() == afterRun + 1; }, 120000));
      QVERIFY(recomposer.wait(60000));
      QTest::qWait(50);
      QCOMPARE(started, afterRun);
      // A request right after the thread ended is still composed.
      o.citiesVisible = true;
      recomposer.Request(RecomposeBaseMap, o);
      QVERIFY(QTest::qWaitFor([&] { return finished == afterRun + 1; }, 120000));
    }
  }

  // The composing thread hands over every map scaled for the divisor in force, also when
  // the divisor changed while it composed; a divisor it already handed over is not scaled
  // again.
  void handOverScaledForDivisorInForce() {
    struct Sink : QObject {
      QMapRecomposer *recomposer = nullptr;
      QList<int> events;
      QList<MapPictures> pictures;
      bool event(QEvent *e) override {
        if (e->type() != MapRecomposeFinished && e->type() != MapRescaleFinished) return false;
        events << int(e->type());
        if (std::optional<MapPictures> p = recomposer->TakeFinished()) pictures << *p;
        return true;
      }
    } sink;
    QMapRecomposer recomposer(&sink, QStringLiteral(":/nowhere/"), QMapRecomposer::Held);
    sink.recomposer = &recomposer;
    recomposer.Rescale(4);  // nothing composed yet: the composition scales for itself
    recomposer.Request(RecomposeBaseMap, MapLayerOptions{});
    recomposer.Rescale(3);
    recomposer.Release();
    QVERIFY(QTest::qWaitFor([&] { return !sink.pictures.isEmpty(); }, 120000));
    QVERIFY(recomposer.wait(120000));
    QCoreApplication::sendPostedEvents(&sink);
    QCOMPARE(sink.events, QList<int>{MapRecomposeFinished});
    QCOMPARE(sink.pictures.size(), 1);
    const MapPictures &first = sink.pictures[0];
    QCOMPARE(first.divisor, 3.0);
    QCOMPARE(first.full.size(), QSize(5098, 3309));
    QCOMPARE(first.scaled.size(), QSize(1699, 1103));
    QVERIFY(first.scaled.depth() == 32);
    recomposer.Rescale(3);  // handed over at 3 already
    QVERIFY(QTest::qWaitFor([&] { return !recomposer.isRunning(); }, 120000));
    recomposer.Rescale(10);
    QVERIFY(QTest::qWaitFor([&] { return sink.pictures.size() == 2; }, 120000));
    QCOMPARE(sink.events, (QList<int>{MapRecomposeFinished, MapRescaleFinished}));
    QCOMPARE(sink.pictures[1].divisor, 10.0);
    QCOMPARE(sink.pictures[1].scaled.size(), QSize(508, 330));          // the map's aspect kept
    QCOMPARE(sink.pictures[1].full.cacheKey(), first.full.cacheKey());  // the same map
    QCOMPARE(recomposer.CompositionCount(), 1);
  }

  // A zoom step never scales on the GUI thread: the picture on screen stays until the
  // composing thread has scaled the map, steps taken meanwhile are not lost, and the picture
  // that arrives is the map scaled for the last step.
  void zoomPictureArrivesFromTheComposingThread() {
    QMapRouter map;
    map.resize(800, 600);
    map.show();
    map.SetMapEnabled(true);
    QVERIFY(WaitShown(map, 1.0));
    const qint64 before = map.form.MapLabel->pixmap().cacheKey();
    QSignalSpy zoomed(&map, &QMapRouter::ZoomingFactorChanged);
    map.ZoomOut();
    QCOMPARE(map.ZoomDivisor(), 2.0);
    QCOMPARE(zoomed.count(), 1);  // the buttons follow the divisor at once
    QCOMPARE(map.ShownDivisor(), 1.0);
    QCOMPARE(map.form.MapLabel->pixmap().cacheKey(), before);
    map.ZoomOut();
    map.ZoomOut();
    QVERIFY(WaitShown(map, 4.0));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(map.ShownDivisor(), 4.0);
    QCOMPARE(Shown(map).size(), QSize(1274, 827));
    QCOMPARE(
        Shown(map).convertToFormat(QImage::Format_ARGB32_Premultiplied),
        ScaleMapPicture(map.MapImage(), 4.0).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // In and out again before the picture arrives: back at the picture on screen.
    map.ZoomIn();
    map.ZoomOut();
    QCOMPARE(map.ZoomDivisor(), 4.0);
    QTest::qWait(200);
    QCOMPARE(map.ShownDivisor(), 4.0);
    QCOMPARE(Shown(map).size(), QSize(1274, 827));
  }

  // The first map is centred on the equator and the zero meridian, also when the Geo tab was
  // hidden when it arrived: before, the fit measured only "No data" and left the picture at
  // its top-left corner, the far south cut off.
  void firstMapCentred_data() {
    QTest::addColumn<bool>("geoTabShown");
    QTest::newRow("Geo tab current") << true;
    QTest::newRow("Geo tab shown later") << false;
  }
  void firstMapCentred() {
    QFETCH(bool, geoTabShown);
    ReportTabsFrame frame;
    frame.resize(1000, 700);
    frame.show();
    if (geoTabShown) frame.form.ReportTabs->setCurrentIndex(3);
    QMapRouter *map = frame.form.MapFrame;
    frame.EnableGeoFeatures(true);
    QVERIFY(QTest::qWaitFor([&] { return map->ShownDivisor() > 0; }, 120000));
    if (!geoTabShown) frame.form.ReportTabs->setCurrentIndex(3);
    QTest::qWait(100);
    const double d = map->ZoomDivisor();
    QCOMPARE(map->ShownDivisor(), d);
    const QScrollArea *area = map->form.ScrollArea;
    for (const auto &[bar, origin, extent] :
         {std::tuple{area->verticalScrollBar(), 2310.0, area->viewport()->height()},
          std::tuple{area->horizontalScrollBar(), 2392.0, area->viewport()->width()}}) {
      const int expected = std::clamp(int(origin / d) - extent / 2, 0, bar->maximum());
      QVERIFY2(std::abs(bar->value() - expected) <= 1,
               qPrintable(QStringLiteral("%1 of %2, expected %3")
                              .arg(bar->value())
                              .arg(bar->maximum())
                              .arg(expected)));
    }
    QVERIFY(area->verticalScrollBar()->maximum() + area->horizontalScrollBar()->maximum() > 0);
  }

  // The route drawn from synthetic positions: markers and segments in the shown picture at
  // 1 and 2.3, and in the full-size picture; tool tips; KML.
  void routeDrawnAndExported() {
    Answer({{"6.2.2.1", 10, 20, "AA", "R1", "C1"},
            {"6.2.2.2", 10, 20, "AA", "R1", "C1"},
            {"6.2.2.3", 0, 0, "", "", ""},
            {"6.2.2.4", 30, 40, "BB", "R<2>", "]]><script>x</script>"}});
    Name("6.2.2.2", QStringLiteral("evil]]><script>alert(1)</script>.example"));
    QMapRouter map;
    map.resize(800, 600);
    map.show();
    map.SetMapEnabled(true);
    QVERIFY(WaitForMap(map));
    QString kml;
    map.BuildKml(kml);
    QVERIFY(kml.isEmpty());  // no route yet
    map.StartRoute(3, "6.2.2.1", "a.example", 100);
    map.AddIntermediatePoint(4, "6.2.2.2", "", 0);
    map.AddIntermediatePoint(5, "6.2.2.3", "", 0);
    QVERIFY(!map.RouteDrawn());
    map.FinishRoute(6, "6.2.2.4", "d.example", 300);
    QVERIFY(map.RouteDrawn());
    map.HostnameIsFound("6.2.2.2");
    QCOMPARE(map.Route()[1].host, QStringLiteral("evil]]><script>alert(1)</script>.example"));

    for (double d : {1.0, 2.3}) {
      map.SetZoomDivisor(d);
      QVERIFY(WaitShown(map, d));
      const QImage shown = Shown(map);
      QVERIFY(shown.width() >= int(5098 / d) - 1);
      QCOMPARE(Pixel(shown, Px(10, d), Py(20, d)), qRgb(0, 255, 0));  // first: green
      QCOMPARE(Pixel(shown, Px(30, d), Py(40, d)), qRgb(0, 0, 255));  // last: blue
      const int mx = (Px(10, d) + Px(30, d)) / 2, my = (Py(20, d) + Py(40, d)) / 2;
      bool blue = false;
      for (int dy = -2; dy <= 2; ++dy) blue |= Pixel(shown, mx, my + dy) == qRgb(0, 0, 255);
      QVERIFY2(blue, "the segment's middle is blue");
    }
    // The label as it is painted on the screen.
    const QImage grabbed = map.form.MapLabel->grab().toImage();
    QCOMPARE(Pixel(grabbed, Px(10, 2.3), Py(20, 2.3)), qRgb(0, 255, 0));
    QCOMPARE(Pixel(grabbed, Px(30, 2.3), Py(40, 2.3)), qRgb(0, 0, 255));
    const QImage full = map.RenderFullImage();
    QCOMPARE(full.size(), QSize(5098, 3309));
    QCOMPARE(Pixel(full, Px(10, 1), Py(20, 1)), qRgb(0, 255, 0));
    QCOMPARE(Pixel(full, Px(30, 1), Py(40, 1)), qRgb(0, 0, 255));
    QVERIFY(Pixel(map.MapImage().convertToFormat(QImage::Format_RGB32), Px(30, 1), Py(40, 1)) !=
            qRgb(0, 0, 255));

    // Fitted into a painter's window: the same route, scaled.
    QImage page(1020, 800, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    {
      QPainter painter(&page);
      map.PaintOn(&painter);
    }
    QCOMPARE(Pixel(page, 10, 700), qRgb(255, 255, 255));  // below the map (662 high): untouched
    QVERIFY(Pixel(page, 500, 200) != qRgb(255, 255, 255));
    const double scale = 5098.0 / 1020;
    QVERIFY(page.pixelColor(Px(30, scale), Py(40, scale)).blue() > 150);

    // Tool tip through a help event on the widget.
    map.SetZoomDivisor(2.3);
    QVERIFY(WaitShown(map, 2.3));
    const QPoint atA = map.form.MapLabel->mapTo(&map, QPoint(Px(10, 2.3) + 1, Py(20, 2.3)));
    QHelpEvent help(QEvent::ToolTip, atA, map.mapToGlobal(atA));
    QCoreApplication::sendEvent(&map, &help);
    const QString tip = QToolTip::text();
    QVERIFY2(tip.contains("<b>Number of hops:&nbsp;&nbsp;&nbsp;</b>3<br>"), qPrintable(tip));
    QVERIFY(tip.contains("<td style=\"color:red;\">5</td>"));
    QVERIFY(tip.contains("evil]]&gt;&lt;script&gt;"));
    QVERIFY(!tip.contains("<script>"));
    QToolTip::hideText();
    QString far;
    QVERIFY(!map.PointInfoHtml(0, 0, far));

    // KML read back.
    map.BuildKml(kml);
    QXmlStreamReader xml(kml);
    QStringList styles, placemarkStyles, points;
    int lookAts = 0;
    QString descriptions;
    while (!xml.atEnd()) {
      xml.readNext();
      if (!xml.isStartElement()) continue;
      if (xml.name() == QLatin1String("Style")) styles << xml.attributes().value("id").toString();
      if (xml.name() == QLatin1String("LookAt")) ++lookAts;
      if (xml.name() == QLatin1String("styleUrl")) placemarkStyles << xml.readElementText();
      if (xml.name() == QLatin1String("description")) descriptions += xml.readElementText();
      if (xml.name() == QLatin1String("coordinates")) points << xml.readElementText().trimmed();
      QVERIFY(xml.name() != QLatin1String("script"));
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(styles,
             (QStringList{"startPointStyle", "midPointStyle", "endPointStyle", "routeLineStyle"}));
    QCOMPARE(lookAts, 1);
    QCOMPARE(placemarkStyles,
             (QStringList{"#routeLineStyle", "#startPointStyle", "#endPointStyle"}));
    QCOMPARE(points, (QStringList{"10,20,1000\n30,40,1000", "10,20", "30,40"}));
    QVERIFY(descriptions.contains("]]&gt;&lt;script&gt;x&lt;/script&gt;"));
    QVERIFY(descriptions.contains("R&lt;2&gt;"));

    // A trace start clears the route and shows the map without it.
    map.ClearRouteAndRedraw();
    QVERIFY(Pixel(Shown(map), Px(30, 2.3), Py(40, 2.3)) != qRgb(0, 0, 255));
    QString unchanged = QStringLiteral("old");
    map.BuildKml(unchanged);
    QCOMPARE(unchanged, QStringLiteral("old"));
  }

  // Positions outside the map's range are unlocated points; the route is still drawn.
  void hostilePositions() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Answer({{"5.1.1.1", 2.3522, 48.8566, "FR", "", "Paris"},
            {"5.1.1.2", 0, -90, "", "", ""},
            {"5.1.1.3", nan, 10, "", "", ""},
            {"5.1.1.4", 1e20, 1e20, "", "", ""},
            {"5.1.1.5", -122.41942, 37.77493, "US", "CA", "San Francisco"}});
    QMapRouter map;
    map.SetMapEnabled(true);
    map.StartRoute(1, "5.1.1.1", "", 0);
    for (int i = 2; i <= 4; ++i)
      map.AddIntermediatePoint(i, QStringLiteral("5.1.1.%1").arg(i), "", 0);
    map.FinishRoute(5, "5.1.1.5", "", 0);
    QVERIFY(map.RouteDrawn());
    const QList<RoutePoint> route = map.Route();
    for (int i = 1; i <= 3; ++i) {
      QVERIFY(route[i].located);
      QCOMPARE(route[i].longitude, 0.0);
      QCOMPARE(route[i].latitude, 0.0);
    }
    QVERIFY(WaitForMap(map));
    QString kml;
    map.BuildKml(kml);
    QVERIFY(kml.contains("<coordinates>-122.419,37.7749</coordinates>"));
    QVERIFY(kml.contains("2.3522,48.8566,1000\n-122.419,37.7749,1000\n"));
    QVERIFY(!kml.contains("nan") && !kml.contains("inf") && !kml.contains("e+"));
  }

  void pointInformation() {
    // A (10, 20), B (10, 20), C (0, 0), D (30, 40): one segment, A in its own colour.
    const QList<RoutePoint> route = Points({{1, 10, 20}, {2, 10, 20}, {3, 0, 0}, {4, 30, 40}});
    const QList<const RoutePoint *> kept = KeptLocations(route);
    QCOMPARE(kept.size(), 2);
    QCOMPARE(kept[0]->hop, 1);
    QCOMPARE(kept[1]->hop, 4);
    QString text = QStringLiteral("unchanged");
    QVERIFY(!PointInfoText(route, 1, Px(10, 1) + 8, Py(20, 1), text));
    QCOMPARE(text, QStringLiteral("unchanged"));
    QVERIFY(PointInfoText(route, 1, Px(10, 1) + 7, Py(20, 1), text));
    QVERIFY(
        text.startsWith("<p>\n<b>Number of hops:&nbsp;&nbsp;&nbsp;</b>3<br>\n"
                        "<b>LONGITUDE:&nbsp;&nbsp;&nbsp;</b>10<br>\n"));
    QCOMPARE(text.count("<tr>"), 4);
    QVERIFY(text.endsWith("</tr>\n</table>"));
    QCOMPARE(GeoNumber(37.77493), QStringLiteral("37.7749"));
    QCOMPARE(GeoNumber(-122.41942), QStringLiteral("-122.419"));
    QCOMPARE(CdataSafe("a]]>b"), QStringLiteral("a]]]]><![CDATA[>b"));
    // A single kept location: no LookAt, one node, an end placemark only.
    const QString one = RouteKml(Points({{1, 5, 5}}), 1);
    QVERIFY(!one.contains("<LookAt>"));
    QCOMPARE(one.count("endPointStyle</styleUrl>"), 1);
    QCOMPARE(one.count("<Placemark>"), 2);
    QVERIFY(RouteKml(Points({{1, 0, 0}}), 1).isEmpty());
    QVERIFY(!UsablePosition(0, 85.06));
    QVERIFY(UsablePosition(-180, -85.05));
  }

  void geoTabControls() {
    ReportTabsFrame frame;
    frame.resize(1000, 700);
    frame.show();
    QMapRouter *map = frame.form.MapFrame;
    QVERIFY(!frame.form.DisabledMapLabel->isHidden());
    frame.EnableGeoFeatures(false);  // already off: nothing
    QVERIFY(!map->MapEnabled());
    frame.EnableGeoFeatures(true);
    QVERIFY(map->MapEnabled());
    QVERIFY(frame.form.DisabledMapLabel->isHidden());
    QVERIFY(!frame.form.MapFrame->isHidden());
    QCOMPARE(frame.form.comboBox->currentIndex(), 1);
    QVERIFY(map->ZoomDivisor() >= 1);
    QCOMPARE(frame.form.StatusTextLabel->text(), QStringLiteral("Initial map loading..."));
    QVERIFY(QTest::qWaitFor([&] { return frame.form.StatusTextLabel->text() == "Ready"; }, 120000));

    frame.form.comboBox->setCurrentIndex(0);
    QVERIFY(!map->LayerOptions().citiesVisible);
    frame.form.comboBox->setCurrentIndex(6);
    QVERIFY(map->LayerOptions().citiesVisible);
    QCOMPARE(map->LayerOptions().cityLevel, 5);
    frame.form.cb_Roads->setChecked(true);
    frame.form.cb_StateNames->setChecked(true);
    frame.form.cb_CountryNames->setChecked(false);
    QVERIFY(map->LayerOptions().roadsVisible && map->LayerOptions().stateNamesVisible &&
            !map->LayerOptions().countryNamesVisible);

    struct Case {
      int w;
      bool in, out;
    };
    for (const Case c : {Case{5098, false, true}, Case{509, true, false}, Case{510, true, true}}) {
      frame.AfterMapZoom(c.w, 330);
      QCOMPARE(frame.form.tb_ZoomIn->isEnabled(), c.in);
      QCOMPARE(frame.form.tb_ZoomOut->isEnabled(), c.out);
    }
    map->SetZoomDivisor(1);
    QVERIFY(!frame.form.tb_ZoomIn->isEnabled());
    frame.form.tb_ZoomOut->click();
    QCOMPARE(map->ZoomDivisor(), 2.0);

    // Hops 1 to 5: points for hops 3, 4 and 5.
    Answer({{"4.69.1.1", 1, 1, "", "", ""}, {"4.69.2.2", 2, 2, "", "", ""}});
    const QStringList ips{"192.168.1.1", "10.0.0.1", "4.2.2.1", "4.69.1.1", "4.69.2.2"};
    for (int i = 0; i < ips.size(); ++i)
      frame.form.TraceReportTree->addTopLevelItem(
          new QTreeWidgetItem(QStringList{QString::number(i + 1), ips[i], "", ""}));
    frame.PlotRouteOnMap();
    const QList<RoutePoint> route = map->Route();
    QCOMPARE(route.size(), 3);
    QCOMPARE(route[0].hop, 3);
    QCOMPARE(route[0].marker, 0);
    QCOMPARE(route[1].marker, 1);
    QCOMPARE(route[2].marker, 2);
    QVERIFY(frame.geoCreditLabel->text().contains("Geocoding courtesy of Quillnet"));
    QVERIFY(!map->RouteDrawn());  // 4.2.2.1 not located yet
    Answer({{"4.2.2.1", 3, 3, "", "", ""}});
    map->GeolocationIsFound("4.2.2.1");
    QVERIFY(map->RouteDrawn());

    frame.form.ReportTabs->setCurrentIndex(3);
    frame.EnableGeoFeatures(false);
    QCOMPARE(frame.form.ReportTabs->currentIndex(), 0);
    QVERIFY(!map->MapEnabled());
    QVERIFY(map->Route().isEmpty());
    QVERIFY(map->MapImage().isNull());
    QVERIFY(!frame.form.DisabledMapLabel->isHidden());
  }
};

int main(int argc, char *argv[]) {
  SettingsSandbox settings;
  QApplication app(argc, argv);
  SetUpApplication();
  TestMapRouter test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_map_router.moc"
