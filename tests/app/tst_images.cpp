// Every embedded image path of the program (the route map layers aside) loads at its size and
// kind, stored uncompressed; an unregistered path gives a null image.
#include <QImage>
#include <QImageReader>
#include <QResource>
#include <QSet>
#include <QtTest>

#include "resources/images_resources.h"

namespace {

// The three pixel layouts an image may be checked against. The value travels as an int through the
// data column, and image() switches on it: Rgba means any non-indexed format with alpha, Rgb means
// exactly Format_RGB32 without alpha, and Palette means exactly Format_Indexed8 without alpha.
enum Kind { Rgba, Rgb, Palette };

// One expected image: its resource path, its width and height in pixels, and its layout.
struct Entry {
  const char *path;
  int width;
  int height;
  Kind kind;
};

// Each entry becomes one row of image(). The thirteen indicator entries, 00 to 12, are the same
// frames that indicatorFramesDiffer compares with each other.
const Entry kImages[] = {
    {":/new/animat/Resources/indicator00.png", 18, 18, Rgba},
    {":/new/animat/Resources/indicator01.png", 18, 18, Rgba},
    {":/new/animat/Resources/indicator02.png", 18, 18, Rgba},
    {":/new/animat/Resources/indicator03.png", 18, 18, Rgba},
    {":/new/animat/Resources/indicator04.png", 18, 18, Rgba},
    {":/new/animat/Resources/indicator05.png", 18, 18, Rgba},
    {":/new/animat/Resources/indicator06.png", 18, 18, Rgba},
    {":/new/animat/Resources/indicator07.png", 18, 18, Rgba},
    {":/new/animat/Resources/indicator08.png", 18, 18, Rgba},
    {":/new/animat/Resources/indicator09.png", 18, 18, Rgba},
    {":/new/animat/Resources/indicator10.png", 18, 18, Rgba},
    {":/new/animat/Resources/indicator11.png", 18, 18, Rgba},
    {":/new/animat/Resources/indicator12.png", 18, 18, Rgba},
    {":/new/capbg/Resources/capbgrou.png", 1, 19, Palette},
    {":/new/capbg/Resources/capbgreg.png", 1, 19, Palette},
    {":/new/capbg/Resources/capbgdns.png", 1, 19, Palette},
    {":/new/capbg/Resources/capbgeml.png", 1, 19, Palette},
    {":/new/capbg/Resources/capbgitr.png", 1, 19, Palette},
    {":/new/EXPCOLSGNS/Resources/sign_collapse.png", 9, 9, Rgba},
    {":/new/EXPCOLSGNS/Resources/sign_expand.png", 9, 9, Rgba},
    {":/new/graphtbbutts/Resources/stairs.png", 22, 22, Rgba},
    {":/new/graphtbbutts/Resources/candles.png", 22, 22, Rgba},
    {":/new/graphtbbutts/Resources/mirroron.png", 22, 22, Rgba},
    {":/new/graphtbbutts/Resources/bars.png", 22, 22, Rgba},
    {":/new/graphtbbutts/Resources/labels.png", 22, 22, Rgba},
    {":/new/graphtbbutts/Resources/mirroroff.png", 22, 22, Rgba},
    {":/new/leds/Resources/redled.png", 16, 16, Rgba},
    {":/new/leds/Resources/greenled.png", 16, 16, Rgba},
    {":/new/mapzoom/Resources/zoomin.png", 24, 24, Rgba},
    {":/new/mapzoom/Resources/zoomout.png", 24, 24, Rgba},
    {":/SynRes/eml_lt.png", 10, 32, Palette},
    {":/SynRes/eml_t.png", 1, 32, Palette},
    {":/SynRes/eml_rt.png", 10, 32, Palette},
    {":/SynRes/dns_lt.png", 10, 32, Palette},
    {":/SynRes/dns_t.png", 1, 32, Palette},
    {":/SynRes/dns_rt.png", 10, 32, Palette},
    {":/SynRes/rou_lt.png", 10, 32, Palette},
    {":/SynRes/rou_t.png", 1, 32, Palette},
    {":/SynRes/rou_rt.png", 10, 32, Palette},
    {":/SynRes/reg_lt.png", 10, 32, Palette},
    {":/SynRes/reg_t.png", 1, 32, Palette},
    {":/SynRes/reg_rt.png", 10, 32, Palette},
    {":/SynRes/int_lt.png", 10, 32, Palette},
    {":/SynRes/int_t.png", 1, 32, Palette},
    {":/SynRes/int_rt.png", 10, 32, Palette},
    {":/SynRes/lb.png", 10, 20, Palette},
    {":/SynRes/bottom.png", 1, 20, Palette},
    {":/SynRes/rb.png", 10, 20, Palette},
    {":/SynRes/left.png", 10, 1, Palette},
    {":/SynRes/right.png", 10, 1, Palette},
    {":/new/TABICONS/Resources/report.png", 16, 16, Rgba},
    {":/new/TABICONS/Resources/synopsis.png", 16, 16, Rgba},
    {":/new/TABICONS/Resources/chart.png", 16, 16, Rgba},
    {":/new/TABICONS/Resources/geolocation.png", 16, 16, Rgba},
    {":/new/TABICONS/Resources/log.png", 16, 16, Rgba},
    {":/new/TABICONS/Resources/statistics.png", 16, 16, Rgba},
    {":/new/MFTB/Resources/info.png", 128, 128, Rgba},
    {":/new/MFTB/Resources/close.png", 32, 32, Rgba},
    {":/new/MFTB/Resources/updates.png", 32, 32, Rgba},
    {":/new/MFTB/Resources/help.png", 32, 32, Rgba},
    {":/new/MFTB/Resources/new.png", 32, 32, Rgba},
    {":/new/MFTB/Resources/page setup.png", 32, 32, Rgba},
    {":/new/MFTB/Resources/print.png", 32, 32, Rgba},
    {":/new/MFTB/Resources/export.png", 32, 32, Rgba},
    {":/new/MFTB/Resources/preferences.png", 32, 32, Rgba},
    {":/new/MFTB/Resources/exportKML.png", 32, 32, Rgba},
    {":/new/MFTB/Resources/emailexport.png", 32, 32, Rgba},
    {":/ttreerep/TRResources/latencyfill.png", 2, 1, Rgb},
    {":/ttreerep/TRResources/bluefill.png", 1, 16, Rgb},
    {":/ttreerep/TRResources/blackfill.png", 1, 16, Rgb},
    {":/new/common/Resources/largecrvicon.png", 64, 64, Rgba},
    {":/new/common/Resources/latencypattern.png", 2, 1, Rgb},
    {":/new/common/Resources/dropdownbutton.png", 14, 14, Rgba},
};

}  // namespace

