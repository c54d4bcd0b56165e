// The latency graph: its geometry and scale as numbers, the measurements of the rows, the
// styles and their interplay with mirroring, the item-view answers (indexAt, visualRect, cursor
// moves, selection regions), the pixels of painted images (bar zones, the stairs line and its
// markers, candles, the mirrored half, the anomaly band, labels and axes), and bad input that
// must paint nothing or a clean picture rather than divide by zero or loop.
#include <QAbstractTableModel>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScrollBar>
#include <QTreeWidget>
#include <QtTest>
#include <cmath>

#include "app/application_setup.h"
#include "report/graph/latency_graph_geometry.h"
#include "report/graph/latency_graph_view.h"
#include "report/tree/report_tree_rows.h"
#include "tests/settings_sandbox.h"

namespace {

const QColor kBase(255, 255, 255);
const QColor kInk(0, 0, 0);
const QColor kShadow(64, 64, 64);
const QColor kGreen(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kAnomaly(0, 0, 255);  // an anomaly's background in the tree
const QColor kCandle(200, 0, 200);

QPalette TestPalette() {
  QPalette p;
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(g, QPalette::Base, kBase);
    p.setColor(g, QPalette::Window, kBase);
    p.setColor(g, QPalette::WindowText, kInk);
    p.setColor(g, QPalette::Text, kInk);
    p.setColor(g, QPalette::Shadow, kShadow);
  }
  return p;
}

bool Near(QRgb pixel, const QColor &color, int tolerance = 10) {
  return std::abs(qRed(pixel) - color.red()) <= tolerance &&
         std::abs(qGreen(pixel) - color.green()) <= tolerance &&
         std::abs(qBlue(pixel) - color.blue()) <= tolerance;
}

QString Describe(QRgb pixel) {
  return QStringLiteral("(%1, %2, %3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

#define PIXEL_IS(image, x, y, color)                         \
  QVERIFY2(Near((image).pixel((x), (y)), (color)),           \
           qPrintable(QStringLiteral("pixel (%1, %2) is %3") \
                          .arg(x)                            \
                          .arg(y)                            \
                          .arg(Describe((image).pixel((x), (y))))))

// Pixels of `area` that are not the base colour.
int InkIn(const QImage &image, const QRect &area) {
  int n = 0;
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += Near(image.pixel(x, y), kBase, 30) ? 0 : 1;
  return n;
}

// The bounding box of the pixels of `area` that are not the base colour.
QRect InkBox(const QImage &image, const QRect &area) {
  QRect box;
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (!Near(image.pixel(x, y), kBase, 30)) box = box.united(QRect(x, y, 1, 1));
  return box;
}

// The view with its protected item-view operations in reach.
class OpenGraphView : public LatencyGraphView {
 public:
  using LatencyGraphView::edit;
  using LatencyGraphView::moveCursor;
  static constexpr CursorAction kHome = MoveHome;
  using LatencyGraphView::visualRegionForSelection;
};

// A graph over a report tree of our own rows (the tree's contract: columns 0, 1, 6, 8, 9 and
// the roles of report_tree_rows.h), with both axes hidden and a margin of 20 unless told.
struct Graph {
  QTreeWidget tree;
  OpenGraphView view;

  // A negative margin keeps the view's own.
  explicit Graph(int margin = 20, bool axes = false) {
    tree.setColumnCount(kReportTreeColumnCount);
    view.setModel(tree.model());
    view.setPalette(TestPalette());
    view.setFrameShape(QFrame::NoFrame);
    if (margin >= 0) view.SetMargin(margin);
    view.SetHopAxisVisible(axes);
    view.SetLatencyAxisVisible(axes);
  }
  void hop(int ttl, const QString &ip, double min, double avg, double max,
           const QColor &background = QColor()) {
    auto *row = new QTreeWidgetItem(&tree);
    row->setText(HopColumn, QString::number(ttl));
    row->setData(HopColumn, RowKindRole, HopRowKind);
    row->setText(AddressColumn, ip);
    row->setText(MinLatencyColumn, QString::number(min, 'f', 2));
    row->setText(AvgLatencyColumn, QString::number(avg, 'f', 2));
    row->setText(MaxLatencyColumn, QString::number(max, 'f', 2));
    if (background.isValid())
      for (int c = 0; c < kReportTreeColumnCount; ++c)
        row->setData(c, Qt::BackgroundRole, background);
  }
  void hop(int ttl, double ms, const QColor &background = QColor()) {
    hop(ttl, QStringLiteral("198.18.%1.1").arg(ttl), ms, ms, ms, background);
  }
  void silent(int first, int last) {
    auto *row = new QTreeWidgetItem(&tree);
    row->setText(HopColumn, QString::number(first));
    row->setData(HopColumn, RowKindRole, SilentRunRowKind);
    row->setData(HopColumn, LastTtlRole, last);
    for (int c = 0; c < kReportTreeColumnCount; ++c)
      row->setData(c, Qt::BackgroundRole, QColor(255, 0, 0));
  }
  // The graph painted into a fresh image of its own.
  QImage paint(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    view.PaintGraph(&painter);
    return image;
  }
  QRect column(int row, int width, int height) {
    const GraphRowValues v = valuesOf(row);
    return view.Geometry(width, height)
        .columnRect(row, v, GraphStyle(view.GraphStyleValue()), view.ScaleTop());
  }
  GraphRowValues valuesOf(int row) const {
    const QTreeWidgetItem *item = tree.topLevelItem(row);
    GraphRowValues v;
    v.hasAddress = !item->text(AddressColumn).isEmpty();
    v.min = item->text(MinLatencyColumn).toDouble();
    v.avg = item->text(AvgLatencyColumn).toDouble();
    v.max = item->text(MaxLatencyColumn).toDouble();
    v.value = view.GraphStyleValue() == BarsStyle ? v.avg : v.max;
    return v;
  }
};

// A model that notes which rows were read, for the measuring of inserted rows.
class CountingModel : public QAbstractTableModel {
 public:
  struct Row {
    QString hop, ip;
    double ms = 0;
  };
  QList<Row> rows;
  mutable QSet<int> read;

  int rowCount(const QModelIndex &parent) const override {
    return parent.isValid() ? 0 : int(rows.size());
  }
  int columnCount(const QModelIndex &parent) const override {
    return parent.isValid() ? 0 : kReportTreeColumnCount;
  }
  QVariant data(const QModelIndex &index, int role) const override {
    read.insert(index.row());
    const Row &r = rows[index.row()];
    if (role == RowKindRole && index.column() == HopColumn) return int(HopRowKind);
    if (role != Qt::DisplayRole) return QVariant();
    switch (index.column()) {
      case HopColumn: return r.hop;
      case AddressColumn: return r.ip;
      case MinLatencyColumn:
      case AvgLatencyColumn:
      case MaxLatencyColumn: return QString::number(r.ms);
      default: return QVariant();
    }
  }
  void insert(int at, const QList<Row> &added) {
    beginInsertRows(QModelIndex(), at, at + int(added.size()) - 1);
    for (int i = 0; i < added.size(); ++i) rows.insert(at + i, added[i]);
    endInsertRows();
  }
};

}  // namespace

class TestLatencyGraph : public QObject {
  Q_OBJECT

 private slots:
  // -------------------------------------------------------------------------------------------
  // Numbers.

  void scale_data() {
    QTest::addColumn<int>("plotHeight");
    QTest::addColumn<int>("margin");
    QTest::addColumn<double>("maxValue");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("stepPixels");
    QTest::addColumn<double>("scaleTop");
    // 1 ms would be 16 pixels, under the margin; 2 ms are 33.
    QTest::newRow("3, 7, 12 ms") << 200 << 30 << 12.0 << 2.0 << 33 << 400.0 / 33;
    QTest::newRow("all silent") << 200 << 30 << 0.0 << 1.0 << 200 << 1.0;
    QTest::newRow("one row of 7 ms") << 200 << 30 << 7.0 << 2.0 << 57 << 400.0 / 57;
    QTest::newRow("below one ms") << 200 << 30 << 0.25 << 1.0 << 800 << 0.25;
    QTest::newRow("decades") << 500 << 30 << 1234.0 << 100.0 << 40 << 1250.0;
    QTest::newRow("exact fit") << 220 << 20 << 100.0 << 10.0 << 22 << 100.0;
    // Bad maxima scale as 0; the search ends however large the maximum.
    QTest::newRow("negative") << 200 << 30 << -5.0 << 1.0 << 200 << 1.0;
    QTest::newRow("infinite") << 200 << 30 << qInf() << 1.0 << 200 << 1.0;
    QTest::newRow("not a number") << 200 << 30 << qQNaN() << 1.0 << 200 << 1.0;
    QTest::newRow("beyond the search") << 200 << 30 << 1e300 << 5e40 << 1 << 200 * 5e40;
    // Ticks are at least a pixel apart, even without a margin.
    QTest::newRow("no margin") << 200 << 0 << 1000.0 << 5.0 << 1 << 1000.0;
    QTest::newRow("no plot") << 0 << 30 << 12.0 << 1.0 << 1 << 1.0;
    QTest::newRow("negative plot") << -40 << 30 << 12.0 << 1.0 << 1 << 1.0;
  }
  void scale() {
    QFETCH(int, plotHeight);
    QFETCH(int, margin);
    QFETCH(double, maxValue);
    QFETCH(double, step);
    QFETCH(int, stepPixels);
    QFETCH(double, scaleTop);
    const GraphScale s = ComputeGraphScale(plotHeight, margin, maxValue);
    QCOMPARE(s.step, step);
    QCOMPARE(s.stepPixels, stepPixels);
    QVERIFY2(qFuzzyCompare(s.scaleTop, scaleTop), qPrintable(QString::number(s.scaleTop)));
    QVERIFY(std::isfinite(s.scaleTop) && s.scaleTop > 0);
    if (plotHeight > 0 && std::isfinite(maxValue) && maxValue > 0 && maxValue < 1e40)
      QVERIFY(s.scaleTop >= maxValue);
  }

  void geometry_data() {
    QTest::addColumn<QList<int>>("frame");  // W, H, m, L, B, rows, mirrored
    QTest::addColumn<int>("columnWidth");
    QTest::addColumn<int>("scaleHeight");
    QTest::addColumn<bool>("drawable");
    QTest::addColumn<QList<int>>("hits");  // x, y, row (-1: none), ...
    QTest::newRow("three rows with axes")
        << QList<int>{400, 300, 30, 50, 80, 3, 0} << 106 << 160 << true
        << QList<int>{50, 30,  0,   155, 100, 0,  156, 100, 1,   367, 220, 2,   49, 100,
                      -1, 370, 100, -1,  200, 29, -1,  200, 221, -1,  371, 100, -1};
    QTest::newRow("mirrored") << QList<int>{400, 300, 30, 50, 80, 3, 1} << 106 << 80 << true
                              << QList<int>{60, 200, 0};
    QTest::newRow("one row") << QList<int>{300, 200, 10, 0, 0, 1, 0} << 290 << 180 << true
                             << QList<int>{0, 10, 0, 289, 190, 0, 290, 100, -1, 291, 100, -1};
    QTest::newRow("255 rows at 1000 x 600")
        << QList<int>{1000, 600, 30, 60, 120, 255, 0} << 3 << 420 << true
        << QList<int>{60, 100,          0,   62,  100,          0,   63, 100,
                      1,  60 + 254 * 3, 100, 254, 60 + 255 * 3, 100, -1};
    // Less than a pixel per row: nothing is drawn and no point is a row.
    QTest::newRow("narrower than a pixel per row")
        << QList<int>{300, 300, 30, 60, 0, 255, 0} << 0 << 240 << false
        << QList<int>{60, 100, -1, 100, 100, -1};
    QTest::newRow("height at the margins")
        << QList<int>{300, 60, 30, 0, 0, 3, 0} << 90 << 0 << false << QList<int>{10, 30, -1};
    QTest::newRow("height below the margins")
        << QList<int>{300, 50, 30, 0, 40, 3, 1} << 90 << -25 << false << QList<int>{10, 30, -1};
    QTest::newRow("no rows") << QList<int>{300, 300, 30, 0, 0, 0, 0} << 0 << 240 << false
                             << QList<int>{100, 100, -1};
    QTest::newRow("wider axis than the drawing") << QList<int>{100, 300, 30, 150, 0, 2, 0} << -40
                                                 << 240 << false << QList<int>{120, 100, -1};
  }
  void geometry() {
    QFETCH(QList<int>, frame);
    QFETCH(int, columnWidth);
    QFETCH(int, scaleHeight);
    QFETCH(bool, drawable);
    QFETCH(QList<int>, hits);
    const GraphGeometry g(frame[0], frame[1], frame[2], frame[3], frame[4], frame[5], frame[6]);
    QCOMPARE(g.columnWidth(), columnWidth);
    QCOMPARE(g.scaleHeight(), scaleHeight);
    QCOMPARE(g.zeroLine(), frame[2] + scaleHeight);
    QCOMPARE(g.drawable(), drawable);
    for (int i = 0; i + 2 < hits.size(); i += 3)
      QVERIFY2(g.rowAt(hits[i], hits[i + 1]) == hits[i + 2],
               qPrintable(QStringLiteral("(%1, %2) gives row %3, not %4")
                              .arg(hits[i])
                              .arg(hits[i + 1])
                              .arg(g.rowAt(hits[i], hits[i + 1]))
                              .arg(hits[i + 2])));
  }

  // Value to pixel and the columns of each kind of row, on a scale of 20 ms over 200 pixels.
  void columns_data() {
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("hasAddress");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("min");
    QTest::addColumn<QRect>("rect");
    // W 430, H 260, m 30, L 0, B 0, 4 rows: w 100, P 200 (100 mirrored), zero line 230 (130).
    QTest::newRow("bars") << false << 1 << true << 5.0 << 2.0
                          << QRect(QPoint(100, 180), QPoint(199, 230));
    QTest::newRow("stairs: down to the minimum")
        << false << 0 << true << 5.0 << 2.0 << QRect(QPoint(100, 180), QPoint(199, 210));
    QTest::newRow("candles") << false << 2 << true << 20.0 << 0.0
                             << QRect(QPoint(100, 30), QPoint(199, 230));
    QTest::newRow("silent: its part of the band")
        << false << 0 << false << 0.0 << 0.0 << QRect(QPoint(100, 230), QPoint(199, 260));
    QTest::newRow("mirrored bars: down to the mirror image")
        << true << 1 << true << 5.0 << 2.0 << QRect(QPoint(100, 105), QPoint(199, 185));
    QTest::newRow("mirrored silent: a pixel more")
        << true << 1 << false << 0.0 << 0.0 << QRect(QPoint(100, 130), QPoint(199, 161));
  }
  void columns() {
    QFETCH(bool, mirrored);
    QFETCH(int, style);
    QFETCH(bool, hasAddress);
    QFETCH(double, value);
    QFETCH(double, min);
    QFETCH(QRect, rect);
    const GraphGeometry g(430, 260, 30, 0, 0, 4, mirrored);
    GraphRowValues v;
    v.hasAddress = hasAddress;
    v.value = value;
    v.min = min;
    QCOMPARE(g.columnRect(1, v, GraphStyle(style), 20.0), rect);
    QCOMPARE(g.valueY(0, 20.0), g.zeroLine());
    QCOMPARE(g.valueY(20.0, 20.0), 30);
    // A broken scale top is read as 1 ms, never divided by.
    QCOMPARE(g.valueY(1.0, 0.0), 30);
    QCOMPARE(g.valueY(1.0, qQNaN()), 30);
    // A zone limit reaches down to the zero line, or to its own mirror image.
    QCOMPARE(g.zoneBottom(50), mirrored ? 50 + 2 * 80 + 31 : g.zeroLine());
  }

  void averageOffset_data() {
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("avg");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("offset");
    QTest::newRow("middle") << 100 << 10.0 << 20.0 << 30.0 << 50;
    QTest::newRow("at the top") << 100 << 10.0 << 30.0 << 30.0 << 0;
    QTest::newRow("one value") << 100 << 7.0 << 7.0 << 7.0 << 0;
    QTest::newRow("average outside: kept in the column") << 100 << 10.0 << 0.0 << 30.0 << 100;
    QTest::newRow("not a number") << 100 << 10.0 << qQNaN() << 30.0 << 0;
  }
  void averageOffset() {
    QFETCH(int, height);
    QFETCH(double, min);
    QFETCH(double, avg);
    QFETCH(double, max);
    QFETCH(int, offset);
    QCOMPARE(AverageOffset(height, min, avg, max), offset);
  }

  // -------------------------------------------------------------------------------------------
  // Measurements and options.

  void measuring() {
    Graph graph(30, true);
    graph.hop(1, QStringLiteral("198.18.0.2"), 2, 3, 4);
    graph.hop(2, QStringLiteral("198.18.1.2"), 5, 7, 9);
    graph.silent(3, 5);
    graph.hop(6, QStringLiteral("198.18.100.200"), 10, 12, 1500);
    LatencyGraphView &view = graph.view;
    const QFontMetrics fm = view.fontMetrics();
    view.SetGraphStyle(BarsStyle);
    QCOMPARE(view.MeasuredRowCount(), 4);
    QCOMPARE(view.MinValue(), 3.0);
    QCOMPARE(view.MaxValue(), 12.0);
    const int anomaly = fm.horizontalAdvance(QStringLiteral(" Anomaly "));
    QCOMPARE(view.LeftArea(), std::max(fm.horizontalAdvance(QStringLiteral(" 12 ")) + 30, anomaly));
    const int widest = std::max(fm.horizontalAdvance(QStringLiteral(" 6 - 198.18.100.200 ")) + 30,
                                fm.horizontalAdvance(QStringLiteral(" 3 -  5 - No reply")));
    QCOMPARE(view.BottomArea(), widest);
    // The other styles draw the maximum.
    view.SetGraphStyle(StairsStyle);
    QCOMPARE(view.MaxValue(), 1500.0);
    QCOMPARE(view.LeftArea(),
             std::max(fm.horizontalAdvance(QStringLiteral(" 1500 ")) + 30, anomaly));
    // Every cell written re-measures: a new widest address widens the hop axis.
    graph.tree.topLevelItem(0)->setText(AddressColumn, QStringLiteral("198.18.200.200.wide.lab"));
    QCOMPARE(view.BottomArea(),
             fm.horizontalAdvance(QStringLiteral(" 1 - 198.18.200.200.wide.lab ")) + 30);
    // A cleared tree measures as empty.
    graph.tree.clear();
    view.rowsRemoved();
    QCOMPARE(view.MeasuredRowCount(), 0);
    QCOMPARE(view.LeftArea(), 0);
    QCOMPARE(view.BottomArea(), 0);
    QVERIFY(view.MinValue() > view.MaxValue());
  }

  // Rows inserted into a measured view are measured one by one, the others are not read again.
  void insertedRowsMeasured() {
    CountingModel model;
    model.rows = {{"1", "198.18.0.2", 3}, {"2", "198.18.1.2", 7}, {"3", "198.18.2.2", 12}};
    LatencyGraphView view;
    view.setModel(&model);
    view.SetGraphStyle(StairsStyle);
    QCOMPARE(view.MeasuredRowCount(), 3);
    model.read.clear();
    model.insert(3, {{"4", "198.18.3.2", 40}, {"5", "198.18.4.2.far.away.lab", 5}, {"6", "", 0}});
    QCOMPARE(model.read, (QSet<int>{3, 4, 5}));
    QCOMPARE(view.MeasuredRowCount(), 6);
    QCOMPARE(view.MaxValue(), 40.0);
    const QFontMetrics fm = view.fontMetrics();
    QCOMPARE(view.BottomArea(),
             fm.horizontalAdvance(QStringLiteral(" 5 - 198.18.4.2.far.away.lab ")) + view.Margin());
    QCOMPARE(model.read, (QSet<int>{3, 4, 5}));
  }

  // Style and mirroring: bars keep their mirror choice while another style is shown, and a
  // choice made in another style waits for bars.
  void styleAndMirror_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<bool>("saved");
    QTest::newRow("fresh: bars") << QStringList{} << 1 << false << false;
    QTest::newRow("mirrored bars") << QStringList{"mirror"} << 1 << true << false;
    QTest::newRow("mirrored bars, then stairs")
        << QStringList{"mirror", "stairs"} << 0 << false << true;
    QTest::newRow("and back to bars")
        << QStringList{"mirror", "stairs", "bars"} << 1 << true << true;
    QTest::newRow("mirror chosen in candles")
        << QStringList{"candles", "mirror"} << 2 << false << true;
    QTest::newRow("then bars") << QStringList{"candles", "mirror", "bars"} << 1 << true << true;
    QTest::newRow("unmirrored in stairs, then bars")
        << QStringList{"mirror", "stairs", "plain", "bars"} << 1 << false << false;
    QTest::newRow("a released button does nothing")
        << QStringList{"stairs", "bars off", "candles off"} << 0 << false << false;
    QTest::newRow("an unknown style is ignored")
        << QStringList{"mirror", "style 7"} << 1 << true << false;
  }
  void styleAndMirror() {
    QFETCH(QStringList, steps);
    QFETCH(int, style);
    QFETCH(bool, mirrored);
    QFETCH(bool, saved);
    LatencyGraphView view;
    for (const QString &step : steps) {
      if (step == "mirror") view.turnonMirrored(true);
      if (step == "plain") view.turnonMirrored(false);
      if (step == "stairs") view.turnonStairsStyle(true);
      if (step == "bars") view.turnonBarStyle(true);
      if (step == "candles") view.turnonCandlesStyle(true);
      if (step == "bars off") view.turnonBarStyle(false);
      if (step == "candles off") view.turnonCandlesStyle(false);
      if (step == "style 7") view.SetGraphStyle(7);
    }
    QCOMPARE(view.GraphStyleValue(), style);
    QCOMPARE(view.Mirrored(), mirrored);
    QCOMPARE(view.SavedMirrored(), saved);
  }

  // Mirroring chosen in candles changes nothing visible until bars come.
  void mirrorWaitsForBars() {
    Graph graph;
    graph.hop(1, 30);
    graph.hop(2, 60);
    graph.view.SetGraphStyle(CandlesStyle);
    const QImage before = graph.paint(320, 260);
    graph.view.turnonMirrored(true);
    QCOMPARE(graph.paint(320, 260), before);
    graph.view.SetGraphStyle(BarsStyle);
    QVERIFY(graph.view.Mirrored());
    QVERIFY(graph.paint(320, 260) != before);
  }

  // The view's own slots, in order; it has no signals.
  void slotsInOrder() {
    const QMetaObject *meta = &LatencyGraphView::staticMetaObject;
    QStringList ownSlots, ownSignals;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
      const QMetaMethod method = meta->method(i);
      if (method.methodType() == QMetaMethod::Slot)
        ownSlots << QString::fromLatin1(method.methodSignature());
      if (method.methodType() == QMetaMethod::Signal)
        ownSignals << QString::fromLatin1(method.methodSignature());
    }
    QCOMPARE(
        ownSlots,
        (QStringList{"dataChanged(QModelIndex,QModelIndex,QList<int>)",
                     "dataChanged(QModelIndex,QModelIndex)", "rowsInserted(QModelIndex,int,int)",
                     "turnonBarStyle(bool)", "turnonStairsStyle(bool)", "turnonCandlesStyle(bool)",
                     "turnonLabels(bool)", "turnonMirrored(bool)", "rowsRemoved()"}));
    QVERIFY(ownSignals.isEmpty());
  }

