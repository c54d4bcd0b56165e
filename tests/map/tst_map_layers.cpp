// The route map's ten embedded layers: sizes and palettes, land and sea where the projection
// puts them, capital markers on their capitals, overlays that never cover each other, and a
// composition of all ten that stays exact in one 8-bit palette.
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QtTest>

#include "report/map/map_projection.h"

namespace {

const QStringList kLayers = {"base", "caps",  "cntr", "ct1m",  "ct250k",
                             "ct3m", "ct75k", "ct",   "roads", "states"};
const QStringList kOverlays = {"caps",  "cntr", "ct1m",  "ct250k", "ct3m",
                               "ct75k", "ct",   "roads", "states"};
constexpr int kTransparentIndex = 4;
const QRgb kSea = qRgb(170, 205, 226);
const QRgb kLand = qRgb(242, 239, 228);

QImage Layer(const QString &name) {
  return QImage(":/map/" + name + ".png");
}

// Opaque colours of the layers' palettes, in a fixed order.
QList<QRgb> OpaqueColours(const QStringList &layers) {
  QList<QRgb> out;
  for (const QString &name : layers)
    for (QRgb c : Layer(name).colorTable())
      if (qAlpha(c) == 255 && !out.contains(c)) out << c;
  std::sort(out.begin(), out.end());
  return out;
}

const QStringList kCityTiers = {"caps", "ct3m", "ct1m", "ct250k", "ct75k", "ct"};

// The cities overlay at a city level and the composed map over it, in the order the route map
// composes them. Both go back to 8-bit palette form through the union of their layers'
// palettes (Qt's conversion without a colour table would dither to a fixed palette); the
// conversions must lose nothing.
QImage Compose(int cityLevel, bool countries, bool states, bool roads) {
  QImage cities(mapproj::kMapWidth, mapproj::kMapHeight, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&cities);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(cities.rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (int i = 0; i <= cityLevel; ++i) p.drawImage(0, 0, Layer(kCityTiers[i]));
  }
  const QImage citiesIndexed = cities.convertToFormat(
      QImage::Format_Indexed8, OpaqueColours(kCityTiers) << qRgba(0, 0, 0, 0));
  if (citiesIndexed.convertToFormat(QImage::Format_ARGB32_Premultiplied) != cities) return {};
  QImage map = Layer("base").convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&map);
  if (roads) p.drawImage(0, 0, Layer("roads"));
  p.drawImage(0, 0, citiesIndexed);
  if (countries) p.drawImage(0, 0, Layer("cntr"));
  if (states) p.drawImage(0, 0, Layer("states"));
  return map;
}

QString OutputPath(const QString &file) {
  return QDir::current().absoluteFilePath(file);
}

}  // namespace

class TestMapLayers : public QObject {
  Q_OBJECT
 private slots:
  void layerFormat_data();
  void layerFormat();
  void landAndSea_data();
  void landAndSea();
  void capitalMarkers_data();
  void capitalMarkers();
  void overlaysNeverOverlap();
  void compositionFitsOnePalette_data();
  void compositionFitsOnePalette();
};

void TestMapLayers::layerFormat_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("overlay");
  QTest::addColumn<int>("minDrawn");  // pixels in an opaque entry
  QTest::newRow("base") << "base" << false << 0;
  QTest::newRow("caps") << "caps" << true << 20000;
  QTest::newRow("cntr") << "cntr" << true << 20000;
  QTest::newRow("ct3m") << "ct3m" << true << 10000;
  QTest::newRow("ct1m") << "ct1m" << true << 20000;
  QTest::newRow("ct250k") << "ct250k" << true << 40000;
  QTest::newRow("ct75k") << "ct75k" << true << 40000;
  QTest::newRow("ct") << "ct" << true << 20000;
  QTest::newRow("states") << "states" << true << 5000;
  // No road data: the layer is there but draws nothing.
  QTest::newRow("roads") << "roads" << true << 0;
}

