// corvane-window-bench: figures for the report tree and for long continuous traces.
//
//   corvane-window-bench tree [ROUNDS]
//       Rebuilds the report tree of a synthetic model (30 hops with 3 probes each, then 255
//       hops) and repaints it; prints the median and worst time of each.
//   corvane-window-bench graph [ROUNDS]
//       Paints the Charts tab's latency graph at 1000 x 600 over the same models (30 and 255
//       hops) in each style and prints the median and worst paint time; then times what a pass
//       costs the report tab: the tree's rebuild with both graphs attached and the repaint of
//       the tree and both graphs.
//   corvane-window-bench passes TARGET COUNT CHECKPOINT...
//       Traces TARGET (a dotted address) continuously with ICMP in a main window and prints
//       the resident memory after each checkpoint pass; stops after COUNT passes.
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. The passes mode sends probes: run it
// only toward a lab (tools/bench/window-bench.sh does).
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/application_setup.h"
#include "app/main_form.h"
#include "report/control/report_tabs_frame.h"
#include "report/graph/latency_graph_view.h"
#include "report/tree/report_tree_delegate.h"
#include "services/crv_rep_model.h"

namespace {

long ResidentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
}

// A model of `hops` hops with `probes` replies each from a public-looking address per hop,
// and every fifth hop silent.
void FillModel(CRVRepModel &model, int hops, int probes) {
  model.Clear();
  for (int ttl = 1; ttl <= hops; ++ttl) {
    const QString ip = QStringLiteral("100.64.%1.%2").arg(ttl / 250).arg(ttl % 250 + 1);
    for (int p = 0; p < probes; ++p) {
      if (ttl % 5 == 0)
        model.AddProbeResult(ttl, QString(), false, 0.0, 0);
      else
        model.AddProbeResult(ttl, ip, true, 1.0 + ttl * 0.5 + p * 0.25, ttl % 7 == 0 ? 1 : 0);
    }
  }
}