  void defaults() {
    LatencyGraphView view;
    QCOMPARE(view.GraphStyleValue(), int(BarsStyle));
    QCOMPARE(view.BarColor(), QColor(0, 128, 0));
    QVERIFY(!view.LabelsShown());
    QVERIFY(view.HopAxisVisible() && view.LatencyAxisVisible());
    QCOMPARE(view.Margin(), view.fontMetrics().horizontalAdvance(QStringLiteral("------")));
    view.SetMargin(-5);
    QCOMPARE(view.Margin(), 0);
    QCOMPARE(view.horizontalScrollBar()->maximum(), 0);
    QCOMPARE(view.verticalScrollBar()->maximum(), 0);
  }

  // -------------------------------------------------------------------------------------------
  // Item view.

  void itemView() {
    Graph graph;
    graph.hop(1, 30);
    graph.hop(2, 60);
    graph.hop(3, 100);
    OpenGraphView &view = graph.view;
    view.resize(320, 260);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.viewport()->size(), QSize(320, 260));
    // Columns of 100 pixels from x 0; rows are found between the margins.
    QCOMPARE(view.indexAt(QPoint(50, 100)).row(), 0);
    QCOMPARE(view.indexAt(QPoint(150, 100)), graph.tree.model()->index(1, 0));
    QCOMPARE(view.indexAt(QPoint(299, 239)).row(), 2);
    QVERIFY(!view.indexAt(QPoint(150, 10)).isValid());   // above the plot
    QVERIFY(!view.indexAt(QPoint(305, 100)).isValid());  // in the right margin
    QVERIFY(!view.indexAt(QPoint(-1, 100)).isValid());
    const QModelIndex second = graph.tree.model()->index(1, 0);
    view.repaint();
    QCOMPARE(view.visualRect(second), graph.column(1, 320, 260));
    QCOMPARE(view.visualRect(second).left(), 100);
    QCOMPARE(view.visualRect(second).width(), 100);
    QVERIFY(!view.edit(second, QAbstractItemView::AllEditTriggers, nullptr));