void TestMapLayers::layerFormat() {
  QFETCH(QString, name);
  QFETCH(bool, overlay);
  QFETCH(int, minDrawn);

  QFile file(":/map/" + name + ".png");
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray png = file.readAll();
  // IHDR: bit depth 8, colour type 3 (palette); overlays carry a transparency chunk.
  QCOMPARE(png.mid(12, 4), QByteArray("IHDR"));
  QCOMPARE(int(uchar(png[24])), 8);
  QCOMPARE(int(uchar(png[25])), 3);
  QCOMPARE(png.contains("tRNS"), overlay);

  const QImage img = QImage::fromData(png);
  QCOMPARE(img.size(), QSize(mapproj::kMapWidth, mapproj::kMapHeight));
  QCOMPARE(img.format(), QImage::Format_Indexed8);
  const QList<QRgb> table = img.colorTable();
  if (!overlay) {
    QVERIFY(table.size() <= 128);
    for (QRgb c : table) QCOMPARE(qAlpha(c), 255);
    QCOMPARE(table[0], kSea);
    QCOMPARE(table[1], kLand);
    return;
  }
  QCOMPARE(table.size(), 5);
  QCOMPARE(table[kTransparentIndex], qRgba(255, 255, 255, 0));
  for (int i = 0; i < kTransparentIndex; ++i) QCOMPARE(qAlpha(table[i]), 255);
  qint64 drawn = 0;
  for (int y = 0; y < img.height(); ++y) {
    const uchar *line = img.constScanLine(y);
    for (int x = 0; x < img.width(); ++x) drawn += line[x] != kTransparentIndex;
  }
  if (minDrawn == 0) {
    QCOMPARE(drawn, qint64(0));
  } else {
    QVERIFY2(drawn >= minDrawn, qPrintable(QString::number(drawn)));
    // An overlay is mostly transparent.
    QVERIFY(drawn < qint64(img.width()) * img.height() / 20);
  }
}

void TestMapLayers::landAndSea_data() {
  QTest::addColumn<double>("lon");
  QTest::addColumn<double>("lat");
  QTest::addColumn<bool>("land");
  QTest::newRow("North Atlantic") << -40.0 << 35.0 << false;
  QTest::newRow("South Atlantic") << -15.0 << -30.0 << false;
  QTest::newRow("Gulf of Guinea") << 2.0 << 1.0 << false;
  QTest::newRow("Pacific") << -140.0 << 0.0 << false;
  QTest::newRow("Indian Ocean") << 75.0 << -20.0 << false;
  QTest::newRow("Sahara") << 10.0 << 24.0 << true;
  QTest::newRow("Chad") << 19.0 << 14.0 << true;
  QTest::newRow("Congo basin") << 23.0 << -2.0 << true;
  QTest::newRow("Brazil") << -50.0 << -10.0 << true;
  QTest::newRow("Siberia") << 100.0 << 62.0 << true;
  QTest::newRow("Australia") << 134.0 << -25.0 << true;
  QTest::newRow("Greenland") << -40.0 << 72.0 << true;
  // East of 180 degrees, at the map's right edge: Chukotka and the Bering Sea.
  QTest::newRow("Chukotka east of 180") << 185.0 << 67.0 << true;
  QTest::newRow("Bering Sea east of 180") << 185.0 << 60.0 << false;
  QTest::newRow("Alaska") << -150.0 << 64.0 << true;
}

void TestMapLayers::landAndSea() {
  QFETCH(double, lon);
  QFETCH(double, lat);
  QFETCH(bool, land);
  static const QImage base = Layer("base");
  int x, y;
  mapproj::GeoToPixel(lon, lat, 1, x, y);
  QVERIFY(x >= 0 && x < base.width() && y >= 0 && y < base.height());
  QCOMPARE(base.pixel(x, y), land ? kLand : kSea);
}

void TestMapLayers::capitalMarkers_data() {
  // GeoNames positions of the capitals, as the layers were drawn from.
  QTest::addColumn<double>("lon");
  QTest::addColumn<double>("lat");
  QTest::newRow("Paris") << 2.34880 << 48.85341;
  QTest::newRow("Cairo") << 31.24967 << 30.06263;
  QTest::newRow("Tokyo") << 139.69171 << 35.68950;
  QTest::newRow("Brasilia") << -47.92972 << -15.77972;
  QTest::newRow("Canberra") << 149.12807 << -35.28346;
  QTest::newRow("Ottawa") << -75.69812 << 45.41117;
  QTest::newRow("Nairobi") << 36.81667 << -1.28333;
}

