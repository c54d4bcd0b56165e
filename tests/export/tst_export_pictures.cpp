// The exported pictures: the chart under the title and times lines (800 by 607 before any
// pass), the full-size route map with the geolocation credit, the notice that stands for the
// map while geocoding is off, and the route as KML read back with an XML reader. Positions are
// answered into the lookup object's cache; no lookup leaves the machine.
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>
#include <QXmlStreamReader>
#include <QtTest>

#include "app/application_setup.h"
#include "export_doubles.h"
#include "report/control/report_tabs_frame.h"
#include "report/graph/latency_graph_view.h"
#include "report/map/map_router.h"
#include "report/output/export_pictures.h"
#include "report/output/geo_credit.h"
#include "report/output/save_file_dialog.h"
#include "services/asn_resolver.h"
#include "services/crv_rep_model.h"
#include "tests/report/probe_spec.h"
#include "tests/settings_sandbox.h"
#include "tests/window/modal_watcher.h"

namespace {

const QString kCredit = QStringLiteral("Geocoding courtesy of ");

// The measures of a painter's default font on a picture.
QFont PainterDefaultFont() {
  QImage probe(1, 1, QImage::Format_ARGB32);
  QPainter painter(&probe);
  return painter.font();
}

int TextHeight(const QString &text) {
  return text.isEmpty() ? 0 : QFontMetrics(PainterDefaultFont()).boundingRect(text).height();
}

// Rows [top, bottom) of a picture that hold a pixel darker than mid grey.
bool HasDarkPixel(const QImage &image, int top, int bottom, int left = 0, int right = -1) {
  if (right < 0) right = image.width();
  for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y)
    for (int x = left; x < std::min(right, image.width()); ++x)
      if (qGray(image.pixel(x, y)) < 128) return true;
  return false;
}

int LeftmostDarkColumn(const QImage &image, int top, int bottom) {
  for (int x = 0; x < image.width(); ++x)
    for (int y = top; y < bottom; ++y)
      if (qGray(image.pixel(x, y)) < 128) return x;
  return -1;
}

void Answer(const QString &ip, double lon, double lat) {
  AnswerPosition(ip, lon, lat, QStringLiteral("Ünïcode & <City>"));
}

// The chart as the view paints it on an 800 by 600 picture of its own.
QImage ReferenceChart(LatencyGraphView *graph) {
  QImage chart(800, 600, QImage::Format_ARGB32_Premultiplied);
  chart.fill(Qt::white);
  QPainter painter(&chart);
  graph->PaintGraph(&painter);
  return chart;
}

}  // namespace

class TestExportPictures : public QObject {
  Q_OBJECT

 private slots:
  // A lookup object whose workers never start: positions come from its cache only.
  void initTestCase() {
    resolver = new ASNResolver(nullptr, 0, ASNResolver::HeldWorkers);
    ASNResolver::instance = resolver;
  }
  void cleanupTestCase() {
    ASNResolver::instance = nullptr;
    delete resolver;
  }
  void init() { ClearStore(); }

