// The route map of a main window with positions from the lab's fake geolocation servers. The
// test runs this program again as a child inside the lab's tracer namespace (`ip netns exec`,
// where the geolocation services' host names lead to the fake servers): the child opens a
// main window with geolocation on, waits for the composed map, puts synthetic public hops into
// the report tree (lab addresses are special-use and never go on the map), plots them, and
// prints what the map shows: the route's points, a marker's colour, the tool tip at a hop,
// a zoom step, a layer change and the KML. No packet leaves the lab: the public addresses are
// only text in the queries to the fake server.
//
// Child lines, tab-separated, the first field naming the line:
//   ready MS            the first composed map, MS after the window was shown
//   point HOP IP LON LAT LOCATED
//   drawn MS            the route drawn, MS after it was plotted
//   marker R G B        the shown picture at the first point
//   tooltip TEXT        the tool tip at the first point (line breaks as \n)
//   zoom BEFORE AFTER IN OUT   the divisor around a zoom-in click, then the buttons' states
//   layers STATES       the map's state texts while roads were switched on
//   kml BYTES           the KML written to --kml PATH
//   after-trace CLEARED ROWS POINTS CREDIT SESSID   after a one-time trace of --target: the
//                       route cleared as it started, the pass's rows, the route's points, the
//                       credit shown, the map's session id that of the pass
//   timeout WHAT
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <QtTest>
#include <cstdio>

#include "app/application_setup.h"
#include "app/main_form.h"
#include "common/settings_store.h"
#include "lab.h"
#include "lookup_lab.h"
#include "report/control/report_tabs_frame.h"
#include "report/map/map_router.h"
#include "tests/settings_sandbox.h"
#include "whois_lab.h"
#include "window_test_main.h"