int Tree(int rounds) {
  QTreeWidget tree;
  tree.setColumnCount(12);
  tree.resize(1000, 600);
  ReportTreeDelegate delegate(&tree);
  tree.setItemDelegate(&delegate);
  tree.show();
  QCoreApplication::processEvents();
  CRVRepModel model(nullptr, nullptr);
  for (const auto &[hops, probes] : {std::pair{30, 3}, std::pair{255, 3}}) {
    FillModel(model, hops, probes);
    std::vector<double> build, paint;
    for (int r = 0; r < rounds; ++r) {
      QElapsedTimer t;
      t.start();
      model.FillReportTree(&tree, &delegate, true);
      build.push_back(t.nsecsElapsed() / 1e6);
      t.restart();
      // Renders every visible cell, as a repaint of the window would.
      const QPixmap shot = tree.grab();
      paint.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(build.begin(), build.end());
    std::sort(paint.begin(), paint.end());
    std::printf(
        "%3d hops x %d probes: rebuild median %.3f ms (worst %.3f), repaint median %.3f ms "
        "(worst %.3f), %d rows\n",
        hops, probes, build[build.size() / 2], build.back(), paint[paint.size() / 2], paint.back(),
        tree.topLevelItemCount());
  }
  return 0;
}

struct Times {
  std::vector<double> ms;
  void add(const QElapsedTimer &t) { ms.push_back(t.nsecsElapsed() / 1e6); }
  double median() {
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
  }
  double worst() { return *std::max_element(ms.begin(), ms.end()); }
};

int Graph(int rounds) {
  QTreeWidget tree;
  tree.setColumnCount(12);
  ReportTreeDelegate delegate(&tree);
  tree.setItemDelegate(&delegate);
  LatencyGraphView view;
  view.setModel(tree.model());
  view.turnonLabels(true);
  CRVRepModel model(nullptr, nullptr);
  QImage image(1000, 600, QImage::Format_ARGB32_Premultiplied);
  static const char *const kStyles[] = {"stairs", "bars", "candles"};
  for (int hops : {30, 255}) {
    FillModel(model, hops, 3);
    model.FillReportTree(&tree, &delegate, false);
    for (int style = 0; style < 3; ++style) {
      view.SetGraphStyle(style);
      Times cold, first, paint;
      for (int r = 0; r < rounds; ++r) {
        // A view that has never seen these texts measures and lays them all out.
        LatencyGraphView fresh;
        fresh.setModel(tree.model());
        fresh.turnonLabels(true);
        fresh.SetGraphStyle(style);
        QElapsedTimer t;
        t.start();
        QPainter painter(&image);
        fresh.PaintGraph(&painter);
        painter.end();
        cold.add(t);
      }
      for (int r = 0; r < rounds; ++r) {
        // The first painting after a change of the rows measures them as well.
        view.rowsRemoved();
        for (Times *times : {&first, &paint}) {
          QElapsedTimer t;
          t.start();
          QPainter painter(&image);
          view.PaintGraph(&painter);
          painter.end();
          times->add(t);
        }
      }
      std::printf(
          "graph %3d hops, %-7s 1000x600: paint median %.3f ms (worst %.3f); after a rebuild "
          "(measuring) median %.3f ms; first paint of a new view median %.3f ms (worst %.3f)\n",
          hops, kStyles[style], paint.median(), paint.worst(), first.median(), cold.median(),
          cold.worst());
    }
  }

  // One pass of the report tab: the rebuild (every cell written reaches both graphs) and the
  // repaint of the tree and both graphs.
  ReportTabsFrame frame;
  frame.resize(1240, 800);
  frame.show();
  frame.form.ReportTabs->setCurrentIndex(2);  // the Charts tab lays its graph out
  QCoreApplication::processEvents();
  frame.form.ReportTabs->setCurrentIndex(0);
  QCoreApplication::processEvents();
  LatencyGraphView *chart = frame.form.LatGraphView;
  LatencyGraphView *small = frame.form.SmallLatencyGraphView;
  for (int hops : {30, 255}) {
    FillModel(model, hops, 3);
    Times rebuild, repaint;
    for (int r = 0; r < rounds; ++r) {
      QElapsedTimer t;
      t.start();
      model.FillReportTree(frame.form.TraceReportTree, frame.delegate, true);
      rebuild.add(t);
      t.restart();
      const QPixmap treeShot = frame.form.TraceReportTree->grab();
      const QPixmap chartShot = chart->grab();
      const QPixmap smallShot = small->grab();
      repaint.add(t);
    }
    std::printf(
        "pass %3d hops: rebuild with both graphs median %.3f ms (worst %.3f), repaint of tree "
        "%dx%d, graph %dx%d and small graph %dx%d median %.3f ms (worst %.3f)\n",
        hops, rebuild.median(), rebuild.worst(), frame.form.TraceReportTree->width(),
        frame.form.TraceReportTree->height(), chart->width(), chart->height(), small->width(),
        small->height(), repaint.median(), repaint.worst());
  }
  return 0;
}

int Passes(const QString &target, int count, QList<int> checkpoints) {
  MainForm window;
  window.resize(1100, 700);
  window.show();
  window.form.ICMPRadioButton->setChecked(true);
  window.form.LifetimeSpinBox->setValue(300);
  ReportTabsFrame *frame = window.form.ReportFrame;
  frame->form.TraceStyleComboBox->setCurrentIndex(2);
  frame->form.TargetAddrComboBox->setEditText(target);
  frame->RunStopClick();
  const int first = window.sessId;
  int reported = 0;
  std::printf("pass 0: %ld KiB resident\n", ResidentKiB());
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!frame->IsRunning()) {
      loop.quit();
      return;
    }
    const int ended = window.sessId - first;  // a new pass starts as the previous one ends
    if (!checkpoints.isEmpty() && ended >= checkpoints.front()) {
      std::printf("pass %d: %ld KiB resident, %d rows\n", ended, ResidentKiB(),
                  frame->form.TraceReportTree->topLevelItemCount());
      std::fflush(stdout);
      checkpoints.removeFirst();
      ++reported;
    }
    if (ended >= count) frame->RunStopClick();
  });
  poll.start(20);
  loop.exec();
  return reported > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char *argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The benchmark's settings stay out of the user's own.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QApplication app(argc, argv);
  SetUpApplication();
  const QStringList args = QCoreApplication::arguments().mid(1);
  if (args.value(0) == "tree") return Tree(std::max(1, args.value(1, "50").toInt()));
  if (args.value(0) == "graph") return Graph(std::max(1, args.value(1, "50").toInt()));
  if (args.value(0) == "passes" && args.size() >= 4) {
    QList<int> checkpoints;
    for (const QString &a : args.mid(3)) checkpoints << a.toInt();
    std::sort(checkpoints.begin(), checkpoints.end());
    return Passes(args[1], args[2].toInt(), checkpoints);
  }
  std::fprintf(stderr,
               "usage: corvane-window-bench tree [ROUNDS]\n"
               "       corvane-window-bench graph [ROUNDS]\n"
               "       corvane-window-bench passes TARGET COUNT CHECKPOINT...\n");
  return 2;
}