class TestImages : public QObject {
  Q_OBJECT

 private slots:
  // QtTest calls this once before the first test function, so every row below looks up its path
  // only after InitImageResources has run.
  void initTestCase() { InitImageResources(); }

  void image_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("kind");
    for (const Entry &e : kImages) {
      // The path itself names the row, so a failure report names the file. The Kind is cast to int
      // to fit the int column.
      QTest::newRow(e.path) << QString::fromUtf8(e.path) << QSize(e.width, e.height) << int(e.kind);
    }
  }
  void image() {
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QFETCH(int, kind);

    // This checks registration apart from the image decoder. NoCompression means the resource
    // bytes are stored as they are.
    const QResource resource(path);
    QVERIFY(resource.isValid());
    QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);

    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    // On a failed decode, the reader's own error text becomes the failure message.
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), size);
    // Rgba is the only loose case, since it accepts any format with alpha except indexed. For
    // example, the 2x1 latencyfill.png must decode to exactly Format_RGB32.
    switch (kind) {
      case Rgba:
        QVERIFY(image.hasAlphaChannel());
        QVERIFY(image.format() != QImage::Format_Indexed8);
        break;
      case Rgb:
        QCOMPARE(image.format(), QImage::Format_RGB32);
        QVERIFY(!image.hasAlphaChannel());
        break;
      case Palette:
        QCOMPARE(image.format(), QImage::Format_Indexed8);
        QVERIFY(!image.hasAlphaChannel());
        break;
    }
    // A picture, not an empty canvas.
    QSet<QRgb> colours;
    // Every pixel is visited, so a 1x19 strip gives 19 samples. pixel() returns the colour value
    // for indexed images too, so palette images are compared by colour, not by index.
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    }
    // Two or more distinct colours rule out an image of one flat colour.
    QVERIFY(colours.size() >= 2);
  }

  // The busy indicator's thirteen images are all different.
  void indicatorFramesDiffer() {
    QSet<QByteArray> frames;
    // The zero-padded two-digit number builds each file name: 7 gives indicator07.png, and 12
    // gives indicator12.png.
    for (int i = 0; i <= 12; ++i) {
      const QImage image(
          QStringLiteral(":/new/animat/Resources/indicator%1.png").arg(i, 2, 10, QLatin1Char('0')));
      QVERIFY(!image.isNull());
      // The whole pixel buffer is the key, so two frames with identical bytes count once and the
      // total drops below 13.
      frames.insert(
          QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
    }
    QCOMPARE(frames.size(), 13);
  }

  // These are three near misses of a real path: a file that does not exist, a path without its
  // Resources folder, and a prefix in the wrong case. Resource paths are matched case-sensitively.
  void unregisteredPathIsNull_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("no such file") << ":/new/MFTB/Resources/missing.png";
    QTest::newRow("file name without its folder") << ":/new/MFTB/close.png";
    QTest::newRow("wrong case of prefix") << ":/new/mftb/Resources/close.png";
  }
  void unregisteredPathIsNull() {
    QFETCH(QString, path);
    // A path that cannot be loaded leaves the QImage null. Nothing is thrown.
    QVERIFY(QImage(path).isNull());
  }
};

QTEST_MAIN(TestImages)
#include "tst_images.moc"