namespace {

struct Hop {
  int hop;
  QString ip;
  double lat, lon;
  QString country, region, city;
};

// Hop 1 is the lab's own router; the rest are public addresses the fake server locates.
const QList<Hop> kHops{{1, "198.18.0.2", 0, 0, "", "", ""},
                       {2, "193.0.6.139", 52.37, 4.89, "NL", "Noord-Holland", "Amsterdam"},
                       {3, "62.40.98.1", 52.2, 0.12, "GB", "England", "Cambridge"},
                       {4, "80.146.191.1", 50.11, 8.68, "DE", "Hessen", "Frankfurt"},
                       {5, "80.146.191.7", 50.11, 8.68, "DE", "Hessen", "Frankfurt"}};

QStringList GeoEntries() {
  QStringList out;
  for (const Hop &h : kHops) {
    if (h.hop == 1) continue;
    out << QStringLiteral("%1|%2|%3|%4|%5|%6")
               .arg(h.ip, QString::number(h.lat), QString::number(h.lon), h.country, h.region,
                    h.city);
  }
  return out;
}

void Line(const QStringList &fields) {
  QString text = fields.join(QLatin1Char('\t'));
  text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
  std::printf("%s\n", text.toUtf8().constData());
  std::fflush(stdout);
}

int Px(double lon, double d) {
  return int((lon * 212 / 15 + 2392) / d);
}
int Py(double lat, double d) {
  return int((2310 - std::log(std::tan(lat * 3.141592653589793 / 360 + 3.141592653589793 / 4)) *
                         807.3626654) /
             d);
}

int RunChild(const QStringList &args) {
  const QString kmlPath = args.value(args.indexOf("--kml") + 1);
  const bool quillnet = args.contains("--quillnet");
  {
    SettingsStore store;
    store.writeBool(QString::fromLatin1(settings_keys::kGeoEnabled), true);
    store.writeInt(QString::fromLatin1(settings_keys::kGeoDataSource), quillnet ? 1 : 0);
    // Positions come from the geolocation thread, not with the AS answers.
    store.writeInt(QString::fromLatin1(settings_keys::kAsnDataSource), 0);
  }
  MainForm window;
  window.resize(1100, 700);
  window.show();
  window.activateWindow();
  ReportTabsFrame *frame = window.form.ReportFrame;
  QMapRouter *map = frame->form.MapFrame;
  QElapsedTimer clock;
  clock.start();
  if (!QTest::qWaitFor([&] { return !map->MapImage().isNull(); }, 240000)) {
    Line({"timeout", "map"});
    return 0;
  }
  Line({"ready", QString::number(clock.elapsed())});
  frame->form.ReportTabs->setCurrentIndex(3);

  QTreeWidget *tree = frame->form.TraceReportTree;
  for (const Hop &h : kHops)
    tree->addTopLevelItem(new QTreeWidgetItem(
        QStringList{QString::number(h.hop), h.ip, QStringLiteral("h%1.example").arg(h.hop), ""}));
  clock.restart();
  frame->PlotRouteOnMap();
  if (!QTest::qWaitFor([&] { return map->RouteDrawn(); }, 60000)) {
    Line({"timeout", "route"});
    return 0;
  }
  Line({"drawn", QString::number(clock.elapsed())});
  for (const RoutePoint &p : map->Route())
    Line({"point", QString::number(p.hop), p.ip, QString::number(p.longitude),
          QString::number(p.latitude), QString::number(p.located)});

  const Hop &first = kHops[1];
  const double d = map->ZoomDivisor();
  if (!QTest::qWaitFor([&] { return map->ShownDivisor() == d; }, 240000)) {
    Line({"timeout", "shown"});
    return 0;
  }
  const QImage shown = map->form.MapLabel->pixmap().toImage();
  const QColor marker = shown.pixelColor(Px(first.lon, d), Py(first.lat, d));
  Line({"marker", QString::number(marker.red()), QString::number(marker.green()),
        QString::number(marker.blue())});

  const QPoint at = map->form.MapLabel->mapTo(map, QPoint(Px(first.lon, d), Py(first.lat, d)));
  QHelpEvent help(QEvent::ToolTip, at, map->mapToGlobal(at));
  QCoreApplication::sendEvent(map, &help);
  Line({"tooltip", QToolTip::text()});
  QToolTip::hideText();

  const double before = map->ZoomDivisor();
  frame->form.tb_ZoomIn->click();
  Line({"zoom", QString::number(before), QString::number(map->ZoomDivisor()),
        QString::number(frame->form.tb_ZoomIn->isEnabled()),
        QString::number(frame->form.tb_ZoomOut->isEnabled())});

  QStringList states;
  QObject::connect(map, &QMapRouter::StateIsChanged, [&](const QString &s) { states << s; });
  frame->form.cb_Roads->setChecked(true);
  if (!QTest::qWaitFor([&] { return states.contains("Ready"); }, 240000)) {
    Line({"timeout", "layers"});
    return 0;
  }
  Line({"layers", states.join('|')});

  QString kml;
  map->BuildKml(kml);
  QFile file(kmlPath);
  if (!file.open(QIODevice::WriteOnly) || file.write(kml.toUtf8()) != kml.toUtf8().size()) {
    Line({"timeout", "kml file"});
    return 0;
  }
  file.close();
  Line({"kml", QString::number(kml.size())});
  if (const int i = args.indexOf("--screenshot"); i >= 0) window.grab().save(args.value(i + 1));

  // A trace through the lab: its start clears the route; its end plots the pass, whose lab
  // addresses give no point, and shows the credit of the source.
  frame->form.TargetAddrComboBox->setEditText(args.value(args.indexOf("--target") + 1));
  frame->form.RunStopButton->click();
  const bool cleared =
      map->Route().isEmpty() && !map->RouteDrawn() && frame->geoCreditLabel->text().isEmpty();
  if (!QTest::qWaitFor([&] { return !frame->IsRunning(); }, 60000)) {
    Line({"timeout", "trace"});
    return 0;
  }
  Line({"after-trace", QString::number(cleared), QString::number(tree->topLevelItemCount()),
        QString::number(map->Route().size()),
        QString::number(frame->geoCreditLabel->text().contains("Geocoding courtesy of")),
        QString::number(map->sessId == window.sessId && window.sessId > 0)});
  return 0;
}

struct ChildRun {
  Lab::Outcome outcome;
  QMap<QString, QList<QStringList>> lines;
  QString describe() const {
    return QStringLiteral("exit %1, finished %2\n--- stdout\n%3--- stderr\n%4")
        .arg(outcome.exitCode)
        .arg(outcome.finished)
        .arg(outcome.out, outcome.err.right(6000));
  }
  QStringList line(const QString &key) const { return lines.value(key).value(0); }
};

}  // namespace

