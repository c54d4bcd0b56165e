// corvane-export-bench: the Export action's costs, from the action's slot to the file on disk
// (the save dialog answered at once). Prints, one line each, median, minimum and maximum of
// ROUNDS runs:
//   report-csv-ms ...      the Report tab as CSV, 255 hops with names (a silent run among them)
//   chart-png-ms ...       the Charts tab as PNG (800 by 600 plus the title and times lines),
//                          255 hops
//   route-png-ms ...       the Geo tab as PNG: the full-size map with a route and the credit
//   route-png-size WxH BYTES   the route picture's size and its file's size
// Usage: corvane-export-bench [-r ROUNDS]   (offscreen; no packets are sent)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>

#include "app/application_setup.h"
#include "report/control/report_tabs_frame.h"
#include "report/map/map_router.h"
#include "report/output/save_file_dialog.h"
#include "services/asn_resolver.h"
#include "services/crv_rep_model.h"
#include "tools/bench/bench_figures.h"
#include "tools/bench/synthetic_route.h"

namespace {

// Exports the frame's current tab under `name` ROUNDS times.
QList<double> ExportRounds(ReportTabsFrame &frame, int tab, const QString &name, int rounds) {
  frame.form.ReportTabs->setCurrentIndex(tab);
  SetSaveFileDialog(
      [name](QWidget *, const QString &, const QString &, const QString &) { return name; });
  QList<double> times;
  for (int i = 0; i < rounds; ++i) {
    QElapsedTimer t;
    t.start();
    frame.exportactionhandler();
    times << double(t.nsecsElapsed()) / 1e6;
  }
  SetSaveFileDialog({});
  return times;
}

// 255 hops: replies with names from 198.18.x.1, hops 100 to 104 silent.
void FillReport(ReportTabsFrame &frame) {
  CRVRepModel model(nullptr, nullptr);
  model.targetIp = QStringLiteral("198.19.0.255");
  for (int ttl = 1; ttl <= 255; ++ttl) {
    const bool silent = ttl >= 100 && ttl <= 104;
    for (int probe = 0; probe < 3; ++probe)
      model.AddProbeResult(ttl, silent ? QString() : QStringLiteral("198.19.0.%1").arg(ttl),
                           !silent, 1.0 + ttl * 0.5 + probe * 0.25, 0);
  }
  model.FillReportTree(frame.form.TraceReportTree, frame.delegate, false);
  QTreeWidget *tree = frame.form.TraceReportTree;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem *row = tree->topLevelItem(i);
    if (row->text(1).isEmpty()) continue;
    row->setText(2, QStringLiteral("router-%1.core.example.net").arg(i));
    row->setText(4, QStringLiteral("Example Networks, Inc."));  // quoted in the CSV
  }
  frame.reportTitle = QStringLiteral("Corvane ICMP trace from 198.18.0.1 to 198.19.0.255");
  frame.reportTimes = QStringLiteral("Began: 15-Dec-07 21:10:05 UTC Ended: 15-Dec-07 21:10:09 UTC");
}

}  // namespace

int main(int argc, char *argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int rounds = 5;
  for (int i = 1; i < argc; ++i)
    if (QByteArray(argv[i]) == "-r" && i + 1 < argc) rounds = std::max(1, atoi(argv[i + 1]));
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QApplication app(argc, argv);
  SetUpApplication();
  QTemporaryDir out;
  const QString home = QDir::currentPath();

  // A lookup object whose workers never start: positions come from its cache.
  ASNResolver resolver(nullptr, 0, ASNResolver::HeldWorkers);
  ASNResolver::instance = &resolver;

  {
    ReportTabsFrame frame;
    frame.resize(1100, 700);
    FillReport(frame);
    Print("report-csv-ms", ExportRounds(frame, 0, out.filePath("report.csv"), rounds));
    Print("chart-png-ms", ExportRounds(frame, 2, out.filePath("chart.png"), rounds));
  }

  ReportTabsFrame frame;
  frame.resize(1100, 700);
  frame.EnableGeoFeatures(true);
  QMapRouter *map = frame.form.MapFrame;
  WaitFor(
      [&] {
        return !map->MapImage().isNull() &&
               frame.form.StatusTextLabel->text() == QLatin1String("Ready");
      },
      600000);
  PlotSyntheticRoute(frame, 1);
  frame.reportTitle = QStringLiteral("Corvane ICMP trace from 198.18.0.1 to 4.69.2.2");
  Print("route-png-ms",
        ExportRounds(frame, 3, out.filePath("route.png"), std::max(1, std::min(rounds, 3))));
  const QString route = out.filePath("route.png");
  const QSize size = QImageReader(route).size();
  std::printf("route-png-size %dx%d %lld route-drawn %d\n", size.width(), size.height(),
              static_cast<long long>(QFileInfo(route).size()), int(map->RouteDrawn()));
  ASNResolver::instance = nullptr;
  QDir::setCurrent(home);
  return 0;
}