  // Before any pass: no lines, the chart from y = 7 on a picture 800 by 607.
  void chartBeforeAnyPass() {
    ReportTabsFrame frame;
    const QImage picture = ChartPicture(frame.form.LatGraphView, QString(), QString());
    QCOMPARE(picture.size(), QSize(800, 607));
    QVERIFY(picture.hasAlphaChannel());
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 800; ++x) QCOMPARE(picture.pixel(x, y), qRgba(255, 255, 255, 255));
    QCOMPARE(picture.copy(0, 7, 800, 600).convertToFormat(QImage::Format_ARGB32_Premultiplied),
             ReferenceChart(frame.form.LatGraphView));
  }

  // The lines above a chart of a pass: the picture grows by H + H/2, each line is where its
  // text height puts it, the chart follows unchanged.
  void chartWithLines_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("times");
    const QString title = QStringLiteral("Corvane ICMP trace from 198.18.0.1 to far-end.lab");
    const QString times =
        QStringLiteral("Began: 15-Dec-07 21:10:05 UTC Ended: 15-Dec-07 21:10:09 UTC");
    QTest::newRow("both lines") << title << times;
    QTest::newRow("title only") << title << "";
    QTest::newRow("times only") << "" << times;
  }
  void chartWithLines() {
    QFETCH(QString, title);
    QFETCH(QString, times);
    ReportTabsFrame frame;
    CRVRepModel model(nullptr, nullptr);
    AddProbes(model, QStringLiteral("1=198.18.1.1@1.5 2=- 3=198.18.3.1@30 4=198.18.9.2@12"));
    model.FillReportTree(frame.form.TraceReportTree, frame.delegate, false);
    frame.reportTitle = title;
    frame.reportTimes = times;
    frame.form.ReportTabs->setCurrentIndex(2);
    QVERIFY(QDir().mkpath(QStringLiteral(CORVANE_ARTIFACT_DIR)));
    QTemporaryDir folder;
    DialogAnswer answer{folder.filePath(QStringLiteral("chart"))};
    ModalWatcher watcher;
    frame.exportactionhandler();
    QVERIFY(watcher.seen.isEmpty());
    const QImage picture(folder.filePath(QStringLiteral("chart.png")));
    QVERIFY(picture.hasAlphaChannel());
    const int th = TextHeight(title), tm = TextHeight(times);
    const int h = th + tm + 5, top = h + h / 2;
    QCOMPARE(picture.size(), QSize(800, 600 + top));
    QCOMPARE(picture.copy(0, top, 800, 600).convertToFormat(QImage::Format_ARGB32_Premultiplied),
             ReferenceChart(frame.form.LatGraphView));
    const int descent = QFontMetrics(PainterDefaultFont()).descent();
    // The title's glyphs sit on baseline th, the times line's on th + tm + 3.
    if (!title.isEmpty() && !times.isEmpty())
      QVERIFY(picture.save(QStringLiteral(CORVANE_ARTIFACT_DIR "/export_chart.png")));
    QCOMPARE(HasDarkPixel(picture, 0, th + descent + 1), !title.isEmpty());
    if (!title.isEmpty()) {
      const int left = LeftmostDarkColumn(picture, 0, th + 1);
      QVERIFY2(left >= th / 2 - 1 && left <= th / 2 + 3, qPrintable(QString::number(left)));
    }
    QCOMPARE(HasDarkPixel(picture, th + descent + 1, top), !times.isEmpty());
    if (!times.isEmpty()) {
      const int left = LeftmostDarkColumn(picture, th + descent + 1, top);
      QVERIFY2(left >= tm / 2 - 1 && left <= tm / 2 + 3, qPrintable(QString::number(left)));
    }
  }

  void creditText_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("quillnet");
    QTest::addColumn<QString>("credit");
    QTest::newRow("nothing shown") << "" << true << "";
    QTest::newRow("quillnet") << "<table>x</table>" << true << kCredit + "Quillnet";
    QTest::newRow("caida") << "<table>x</table>" << false << kCredit + "CAIDA";
  }
  void creditText() {
    QFETCH(QString, label);
    QFETCH(bool, quillnet);
    QFETCH(QString, credit);
    QCOMPARE(GeoCreditText(label, quillnet), credit);
  }

  // The credit in black from (10, 15), nothing for an empty credit.
  void creditDrawing() {
    QImage picture(300, 40, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    DrawGeoCredit(picture, QString());
    QVERIFY(!HasDarkPixel(picture, 0, 40));
    DrawGeoCredit(picture, kCredit + "CAIDA");
    const QFontMetrics metrics(PainterDefaultFont());
    QVERIFY(HasDarkPixel(picture, 15 - metrics.ascent(), 16));
    QVERIFY(!HasDarkPixel(picture, 16 + metrics.descent(), 40));
    const int left = LeftmostDarkColumn(picture, 0, 40);
    QVERIFY(left >= 9 && left <= 13);
    bool black = false;
    for (int y = 0; y < 40 && !black; ++y)
      for (int x = 0; x < 300 && !black; ++x) black = picture.pixel(x, y) == qRgb(0, 0, 0);
    QVERIFY(black);
  }

  // Geocoding off: the notice alone, twice its text's size.
  void notice() {
    const QString text = QStringLiteral(
        "Geocoding features are disabled. You can enable them in the Geo preferences pane.");
    const QRect bounds = QFontMetrics(PainterDefaultFont()).boundingRect(text);
    const int w = bounds.width(), h = bounds.height();
    const QImage picture = NoticePicture(text);
    QCOMPARE(picture.size(), QSize(2 * w, 2 * h));
    QVERIFY(picture.hasAlphaChannel());
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) QCOMPARE(qAlpha(picture.pixel(x, y)), 255);
    QCOMPARE(picture.pixel(0, 0), qRgb(255, 255, 255));
    QVERIFY(HasDarkPixel(picture, h, h + h / 2 + 1));
    QVERIFY(!HasDarkPixel(picture, 0, h + h / 2 - QFontMetrics(PainterDefaultFont()).ascent()));
    const int left = LeftmostDarkColumn(picture, 0, picture.height());
    QVERIFY(left >= h / 2 - 1 && left <= h / 2 + 3);
  }

  // The route with the map on: the full-size map with the route and the credit of the source
  // shown, under the lines; the route as KML from the Export dialog and from the temporary
  // file, read back as XML.
  void route() {
    ReportTabsFrame frame;
    frame.resize(1000, 700);
    frame.SetGeoDatasource(false);
    frame.EnableGeoFeatures(true);
    QMapRouter *map = frame.form.MapFrame;
    QVERIFY(QTest::qWaitFor(
        [&] { return !map->MapImage().isNull() && frame.form.StatusTextLabel->text() == "Ready"; },
        600000));
    frame.reportTitle = QStringLiteral("Corvane ICMP trace from 198.18.0.1 to far-end.lab");
    frame.reportTimes = QStringLiteral("Began: x Ended: y");
    frame.form.ReportTabs->setCurrentIndex(3);
    QTemporaryDir folder;
    ModalWatcher watcher;
    const int th = TextHeight(frame.reportTitle), tm = TextHeight(frame.reportTimes);
    const int h = th + tm + 5, top = h + h / 2;

    // No route yet: the plain map under the lines, no credit.
    {
      DialogAnswer answer{folder.filePath(QStringLiteral("bare"))};
      frame.exportactionhandler();
    }
    const QImage bare(folder.filePath(QStringLiteral("bare.png")));
    QCOMPARE(bare.size(), QSize(5098, 3309 + top));
    const QImage fullBare = map->RenderFullImage();
    QCOMPARE(bare.copy(0, top, 5098, 3309).convertToFormat(fullBare.format()), fullBare);

    Answer(QStringLiteral("4.69.1.1"), 2.35, 48.86);
    Answer(QStringLiteral("4.69.2.2"), -74.0, 40.7);
    Answer(QStringLiteral("4.69.3.3"), 139.7, 35.7);
    QTreeWidget *tree = frame.form.TraceReportTree;
    const QStringList ips{"192.168.1.1", "4.69.1.1", "4.69.2.2", "4.69.3.3"};
    for (int i = 0; i < ips.size(); ++i)
      tree->addTopLevelItem(
          new QTreeWidgetItem(QStringList{QString::number(i + 1), ips[i], "h,\"<&>", ""}));
    frame.PlotRouteOnMap();
    QVERIFY(map->RouteDrawn());
    QCOMPARE(GeoCreditText(frame.geoCreditLabel->text(), frame.geoCreditShown), kCredit + "CAIDA");
    {
      DialogAnswer answer{folder.filePath(QStringLiteral("route"))};
      frame.exportactionhandler();
    }
    const QImage picture(folder.filePath(QStringLiteral("route.png")));
    QCOMPARE(picture.size(), QSize(5098, 3309 + top));
    QImage expected = map->RenderFullImage();
    QVERIFY(expected != fullBare);  // the route is on it
    DrawGeoCredit(expected, kCredit + "CAIDA");
    const QImage content = picture.copy(0, top, 5098, 3309).convertToFormat(expected.format());
    QCOMPARE(content, expected);
    QVERIFY(content.copy(0, 0, 250, 20) != fullBare.copy(0, 0, 250, 20));
    QVERIFY(HasDarkPixel(picture, 0, th + 1));  // the title
    // For a look at it: the top left of the exported route.
    QVERIFY(QDir().mkpath(QStringLiteral(CORVANE_ARTIFACT_DIR)));
    QVERIFY(picture.copy(0, 0, 1600, 1000)
                .save(QStringLiteral(CORVANE_ARTIFACT_DIR "/export_route.png")));

    // The Quillnet credit once a pass plots with that source.
    frame.SetGeoDatasource(true);
    frame.PlotRouteOnMap();
    {
      DialogAnswer answer{folder.filePath(QStringLiteral("quillnet.PNG"))};
      frame.exportactionhandler();
    }
    QImage quillnet = map->RenderFullImage();
    DrawGeoCredit(quillnet, kCredit + "Quillnet");
    QCOMPARE(QImage(folder.filePath(QStringLiteral("quillnet.PNG")))
                 .copy(0, top, 5098, 3309)
                 .convertToFormat(quillnet.format()),
             quillnet);

    // The KML under a name ending in ".kml" in any case, and the temporary one.
    {
      DialogAnswer answer{folder.filePath(QStringLiteral("route.Kml"))};
      frame.exportactionhandler();
    }
    QString kml;
    map->BuildKml(kml);
    QVERIFY(!kml.isEmpty());
    QFile saved(folder.filePath(QStringLiteral("route.Kml")));
    QVERIFY(saved.open(QIODevice::ReadOnly | QIODevice::Text));
    const QByteArray bytes = saved.readAll();
    QCOMPARE(QString::fromUtf8(bytes), kml);
    QXmlStreamReader xml(bytes);
    int placemarks = 0;
    QStringList coordinates;
    QString rootName;
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement) continue;
      if (rootName.isEmpty()) rootName = xml.name().toString();
      if (xml.name() == QLatin1String("Placemark")) ++placemarks;
      if (xml.name() == QLatin1String("coordinates")) coordinates << xml.readElementText();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(rootName, QStringLiteral("kml"));
    QCOMPARE(placemarks, 4);  // three points and the path
    QVERIFY(coordinates.join(u' ').contains(QStringLiteral("139.7,35.7")));
    QVERIFY(kml.contains(QStringLiteral("Ünïcode")));

    FileOpener opener;
    frame.kmlexporthandler();
    QCOMPARE(opener.opened.size(), 1);
    QFile temporary(opener.opened[0].toLocalFile());
    QVERIFY(temporary.open(QIODevice::ReadOnly));
    QCOMPARE(temporary.readAll(), bytes);
    QVERIFY(watcher.seen.isEmpty());
    frame.EnableGeoFeatures(false);
  }

 private:
  ASNResolver *resolver = nullptr;
};

int main(int argc, char *argv[]) {
  SettingsSandbox settings;
  QApplication app(argc, argv);
  SetUpApplication();
  TestExportPictures test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_export_pictures.moc"