class TestWindowMapLab : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QString why;
    if (!Lab::available(&why)) QFAIL(qPrintable(why));
    if (!WhoisServices::hostsFileFirst(&why)) QFAIL(qPrintable(why));
  }

  void routeFromFakeGeolocation_data() {
    QTest::addColumn<bool>("quillnet");
    QTest::newRow("NetGeo") << false;
    QTest::newRow("Quillnet") << true;
  }
  void routeFromFakeGeolocation() {
    QFETCH(bool, quillnet);
    ChainLab chain(QStringLiteral("wmap"), 1);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    WhoisServices whois(chain.lab(), chain.tracer());
    LookupServices services(chain.lab(), whois, chain.tracer());
    QVERIFY2(whois.ok() && services.ok(), qPrintable(chain.lab().lastError()));
    const auto geo = quillnet ? LookupServices::QuillnetGeo : LookupServices::NetGeo;
    QVERIFY2(services.startGeo(geo, GeoEntries()), qPrintable(chain.lab().lastError()));
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString kmlPath = out.filePath("route.kml");
    QStringList options{"--kml", kmlPath, "--target", chain.targetAddress()};
    if (quillnet) options << "--quillnet";
    const QString artifacts = QStringLiteral(CORVANE_ARTIFACT_DIR);
    QVERIFY(QDir().mkpath(artifacts));
    const QString shot = artifacts + (quillnet ? "/geo_tab_quillnet.png" : "/geo_tab_netgeo.png");
    options << "--screenshot" << shot;

    ChildRun run;
    run.outcome = chain.lab().execOutcome(
        chain.tracer(),
        QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("--lab-child")} +
            options,
        600000);
    for (const QString &text : run.outcome.out.split('\n', Qt::SkipEmptyParts)) {
      const QStringList f = text.split('\t');
      run.lines[f.front()] << f.mid(1);
    }
    QVERIFY2(run.outcome.finished && !run.outcome.crashed && run.outcome.exitCode == 0,
             qPrintable(run.describe()));
    QVERIFY2(!run.lines.contains("timeout"), qPrintable(run.describe() + "\n--- requests\n" +
                                                        services.requestLines(geo).join('\n')));

    // Hops 2 to 5 are the route, located by the fake server; the lab router is left out.
    QStringList points;
    for (const QStringList &p : run.lines.value("point")) points << p.join(' ');
    QStringList expected;
    for (const Hop &h : kHops)
      if (h.hop > 1)
        expected << QStringLiteral("%1 %2 %3 %4 1")
                        .arg(h.hop)
                        .arg(h.ip, QString::number(h.lon), QString::number(h.lat));
    QCOMPARE(points, expected);
    // The server was asked for the public addresses only.
    const QString requests = services.requestLines(geo).join('\n');
    for (const Hop &h : kHops) QCOMPARE(requests.contains(h.ip), h.hop > 1);

    QCOMPARE(run.line("marker"), (QStringList{"0", "255", "0"}));
    const QString tip = run.line("tooltip").value(0);
    QVERIFY2(tip.contains("<b>CITY:&nbsp;&nbsp;&nbsp;</b>Amsterdam<br>"), qPrintable(tip));
    QVERIFY(tip.contains("<b>Number of hops:&nbsp;&nbsp;&nbsp;</b>1<br>"));
    QVERIFY(tip.contains("<td>193.0.6.139</td>"));
    const QStringList zoom = run.line("zoom");
    QCOMPARE(zoom.size(), 4);
    QVERIFY2(zoom[1].toDouble() < zoom[0].toDouble() || zoom[0].toDouble() == 1,
             qPrintable(zoom.join(' ')));
    QVERIFY(run.line("layers").value(0).startsWith("Map rebuilding is running...|"));
    QVERIFY(run.line("layers").value(0).endsWith("|Ready"));

    // The KML read back: placemarks at the hops' positions, hops 4 and 5 in one placemark.
    QFile file(kmlPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList coordinates, descriptions;
    while (!xml.atEnd()) {
      xml.readNext();
      if (!xml.isStartElement()) continue;
      if (xml.name() == QLatin1String("coordinates"))
        coordinates << xml.readElementText().trimmed();
      else if (xml.name() == QLatin1String("description"))
        descriptions << xml.readElementText();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(coordinates, (QStringList{"4.89,52.37,1000\n0.12,52.2,1000\n8.68,50.11,1000",
                                       "4.89,52.37", "0.12,52.2", "8.68,50.11"}));
    QCOMPARE(descriptions.size(), 3);
    QVERIFY(descriptions[2].contains("<b>Number of hops:&nbsp;&nbsp;&nbsp;</b>2<br>"));
    QVERIFY(descriptions[2].contains("<td>80.146.191.7</td>"));
    QVERIFY(!QImage(shot).isNull());
    // Cleared at the start; after the pass: its two rows, no point, the credit, the pass's id.
    QCOMPARE(run.line("after-trace"), (QStringList{"1", "2", "0", "1", "1"}));
  }
};

WINDOW_TEST_MAIN(TestWindowMapLab, "--lab-child", RunChild)

#include "tst_window_map_lab.moc"