    // The cursor walks the rows and stops at both ends.
    view.setCurrentIndex(second);
    QTest::keyClick(&view, Qt::Key_Up);
    QCOMPARE(view.currentIndex().row(), 0);
    QTest::keyClick(&view, Qt::Key_Left);
    QCOMPARE(view.currentIndex().row(), 0);
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Right);
    QCOMPARE(view.currentIndex().row(), 2);
    QTest::keyClick(&view, Qt::Key_Down);
    QCOMPARE(view.currentIndex().row(), 2);
    QCOMPARE(view.moveCursor(OpenGraphView::kHome, Qt::NoModifier).row(), 2);

    // Clicks select nothing (the cursor keys select the current row, as in any item view); a
    // selection made elsewhere covers its lowest to highest column.
    view.selectionModel()->clearSelection();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 200));
    QVERIFY(view.selectionModel()->selectedIndexes().isEmpty());
    QItemSelection selection;
    selection.select(graph.tree.model()->index(2, 0), graph.tree.model()->index(2, 0));
    selection.select(graph.tree.model()->index(0, 0), graph.tree.model()->index(0, 0));
    QCOMPARE(view.visualRegionForSelection(selection).boundingRect(),
             graph.column(0, 320, 260).united(graph.column(2, 320, 260)));
    QVERIFY(view.visualRegionForSelection(QItemSelection()).isEmpty());

    // The widget paints what PaintGraph paints.
    QCOMPARE(view.grab().toImage().convertToFormat(QImage::Format_ARGB32), graph.paint(320, 260));

    // Too narrow for a pixel per row: no row anywhere.
    for (int ttl = 4; ttl <= 255; ++ttl) graph.hop(ttl, 5);
    view.resize(200, 260);
    QTest::qWait(20);
    QVERIFY(!view.indexAt(QPoint(10, 100)).isValid());
    QCOMPARE(view.visualRect(second), QRect());
  }

  // -------------------------------------------------------------------------------------------
  // Pixels.

  // Bars of 30, 60 and 100 ms: green to 50 ms, yellow to 80 ms, red above; the anomaly band
  // under the zero line. Scale: 10 ms steps of 22 pixels, top 100 ms, so y(v) = 20 + 2.2 (100 - v).
  void barZones() {
    Graph graph;
    graph.hop(1, 30);
    graph.hop(2, 60);
    graph.hop(3, 100);
    graph.view.SetGraphStyle(BarsStyle);
    const QImage image = graph.paint(320, 260);
    QCOMPARE(graph.view.ScaleTop(), 100.0);
    PIXEL_IS(image, 50, 200, kGreen);  // 30 ms: green only, from y 174
    PIXEL_IS(image, 50, 178, kGreen);
    PIXEL_IS(image, 50, 165, kBase);
    PIXEL_IS(image, 150, 200, kGreen);  // 60 ms: yellow over green, from y 108
    PIXEL_IS(image, 150, 120, kYellow);
    PIXEL_IS(image, 150, 100, kBase);
    PIXEL_IS(image, 250, 200, kGreen);  // 100 ms: red over yellow over green, from y 20
    PIXEL_IS(image, 250, 100, kYellow);
    PIXEL_IS(image, 250, 40, kRed);
    // The band: a dotted shadow pattern under every column.
    const QRect band(0, 241, 300, 18);
    const int dots = InkIn(image, band);
    QVERIFY2(dots > band.width() * band.height() / 4 && dots < band.width() * band.height(),
             qPrintable(QString::number(dots)));
  }

  // Mirrored bars: P 110, 20 ms steps of 22 pixels, top 100 ms; the band from y 130 to 150 and
  // each bar's mirror image below it. A row with an anomaly colour is one column of it.
  void mirroredBars() {
    Graph graph;
    graph.hop(1, 30);
    graph.hop(2, 60, kAnomaly);
    graph.hop(3, 100);
    graph.view.SetGraphStyle(BarsStyle);
    graph.view.turnonMirrored(true);
    graph.view.turnonLabels(true);
    const QImage image = graph.paint(320, 260);
    QCOMPARE(graph.view.ScaleTop(), 100.0);
    // 30 ms: from y 97 to its mirror at 183, green through the band.
    PIXEL_IS(image, 50, 90, kBase);
    PIXEL_IS(image, 50, 105, kGreen);
    PIXEL_IS(image, 50, 140, kGreen);
    PIXEL_IS(image, 50, 170, kGreen);
    PIXEL_IS(image, 50, 190, kBase);
    // 100 ms: red, yellow and green, and the same again mirrored.
    PIXEL_IS(image, 250, 30, kRed);
    PIXEL_IS(image, 250, 60, kYellow);
    PIXEL_IS(image, 250, 100, kGreen);
    PIXEL_IS(image, 250, 180, kGreen);
    PIXEL_IS(image, 250, 225, kYellow);
    PIXEL_IS(image, 250, 250, kRed);
    // The anomaly row: one column in its colour from y 64 to its mirror, no zones, no label.
    PIXEL_IS(image, 150, 70, kAnomaly);
    PIXEL_IS(image, 150, 140, kAnomaly);
    PIXEL_IS(image, 150, 205, kAnomaly);
    graph.view.turnonLabels(false);
    const QImage unlabelled = graph.paint(320, 260);
    QCOMPARE(InkIn(unlabelled, QRect(102, 0, 96, 60)), InkIn(image, QRect(102, 0, 96, 60)));
    QVERIFY(InkIn(image, QRect(2, 60, 96, 36)) > InkIn(unlabelled, QRect(2, 60, 96, 36)));
  }

  // Stairs: a navy line through the averages, broken by a silent run; red min-to-max markers
  // with a green dot on the average; the silent run is a black segment of the band.
  void stairs() {
    Graph graph;
    graph.hop(1, QStringLiteral("198.18.1.1"), 10, 20, 40);
    graph.silent(2, 3);
    graph.hop(4, QStringLiteral("198.18.4.1"), 10, 20, 40);
    graph.hop(5, QStringLiteral("198.18.5.1"), 10, 20, 40);
    graph.view.SetGraphStyle(StairsStyle);
    const QImage image = graph.paint(420, 260);
    const QRect r0 = graph.column(0, 420, 260);
    QCOMPARE(r0.left(), 0);
    QCOMPARE(r0.width(), 100);
    const int averageY = r0.top() + AverageOffset(r0.height(), 10, 20, 40);
    // Joined from hop 4 to hop 5.
    PIXEL_IS(image, 280, averageY, kNavy);
    PIXEL_IS(image, 320, averageY - 1, kNavy);
    // Not across the silent run.
    for (int x : {120, 150, 180}) QVERIFY(!Near(image.pixel(x, averageY), kNavy, 60));
    for (int x : {50, 250, 350}) {
      PIXEL_IS(image, x, averageY - 1, kGreen);                    // the dot
      PIXEL_IS(image, x + 1, (averageY + r0.bottom()) / 2, kRed);  // the min-to-max line
      PIXEL_IS(image, x + 1, (averageY + r0.top()) / 2 - 2, kRed);
    }
    // Ticks at the maximum and the minimum.
    PIXEL_IS(image, 46, r0.top(), kRed);
    PIXEL_IS(image, 56, r0.bottom(), kRed);
    // The silent run's black segment.
    const int zero = graph.view.Geometry(420, 260).zeroLine();
    PIXEL_IS(image, 150, zero + 8, kInk);
  }

  // Candles: min to max in the bar colour, with the part above the average outlined.
  void candles() {
    Graph graph;
    graph.hop(1, QStringLiteral("198.18.1.1"), 20, 30, 60);
    graph.hop(2, 10);
    graph.view.SetGraphStyle(CandlesStyle);
    graph.view.SetBarColor(kCandle);
    const QImage image = graph.paint(220, 260);
    const QRect r = graph.column(0, 220, 260);
    const int averageY = r.top() + AverageOffset(r.height(), 20, 30, 60);
    QVERIFY(averageY - r.top() > 10 && r.bottom() - averageY > 10);
    PIXEL_IS(image, 50, r.top() + 5, kCandle);
    PIXEL_IS(image, 50, (averageY + r.bottom()) / 2, kCandle);
    PIXEL_IS(image, 50, r.top() - 5, kBase);
    PIXEL_IS(image, 50, r.bottom() + 5, kBase);
    // The average's line: dark across the body.
    QVERIFY(qGray(image.pixel(50, averageY - 1)) < qGray(kCandle.rgb()) - 20 ||
            qGray(image.pixel(50, averageY)) < qGray(kCandle.rgb()) - 20);
  }

  // A flagged row that has a value keeps its bar and marks its part of the band in its colour.
  void anomalyBand() {
    Graph graph;
    graph.hop(1, 30);
    graph.hop(2, 40, kAnomaly);
    graph.silent(3, 3);
    graph.view.SetGraphStyle(BarsStyle);
    const QImage image = graph.paint(320, 260);
    const int zero = graph.view.Geometry(320, 260).zeroLine();
    PIXEL_IS(image, 150, zero - 10, kGreen);   // the bar
    PIXEL_IS(image, 150, zero + 8, kAnomaly);  // its band segment
    PIXEL_IS(image, 250, zero + 8, kInk);      // the silent run's
    QVERIFY(!Near(image.pixel(50, zero + 8), kAnomaly) && !Near(image.pixel(50, zero + 8), kInk));
  }

  // Axes: tick labels left of the plot, the captions, and hop labels that read upwards.
  void axesAndHopLabels() {
    Graph graph(30, true);
    graph.hop(1, QStringLiteral("198.18.1.1"), 3, 3, 3);
    graph.hop(2, QStringLiteral("198.18.2.1"), 7, 7, 7);
    graph.hop(3, QStringLiteral("198.18.3.1"), 12, 12, 12);
    graph.silent(4, 6);
    const QImage image = graph.paint(600, 400);
    const GraphGeometry g = graph.view.Geometry(600, 400);
    QVERIFY(g.leftArea() > 30 && g.bottomArea() > 30);
    const QRect plot = g.plotRect();
    // Tick labels and "Anomaly" in the left area, right of the caption's strip.
    QVERIFY(InkIn(image, QRect(30, plot.top(), g.leftArea() - 30, plot.height())) > 50);
    // The caption reads upwards: its ink is taller than wide.
    const QRect caption = InkBox(image, QRect(0, plot.top(), 30, plot.height()));
    QVERIFY2(caption.height() > 3 * caption.width(),
             qPrintable(QStringLiteral("%1x%2").arg(caption.width()).arg(caption.height())));
    // Each hop label stands upright under its column and ends above the "Hops" strip.
    for (int i = 0; i < 4; ++i) {
      const QRect box = InkBox(image, QRect(g.columnLeft(i) + 1, plot.bottom() + 2,
                                            g.columnWidth() - 2, 400 - 30 - plot.bottom() - 2));
      QVERIFY2(box.height() > 2 * box.width(), qPrintable(QString::number(i)));
    }
    QVERIFY(InkIn(image, QRect(plot.left(), 400 - 30, plot.width(), 30)) > 10);  // "Hops"
    // Hidden axes leave no room for either.
    graph.view.SetHopAxisVisible(false);
    graph.view.SetLatencyAxisVisible(false);
    const GraphGeometry bare = graph.view.Geometry(600, 400);
    QCOMPARE(bare.leftArea(), 0);
    QCOMPARE(bare.bottomArea(), 0);
    QCOMPARE(bare.plotRect(), QRect(0, 30, 570, 370));
  }

  // The example scale through the view: 3, 7 and 12 ms over a plot of 200 pixels with a margin
  // of 30 have steps of 2 ms and a top of 12.12 ms.
  void exampleScale() {
    Graph graph(30);
    graph.hop(1, 3);
    graph.hop(2, 7);
    graph.hop(3, 12);
    graph.view.SetGraphStyle(StairsStyle);
    graph.paint(400, 260);
    QVERIFY(qFuzzyCompare(graph.view.ScaleTop(), 400.0 / 33));
  }

  // The painter keeps its own state; the view's outlines never take the caller's brush.
  void painterStateKept() {
    Graph graph;
    graph.hop(1, 30);
    const QImage plain = graph.paint(320, 260);
    QImage image(320, 260, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setBrush(Qt::red);
    painter.setPen(QPen(Qt::blue, 7));
    graph.view.PaintGraph(&painter);
    QCOMPARE(painter.brush().color(), QColor(Qt::red));
    QCOMPARE(painter.pen().width(), 7);
    painter.end();
    QCOMPARE(image, plain);
  }

  // -------------------------------------------------------------------------------------------
  // Bad input: a clean picture, never a crash, a NaN or an endless loop.

  void degenerate_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("margin");
    QTest::addColumn<bool>("axes");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("values");  // the rows' latency texts, repeated; "" silent
    QTest::addColumn<bool>("onlyBase");
    QTest::newRow("no rows") << 300 << 200 << 20 << true << 0 << QStringList{"1"} << true;
    QTest::newRow("255 rows in 100 pixels")
        << 100 << 200 << 20 << true << 255 << QStringList{"5"} << true;
    QTest::newRow("255 rows in 200 pixels, no axes")
        << 200 << 200 << 20 << false << 255 << QStringList{"5"} << true;
    QTest::newRow("height at the margins")
        << 300 << 40 << 20 << false << 3 << QStringList{"5"} << true;
    QTest::newRow("height below the margins")
        << 300 << 10 << 20 << true << 3 << QStringList{"5"} << true;
    QTest::newRow("zero size") << 0 << 0 << 20 << true << 3 << QStringList{"5"} << true;
    QTest::newRow("all silent") << 300 << 200 << 20 << true << 3 << QStringList{""} << false;
    QTest::newRow("zero latencies") << 300 << 200 << 20 << true << 3 << QStringList{"0"} << false;
    QTest::newRow("not numbers") << 300 << 200 << 20 << true << 4
                                 << QStringList{"-5", "inf", "nan", "1e400"} << false;
    QTest::newRow("huge without a margin")
        << 300 << 200 << 0 << false << 3 << QStringList{"1e300", "1"} << false;
    QTest::newRow("scale without room")
        << 300 << 60 << 20 << false << 3 << QStringList{"5", "500"} << false;
    QTest::newRow("255 rows at 1000 x 600")
        << 1000 << 600 << 30 << true << 255 << QStringList{"5", "120", "", "60"} << false;
  }
  void degenerate() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, margin);
    QFETCH(bool, axes);
    QFETCH(int, rows);
    QFETCH(QStringList, values);
    QFETCH(bool, onlyBase);
    for (int style : {StairsStyle, BarsStyle, CandlesStyle}) {
      for (bool mirrored : {false, true}) {
        Graph graph(margin, axes);
        graph.view.SetGraphStyle(style);
        graph.view.turnonMirrored(mirrored);
        graph.view.turnonLabels(true);
        for (int r = 0; r < rows; ++r) {
          const QString v = values[r % values.size()];
          if (v.isEmpty()) {
            graph.silent(r + 1, r + 1);
            continue;
          }
          auto *row = new QTreeWidgetItem(&graph.tree);
          row->setText(HopColumn, QString::number(r + 1));
          row->setText(AddressColumn, QStringLiteral("198.18.0.%1").arg(r + 1));
          for (int c : {MinLatencyColumn, AvgLatencyColumn, MaxLatencyColumn}) row->setText(c, v);
        }
        QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        {
          QPainter painter(&image);
          painter.setViewport(0, 0, width, height);
          painter.setWindow(0, 0, width, height);
          graph.view.PaintGraph(&painter);
        }
        QVERIFY(std::isfinite(graph.view.MaxValue()));
        QVERIFY(graph.view.MaxValue() >= 0);
        QVERIFY(std::isfinite(graph.view.ScaleTop()));
        if (width > 0 && height > 0) {
          const int ink = InkIn(image, image.rect());
          if (onlyBase)
            QCOMPARE(ink, 0);
          else
            QVERIFY(ink > 0);
        }
        if (onlyBase && rows > 0 && width > 0) {
          const GraphGeometry g = graph.view.Geometry(width, height);
          for (int x = 0; x < width; x += 7)
            for (int y = 0; y < height; y += 7) QCOMPARE(g.rowAt(x, y), -1);
        }
      }
    }
  }

  // All silent: one tick, a top of 1 ms, every column a black segment of the band.
  void allSilent() {
    Graph graph;
    graph.silent(1, 1);
    graph.silent(2, 4);
    graph.view.SetGraphStyle(BarsStyle);
    const QImage image = graph.paint(220, 200);
    QCOMPARE(graph.view.MaxValue(), 0.0);
    QCOMPARE(graph.view.ScaleTop(), 1.0);
    const int zero = graph.view.Geometry(220, 200).zeroLine();
    PIXEL_IS(image, 50, zero + 8, kInk);
    PIXEL_IS(image, 150, zero + 8, kInk);
    PIXEL_IS(image, 50, zero - 20, kBase);
  }

  // Pictures of the three styles, for a look at them.
  void pictures() {
    Graph graph(-1, true);
    const double ms[][3] = {{0.4, 0.6, 1.1}, {3, 5, 9},    {8, 12, 20},   {0, 0, 0},    {0, 0, 0},
                            {35, 48, 70},    {40, 55, 90}, {60, 85, 130}, {62, 90, 140}};
    for (int i = 0; i < 9; ++i) {
      if (i == 3) {
        graph.silent(4, 5);
        continue;
      }
      if (i == 4) continue;
      graph.hop(i + 1, QStringLiteral("198.18.%1.1").arg(i + 1), ms[i][0], ms[i][1], ms[i][2],
                i == 6 ? QColor(0, 255, 0) : QColor());
    }
    graph.view.turnonLabels(true);
    QVERIFY(QDir().mkpath(QStringLiteral(CORVANE_ARTIFACT_DIR)));
    const struct {
      int style;
      bool mirrored;
      const char *name;
    } pictures[] = {{StairsStyle, false, "stairs"},
                    {BarsStyle, false, "bars"},
                    {BarsStyle, true, "bars_mirrored"},
                    {CandlesStyle, false, "candles"}};
    for (const auto &p : pictures) {
      graph.view.SetGraphStyle(p.style);
      graph.view.turnonMirrored(p.mirrored);
      const QImage image = graph.paint(900, 500);
      const QString path = QStringLiteral(CORVANE_ARTIFACT_DIR "/latency_graph_%1.png").arg(p.name);
      QVERIFY2(image.save(path), qPrintable(path));
      QVERIFY(InkIn(image, image.rect()) > 1000);
    }
  }
};

int main(int argc, char *argv[]) {
  SettingsSandbox settings;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetUpApplication();
  TestLatencyGraph test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_latency_graph.moc"