// A capital's marker is a dark ring around a light disc with a dark dot, centred on the
// capital's pixel.
void TestMapLayers::capitalMarkers() {
  QFETCH(double, lon);
  QFETCH(double, lat);
  static const QImage caps = Layer("caps");
  int x, y;
  mapproj::GeoToPixel(lon, lat, 1, x, y);
  auto index = [&](int dx, int dy) { return caps.pixelIndex(x + dx, y + dy); };
  QCOMPARE(index(0, 0), 0);  // the dot
  for (const QPoint &d : {QPoint(2, 0), QPoint(-2, 0), QPoint(0, 2), QPoint(0, -2)})
    QCOMPARE(index(d.x(), d.y()), 3);  // the light disc
  for (const QPoint &d : {QPoint(4, 0), QPoint(-4, 0), QPoint(0, 4), QPoint(0, -4)})
    QVERIFY2(index(d.x(), d.y()) <= 1, qPrintable(QString::number(index(d.x(), d.y()))));
  // Nothing of the other overlays at the capital.
  for (const QString &other :
       QStringList{"cntr", "ct3m", "ct1m", "ct250k", "ct75k", "ct", "states"})
    QCOMPARE(Layer(other).pixelIndex(x, y), kTransparentIndex);
}

// Names and places were placed once for all layers: no pixel is drawn by two overlays, so any
// combination of visible layers shows every label whole.
void TestMapLayers::overlaysNeverOverlap() {
  std::vector<QImage> layers;
  for (const QString &name : kOverlays) layers.push_back(Layer(name));
  qint64 shared = 0, drawn = 0;
  for (int y = 0; y < mapproj::kMapHeight; ++y) {
    for (int x = 0; x < mapproj::kMapWidth; ++x) {
      int n = 0;
      for (const QImage &l : layers) n += l.constScanLine(y)[x] != kTransparentIndex;
      drawn += n > 0;
      shared += n > 1;
    }
  }
  QVERIFY(drawn > 100000);
  QCOMPARE(shared, qint64(0));
}

void TestMapLayers::compositionFitsOnePalette_data() {
  QTest::addColumn<int>("cityLevel");
  QTest::addColumn<bool>("names");
  QTest::newRow("capitals only, no names") << 0 << false;
  QTest::newRow("3 million") << 1 << true;
  QTest::newRow("900 thousand") << 2 << true;
  QTest::newRow("250 thousand") << 3 << true;
  QTest::newRow("75 thousand") << 4 << true;
  QTest::newRow("all cities, all layers") << 5 << true;
}

// Every colour of a composition is a colour of one of the layers' palettes, and there are few
// enough that turning the composition back into 8-bit palette form loses nothing. The composed
// images are saved beside the test for looking at.
void TestMapLayers::compositionFitsOnePalette() {
  QFETCH(int, cityLevel);
  QFETCH(bool, names);

  const QList<QRgb> paletteUnion = OpaqueColours(kLayers);
  QVERIFY(paletteUnion.size() <= 256);

  QElapsedTimer timer;
  timer.start();
  const QImage composed = Compose(cityLevel, names, names, names);
  const qint64 ms = timer.elapsed();
  QVERIFY2(!composed.isNull(), "the cities overlay does not fit its palettes");

  QSet<QRgb> used;
  for (int y = 0; y < composed.height(); ++y) {
    const QRgb *line = reinterpret_cast<const QRgb *>(composed.constScanLine(y));
    for (int x = 0; x < composed.width(); ++x) used.insert(line[x]);
  }
  for (QRgb c : used) QVERIFY2(paletteUnion.contains(c), qPrintable(QString::number(c, 16)));
  const QImage indexed = composed.convertToFormat(QImage::Format_Indexed8, paletteUnion);
  QCOMPARE(indexed.convertToFormat(QImage::Format_ARGB32_Premultiplied), composed);

  if (cityLevel == 5) {
    qInfo("composition of all ten layers at full size: %lld ms", ms);
    QVERIFY(composed.save(OutputPath("map-composed-full.png")));
  }
  const QImage zoomedOut = composed.scaled(composed.width() / 4, composed.height() / 4,
                                           Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QVERIFY(zoomedOut.save(OutputPath(QString("map-composed-level%1-quarter.png").arg(cityLevel))));
}

QTEST_GUILESS_MAIN(TestMapLayers)
#include "tst_map_layers.moc"
