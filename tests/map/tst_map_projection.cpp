// The route map's projection: known pixels of known places, the map's edges, zoom divisors.
#include <QtTest>

#include "report/map/map_projection.h"

class TestMapProjection : public QObject {
  Q_OBJECT
 private slots:
  void geoToPixel_data();
  void geoToPixel();
  void pixelToGeo_data();
  void pixelToGeo();
  void roundTrip_data();
  void roundTrip();
};

void TestMapProjection::geoToPixel_data() {
  QTest::addColumn<double>("lon");
  QTest::addColumn<double>("lat");
  QTest::addColumn<double>("divisor");
  QTest::addColumn<int>("x");
  QTest::addColumn<int>("y");
  QTest::newRow("origin, full size") << 0.0 << 0.0 << 1.0 << 2392 << 2310;
  QTest::newRow("origin, half size") << 0.0 << 0.0 << 2.0 << 1196 << 1155;
  QTest::newRow("origin, tenth") << 0.0 << 0.0 << 10.0 << 239 << 231;
  // 15 degrees of longitude are exactly 212 pixels.
  QTest::newRow("15 east") << 15.0 << 0.0 << 1.0 << 2604 << 2310;
  QTest::newRow("15 west") << -15.0 << 0.0 << 1.0 << 2180 << 2310;
  QTest::newRow("180 east") << 180.0 << 0.0 << 1.0 << 4936 << 2310;
  // ln(tan(67.5 degrees)) = 0.88137: 711.6 pixels from the equator, the same both ways.
  QTest::newRow("45 north") << 0.0 << 45.0 << 1.0 << 2392 << 1598;
  QTest::newRow("45 south") << 0.0 << -45.0 << 1.0 << 2392 << 3021;
  QTest::newRow("Paris") << 2.3488 << 48.85341 << 1.0 << 2425 << 1518;
  QTest::newRow("Paris, fitted divisor") << 2.3488 << 48.85341 << 8.2725 << 293 << 183;
  // West of the left edge the pixel is truncated toward zero, not floored.
  QTest::newRow("just west of the edge") << -169.3 << 0.0 << 1.0 << 0 << 2310;
  QTest::newRow("south-east corner") << 191.39 << -57.6 << 1.0 << 5096 << 3307;
}

void TestMapProjection::geoToPixel() {
  QFETCH(double, lon);
  QFETCH(double, lat);
  QFETCH(double, divisor);
  QFETCH(int, x);
  QFETCH(int, y);
  int gotX = -1, gotY = -1;
  mapproj::GeoToPixel(lon, lat, divisor, gotX, gotY);
  QCOMPARE(gotX, x);
  QCOMPARE(gotY, y);
}

void TestMapProjection::pixelToGeo_data() {
  QTest::addColumn<int>("x");
  QTest::addColumn<int>("y");
  QTest::addColumn<double>("divisor");
  QTest::addColumn<double>("lon");
  QTest::addColumn<double>("lat");
  QTest::newRow("top-left corner") << 0 << 0 << 1.0 << -169.245283 << 83.452278;
  QTest::newRow("bottom-right corner") << 5097 << 3308 << 1.0 << 191.391509 << -57.601974;
  QTest::newRow("origin") << 2392 << 2310 << 1.0 << 0.0 << 0.0;
  QTest::newRow("origin at half size") << 1196 << 1155 << 2.0 << 0.0 << 0.0;
  QTest::newRow("corner at a tenth") << 509 << 330 << 10.0 << 190.896226 << -57.296509;
}

void TestMapProjection::pixelToGeo() {
  QFETCH(int, x);
  QFETCH(int, y);
  QFETCH(double, divisor);
  QFETCH(double, lon);
  QFETCH(double, lat);
  double gotLon = 999, gotLat = 999;
  mapproj::PixelToGeo(x, y, divisor, gotLon, gotLat);
  QVERIFY2(std::abs(gotLon - lon) < 1e-5, qPrintable(QString::number(gotLon, 'f', 6)));
  QVERIFY2(std::abs(gotLat - lat) < 1e-5, qPrintable(QString::number(gotLat, 'f', 6)));
}

// A pixel taken back to degrees and projected again is the same pixel, at any divisor the map
// may use, and the real-valued helpers agree with the truncating ones.
void TestMapProjection::roundTrip_data() {
  QTest::addColumn<double>("divisor");
  QTest::newRow("full size") << 1.0;
  QTest::newRow("half") << 2.0;
  QTest::newRow("fitted") << 3.4;
  QTest::newRow("tenth") << 10.0;
}

void TestMapProjection::roundTrip() {
  QFETCH(double, divisor);
  const int w = int(mapproj::kMapWidth / divisor), h = int(mapproj::kMapHeight / divisor);
  int checked = 0;
  for (int y = 0; y < h; y += 37) {
    for (int x = 0; x < w; x += 41) {
      double lon, lat;
      mapproj::PixelToGeo(x, y, divisor, lon, lat);
      // Half a pixel in, so truncation lands on the pixel itself.
      const double lonIn = mapproj::XToLongitude((x + 0.5) * divisor);
      const double latIn = mapproj::YToLatitude((y + 0.5) * divisor);
      int px, py;
      mapproj::GeoToPixel(lonIn, latIn, divisor, px, py);
      QCOMPARE(px, x);
      QCOMPARE(py, y);
      QVERIFY(std::abs(mapproj::LongitudeToX(lon) - x * divisor) < 1e-6);
      QVERIFY(std::abs(mapproj::LatitudeToY(lat) - y * divisor) < 1e-6);
      ++checked;
    }
  }
  QVERIFY(checked > 100);
}

QTEST_APPLESS_MAIN(TestMapProjection)
#include "tst_map_projection.moc"
