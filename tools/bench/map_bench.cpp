// corvane-map-bench: the route map's costs. Prints, one line each:
//   compose-ms MEDIAN MIN MAX      a full-size composition with every layer on (cities overlay
//                                  at the highest level, then the map with roads, cities and
//                                  both name layers), on a worker thread, ROUNDS times
//   compose-map-only-ms ...        the map alone over a kept cities overlay (any option change
//                                  but the city level)
//   gui-gap-compose-ms MS          the longest pause of a 10 ms timer on the GUI thread while
//                                  every layer was switched on and the check boxes were then
//                                  switched four times, each composition done in the background
//                                  and its picture shown
//   zoom-in-ms / zoom-out-ms MEDIAN MIN MAX   from a zoom button's click to the new picture on
//                                  the label, over the steps between divisors 1 and 10
//   gui-gap-zoom-ms MS             the longest pause of that timer during those zoom steps
//   trace-exit CODE                a one-time ICMP trace of 127.0.0.1 from a main window
//   peak-rss-mb MB                 the process's peak resident memory (VmHWM) with the Geo tab
//                                  showing the map and a synthetic route after that trace, at
//                                  full size and then at half size, a full-size picture with the
//                                  route rendered and the KML built
// The window's figures come from a second run of the program (--window-only), so that the
// peak memory is the window's own.
// Usage: corvane-map-bench [-r ROUNDS]   (offscreen; run as root or with CAP_NET_RAW for the
// trace, which sends packets to the loopback address only)
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>

#include "app/application_setup.h"
#include "app/main_form.h"
#include "common/settings_store.h"
#include "report/control/report_tabs_frame.h"
#include "report/map/map_composition.h"
#include "report/map/map_recomposer.h"
#include "report/map/map_router.h"
#include "services/asn_resolver.h"
#include "tools/bench/bench_figures.h"
#include "tools/bench/synthetic_route.h"

namespace {

long PeakRssKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
}

// Full: the cities overlay and the map; map only: the map over a kept overlay (what a change
// of any option but the city level costs).
QList<double> ComposeRounds(int rounds, bool mapOnly) {
  QList<double> times;
  MapLayerOptions all;
  all.cityLevel = 5;
  all.stateNamesVisible = true;
  all.roadsVisible = true;
  for (int i = 0; i < rounds; ++i) {
    QElapsedTimer t;
    QThread *worker = QThread::create([&] {
      static const QImage kept = ComposeCitiesOverlay(MapLayerOptions{true, 5}, ":/map/");
      t.start();
      const QImage cities = mapOnly ? kept : ComposeCitiesOverlay(all, QStringLiteral(":/map/"));
      const QImage map = ComposeMapPicture(cities, all, QStringLiteral(":/map/"));
      times << double(t.nsecsElapsed()) / 1e6;
      if (map.isNull()) std::printf("compose failed\n");
    });
    worker->start();
    worker->wait();
    delete worker;
  }
  return times;
}

}  // namespace

int main(int argc, char *argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int rounds = 5;
  bool windowOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (QByteArray(argv[i]) == "-r" && i + 1 < argc) rounds = std::max(1, atoi(argv[i + 1]));
    if (QByteArray(argv[i]) == "--window-only") windowOnly = true;
  }
  // A settings store of the run's own: the bench switches geolocation on.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QApplication app(argc, argv);
  SetUpApplication();
  {
    SettingsStore store;
    store.writeBool(QString::fromLatin1(settings_keys::kGeoEnabled), true);
  }

  if (!windowOnly) {
    Print("compose-ms", ComposeRounds(rounds, false));
    Print("compose-map-only-ms", ComposeRounds(rounds, true));
    // The window's figures, the peak memory above all, from a process of their own.
    QProcess window;
    window.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    window.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--window-only")});
    window.waitForFinished(-1);
    return window.exitCode();
  }

  MainForm window;
  window.resize(1100, 700);
  window.show();
  ReportTabsFrame *frame = window.form.ReportFrame;
  QMapRouter *map = frame->form.MapFrame;
  frame->form.ReportTabs->setCurrentIndex(3);
  const auto waitReady = [&] {
    WaitFor(
        [&] {
          return frame->form.StatusTextLabel->text() == QLatin1String("Ready") &&
                 !map->Recomposer()->isRunning();
        },
        600000);
    QCoreApplication::processEvents();
  };
  waitReady();

  // The GUI thread's longest pause, from a 10 ms timer.
  qint64 maxGap = 0;
  QElapsedTimer gap;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { maxGap = std::max(maxGap, gap.restart()); });
  const auto watch = [&] {
    maxGap = 0;
    gap.start();
    ticker.start(10);
  };

  // Every layer on, then the check boxes switched as a user would, one composition each.
  watch();
  frame->form.StatusTextLabel->clear();
  frame->form.comboBox->setCurrentIndex(6);
  frame->form.cb_StateNames->setChecked(true);
  frame->form.cb_Roads->setChecked(true);
  waitReady();
  for (QCheckBox *box : {frame->form.cb_CountryNames, frame->form.cb_Roads,
                         frame->form.cb_CountryNames, frame->form.cb_Roads}) {
    frame->form.StatusTextLabel->clear();
    box->toggle();
    waitReady();
  }
  ticker.stop();
  std::printf("gui-gap-compose-ms %lld\n", static_cast<long long>(maxGap));

  // Zoom steps, each until its picture is on the label.
  QList<double> in, out;
  const auto step = [&](QToolButton *button, QList<double> &times) {
    QElapsedTimer t;
    t.start();
    button->click();
    WaitFor([&] { return map->ShownDivisor() == map->ZoomDivisor(); }, 600000);
    times << double(t.nsecsElapsed()) / 1e6;
  };
  map->SetZoomDivisor(1);
  WaitFor([&] { return map->ShownDivisor() == 1; }, 600000);
  watch();
  for (int i = 0; i < 9; ++i) step(frame->form.tb_ZoomOut, out);
  for (int i = 0; i < 9; ++i) step(frame->form.tb_ZoomIn, in);
  ticker.stop();
  Print("zoom-in-ms", in);
  Print("zoom-out-ms", out);
  std::printf("gui-gap-zoom-ms %lld\n", static_cast<long long>(maxGap));

  // A trace, then the map with a route.
  frame->form.TargetAddrComboBox->lineEdit()->setText(QStringLiteral("127.0.0.1"));
  frame->form.RunStopButton->click();
  WaitFor([&] { return !frame->IsRunning(); }, 120000);
  std::printf("trace-exit %d\n", frame->form.TraceReportTree->topLevelItemCount() > 0 ? 0 : 1);
  PlotSyntheticRoute(*frame, 2);
  map->SetZoomDivisor(2);
  WaitFor([&] { return map->ShownDivisor() == 2; }, 600000);
  const QImage full = map->RenderFullImage();
  QString kml;
  map->BuildKml(kml);
  WaitFor([] { return false; }, 500);
  std::printf("route-drawn %d full %dx%d kml-bytes %lld\n", int(map->RouteDrawn()), full.width(),
              full.height(), static_cast<long long>(kml.size()));
  std::printf("peak-rss-mb %.1f\n", PeakRssKb() / 1024.0);
  return 0;
}
