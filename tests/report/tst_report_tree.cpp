// The report tree: rows rebuilt from report models (silent runs merged, the stop at the target,
// the first TTL, child rows, columns, roles and colours), the row ordering, the text colour
// rule, the expanded state kept across rebuilds, the one scroll connection whatever the number
// of rebuilds, and the delegate's pixels in a grabbed image: latency bars, silent-run bands and
// anomaly bands.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <cmath>

#include "app/application_setup.h"
#include "common/log_writer.h"
#include "common/settings_store.h"
#include "probe_spec.h"
#include "report/tree/report_tree_delegate.h"
#include "report/tree/report_tree_rows.h"
#include "services/crv_rep_model.h"
#include "services/report_generation.h"
#include "tests/settings_sandbox.h"

namespace {

// Linear search by TTL; nullptr when no hop has it. The callers dereference the result directly,
// so they only ask for TTLs their probes created.
HopRecord *HopOf(CRVRepModel &model, int ttl) {
  for (const auto &hop : model.hops)
    if (hop->ttl == ttl) return hop.get();
  return nullptr;
}

// Row kind read from RowKindRole on HopColumn: 0 hop, 1 silent run, 2 responder, 3 flagged
// responder, as the expectations below number them.
int KindOf(const QTreeWidgetItem *row) {
  return row->data(HopColumn, RowKindRole).toInt();
}

// "hop TTL ADDRESS" or "silent FIRST-LAST" for every top-level row.
QStringList TopRows(const QTreeWidget &tree) {
  QStringList rows;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) {
    const QTreeWidgetItem *row = tree.topLevelItem(i);
    // A silent row shows its first TTL as HopColumn text and keeps its last TTL in LastTtlRole, so
    // "silent 3-5" checks both ends.
    if (KindOf(row) == SilentRunRowKind)
      rows << QStringLiteral("silent %1-%2")
                  .arg(row->text(HopColumn))
                  .arg(row->data(HopColumn, LastTtlRole).toInt());
    else
      rows << QStringLiteral("hop %1 %2").arg(row->text(HopColumn), row->text(AddressColumn));
  }
  return rows;
}

// "KIND ADDRESS ANOMALY" for every child of a row.
QStringList ChildRows(const QTreeWidgetItem *row) {
  QStringList children;
  for (int i = 0; i < row->childCount(); ++i) {
    const QTreeWidgetItem *child = row->child(i);
    children << QStringLiteral("%1 %2 %3")
                    .arg(KindOf(child))
                    .arg(child->text(AddressColumn))
                    .arg(child->data(HopColumn, AnomalyRole).toInt());
  }
  return children;
}

QList<QTreeWidgetItem *> AllRows(const QTreeWidget &tree) {
  // Each top-level row is followed by its children; report rows nest one level deep, so two loops
  // reach every row.
  QList<QTreeWidgetItem *> rows;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) {
    QTreeWidgetItem *row = tree.topLevelItem(i);
    rows << row;
    for (int c = 0; c < row->childCount(); ++c) rows << row->child(c);
  }
  return rows;
}

// "3" for the fourth top-level row, "3/1" for its second child.
QString PathOf(const QTreeWidget &tree, QTreeWidgetItem *row) {
  // Top-level rows give their index and children "parent/child", the form used in failure messages
  // and in rowColors' expected paths.
  if (!row->parent()) return QString::number(tree.indexOfTopLevelItem(row));
  return QStringLiteral("%1/%2")
      .arg(tree.indexOfTopLevelItem(row->parent()))
      .arg(row->parent()->indexOfChild(row));
}

// Stores each channel as an integer under the prefix followed by r, g or b; the delegate picks the
// colour up only at ReloadColors.
void WriteColor(const char *prefix, const QColor &color) {
  SettingsStore store;
  const QString key = QString::fromLatin1(prefix);
  store.writeInt(key + u'r', color.red());
  store.writeInt(key + u'g', color.green());
  store.writeInt(key + u'b', color.blue());
}

void RemoveLogs() {
  // main makes a temporary directory current, so only logs written during this run are removed.
  QDir dir = QDir::current();
  for (const QString &name : dir.entryList({QStringLiteral("corvn*.log")}, QDir::Files))
    dir.remove(name);
}

// How many daily-log lines carry exactly this text.
int LogLinesWith(const QString &text) {
  // A line matches when everything after its first tab equals the text, so the leading field is
  // ignored and "HorzScroll 1" does not match "HorzScroll 10". Files that cannot be opened are
  // skipped.
  int count = 0;
  const QDir dir = QDir::current();
  for (const QString &name : dir.entryList({QStringLiteral("corvn*.log")}, QDir::Files)) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray &line : file.readAll().split('\n'))
      if (QString::fromUtf8(line).section(u'\t', 1) == text) ++count;
  }
  return count;
}

// A report tree as the form builds it, with the delegate installed.
struct ReportTree {
  // One width for every column keeps pixel positions predictable; the image tests change only the
  // latency bar column on top of it.
  explicit ReportTree(int columnWidth = 60) {
    tree.setColumnCount(kReportTreeColumnCount);
    tree.setAlternatingRowColors(true);
    tree.setFrameShape(QFrame::Box);
    // NoFocus keeps the tree from taking keyboard focus, which anomalyBand relies on to see a
    // selection painted without focus.
    tree.setFocusPolicy(Qt::NoFocus);
    // The delegate is a child of the tree, which deletes it; the raw pointer stays valid as long
    // as tree does.
    delegate = new ReportTreeDelegate(&tree);
    tree.setItemDelegate(delegate);
    for (int c = 0; c < kReportTreeColumnCount; ++c) tree.setColumnWidth(c, columnWidth);
  }

  // Shown offscreen at a fixed size, laid out.
  bool Show(int width, int height) {
    // False when the window is not exposed in time; callers QVERIFY it before grabbing.
    tree.resize(width, height);
    tree.show();
    return QTest::qWaitForWindowExposed(&tree);
  }

  // The tree as painted, and where the viewport lies in it.
  QImage Grab() {
    // Processing events first lets pending layout and repaints land before the grab; RGB32 drops
    // alpha so pixels compare by red, green and blue alone.
    QCoreApplication::processEvents();
    return tree.grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  // The grab covers the whole widget, frame and header included, while visualItemRect is in
  // viewport coordinates; adding this origin maps one onto the other.
  QPoint ViewportOrigin() const { return tree.viewport()->geometry().topLeft(); }
  int ViewportWidth() const { return tree.viewport()->width(); }

  // Scrolls to a fraction of the horizontal range.
  void ScrollTo(double fraction) {
    QScrollBar *bar = tree.horizontalScrollBar();
    // Rounds to the nearest value, halves away from zero: a maximum of 101 at 0.5 scrolls to 51.
    bar->setValue(static_cast<int>(std::lround(bar->maximum() * fraction)));
  }

  QTreeWidget tree;
  ReportTreeDelegate *delegate = nullptr;
};

// Whether a pixel lies on the blend from one colour to another (antialiased text over a fill).
bool OnBlend(QRgb pixel, const QColor &from, const QColor &to, int tolerance = 24) {
  // Projects the pixel onto the segment between the two colours in RGB space, clamps the position
  // to its ends and measures what is left. Example: from (255,200,0) to black, pixel (128,100,0)
  // sits at t ≈ 0.499 with a remainder under 1, well inside 24. Equal colours give length 0, t = 0
  // and a plain distance to from.
  const double d[3] = {double(to.red() - from.red()), double(to.green() - from.green()),
                       double(to.blue() - from.blue())};
  const double p[3] = {double(qRed(pixel) - from.red()), double(qGreen(pixel) - from.green()),
                       double(qBlue(pixel) - from.blue())};
  const double length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  double t = length > 0 ? (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / length : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  double distance = 0;
  for (int i = 0; i < 3; ++i) distance += (p[i] - t * d[i]) * (p[i] - t * d[i]);
  return std::sqrt(distance) <= tolerance;
}

// Pixels of a viewport rectangle that are not on the blend, as "(x,y)" texts (at most five).
QStringList OffBlend(const QImage &image, QPoint origin, const QRect &area, const QColor &from,
                     const QColor &to) {
  // At the sixth miss it returns the five already recorded, so an empty list means every pixel lay
  // on the blend.
  QStringList misses;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (!OnBlend(image.pixel(origin + QPoint(x, y)), from, to)) {
        if (misses.size() < 5)
          misses << QStringLiteral("(%1,%2)=%3")
                        .arg(x)
                        .arg(y)
                        .arg(QColor(image.pixel(origin + QPoint(x, y))).name());
        else
          return misses;
      }
  return misses;
}

// How many pixels of a viewport rectangle are close to a colour.
int CountNear(const QImage &image, QPoint origin, const QRect &area, const QColor &color,
              int tolerance = 40) {
  // The tolerance bounds the sum of the three channel differences, so 0 demands an exact match.
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = image.pixel(origin + QPoint(x, y));
      if (std::abs(qRed(p) - color.red()) + std::abs(qGreen(p) - color.green()) +
              std::abs(qBlue(p) - color.blue()) <=
          tolerance)
        ++count;
    }
  return count;
}

// Counts the viewport's paint events and the area they covered.
class PaintRecorder : public QObject {
 public:
  // Unites the region of every paint event the watched object receives and returns false so the
  // painting still happens.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent *>(event)->region();
    return false;
  }
  QRegion painted;
};

}  // namespace

class TestReportTree : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // ClearStore empties the stored settings so colours start from the delegate's defaults; logs
    // from earlier test functions are removed so counts start at zero.
    ClearStore();
    SetLogLevel(0);
    RemoveLogs();
  }
  // Resets the level even when a test failed between raising and lowering it.
  void cleanup() { SetLogLevel(0); }

  // Each role is pinned to its number, 33 to 40.
  void roleNumbers_data() {
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("number");
    QTest::newRow("RowKindRole") << RowKindRole << 33;
    QTest::newRow("MinLatencyRole") << MinLatencyRole << 34;
    QTest::newRow("MaxLatencyRole") << MaxLatencyRole << 35;
    QTest::newRow("AnomalyRole") << AnomalyRole << 36;
    QTest::newRow("LastTtlRole") << LastTtlRole << 37;
    QTest::newRow("IpRole") << IpRole << 38;
    QTest::newRow("GenerationRole") << GenerationRole << 39;
    QTest::newRow("ReservedAddressRole") << ReservedAddressRole << 40;
  }
  void roleNumbers() {
    QFETCH(int, role);
    QFETCH(int, number);
    QCOMPARE(role, number);
    // A row keeps the value apart from what it shows.
    QTreeWidget tree;
    tree.setColumnCount(kReportTreeColumnCount);
    // Constructor arguments: parent, row kind and generation.
    auto *row = new ReportTreeRowItem(&tree, HopRowKind, 1);
    row->setData(AddressColumn, role, QStringLiteral("value"));
    QCOMPARE(row->data(AddressColumn, role).toString(), QStringLiteral("value"));
    // The value under a custom role must not show as text or as a tooltip.
    QVERIFY(row->text(AddressColumn).isEmpty());
    QVERIFY(!row->data(AddressColumn, Qt::ToolTipRole).isValid());
  }

  // Top-level rows: silent runs merged, the walk ends at the target, hops below the first TTL
  // are left out, and the explanation each silent run gets.
  void topLevelRows_data() {
    // In the probe strings, "TTL=address@ms" is a reply, "TTL=-" a lost probe and a trailing "!n"
    // gives the reply anomaly n; rows lists the top-level rows in order, lastTtl the delegate's
    // value, silentTexts one text per silent row.
    QTest::addColumn<QString>("probes");
    QTest::addColumn<int>("firstTtl");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("lastTtl");
    QTest::addColumn<QStringList>("silentTexts");

    // The target answers at TTL 6, so the walk stops there and TTLs 7 and 8 are not shown even
    // though they replied.
    QTest::newRow("target at 6 after silent 3 to 5, later hops dropped")
        << "1=8.8.1.1@5 2=8.8.2.1@6 3=- 4=- 5=- 6=8.8.6.6@9 7=8.8.7.1@10 8=8.8.8.8@11" << 1
        << "8.8.6.6" << QStringList{"hop 1 8.8.1.1", "hop 2 8.8.2.1", "silent 3-5", "hop 6 8.8.6.6"}
        << 6 << QStringList{"No reply packets received from TTLs 3 through 5"};
    // Two lost probes on TTL 4 still make a single-TTL run.
    QTest::newRow("single silent TTL 4 between replying hops")
        << "1=8.8.1.1@1 2=8.8.2.1@2 3=8.8.3.1@3 4=- 4=- 5=8.8.5.5@5" << 1 << "8.8.5.5"
        << QStringList{"hop 1 8.8.1.1", "hop 2 8.8.2.1", "hop 3 8.8.3.1", "silent 4-4",
                       "hop 5 8.8.5.5"}
        << 5 << QStringList{"No reply packets received from TTL 4"};

    QString neverReached;
    QStringList neverRows;
    // TTLs 1 to 8 answer; 9 to 30 lose two probes each and the target never answers, so one run
    // reaches TTL 30, becomes the last row and gets the "after TTL" text.
    for (int ttl = 1; ttl <= 8; ++ttl) {
      neverReached += QStringLiteral("%1=8.8.%1.1@%1 ").arg(ttl);
      neverRows << QStringLiteral("hop %1 8.8.%1.1").arg(ttl);
    }
    for (int ttl = 9; ttl <= 30; ++ttl) neverReached += QStringLiteral("%1=- %1=- ").arg(ttl);
    neverRows << "silent 9-30";
    QTest::newRow("target never reached, silent 9 to 30")
        << neverReached << 1 << "9.9.9.9" << neverRows << 30
        << QStringList{"No reply packets received after TTL 9.  You may try changing settings"};

    QTest::newRow("silent run at the start")
        << "1=- 2=- 3=8.8.3.1@4 4=8.8.4.4@5" << 1 << "8.8.4.4"
        << QStringList{"silent 1-2", "hop 3 8.8.3.1", "hop 4 8.8.4.4"} << 4
        << QStringList{
               "No reply packets received from TTLs 1 "
               "through 2"};
    // firstTtl 3 hides TTL 1 although it replied, and TTL 2 as well, so only TTL 3 forms the
    // leading run.
    QTest::newRow("hops below the first TTL left out")
        << "1=8.8.1.1@1 2=- 3=- 4=8.8.4.1@3 5=8.8.5.5@4" << 3 << "8.8.5.5"
        << QStringList{"silent 3-3", "hop 4 8.8.4.1", "hop 5 8.8.5.5"} << 5
        << QStringList{"No reply packets received from TTL 3"};
    QTest::newRow("target compared without surrounding blanks")
        << "1=8.8.1.1@1 2=8.8.2.1@2 3=8.8.3.3@3 4=8.8.4.1@4" << 1 << "  8.8.3.3\t"
        << QStringList{"hop 1 8.8.1.1", "hop 2 8.8.2.1", "hop 3 8.8.3.3"} << 3 << QStringList{};
    QTest::newRow("target only among earlier responders of a hop")
        << "1=8.8.1.1@1 2=8.8.2.2@2 2=8.8.2.9@3 3=8.8.3.1@4" << 1 << "8.8.2.2"
        << QStringList{"hop 1 8.8.1.1", "hop 2 8.8.2.9", "hop 3 8.8.3.1"} << 3 << QStringList{};
    // Silent TTLs after the target are dropped; lastTtl is the target's TTL 2.
    QTest::newRow("silent hops after the target dropped")
        << "1=8.8.1.1@1 2=8.8.2.2@2 3=- 4=-" << 1 << "8.8.2.2"
        << QStringList{"hop 1 8.8.1.1", "hop 2 8.8.2.2"} << 2 << QStringList{};
    // With no replies at all the whole trace is one run ending at lastTtl, so it takes the "after
    // TTL" text.
    QTest::newRow("only silent hops")
        << "1=- 2=- 3=-" << 1 << "8.8.3.3" << QStringList{"silent 1-3"} << 3
        << QStringList{"No reply packets received after TTL 1.  You may try changing settings"};
    // TTL 2 lost one probe but answered one, so it is a hop between two runs. The run 3-4 ends
    // before lastTtl 5 and keeps the "from" text.
    QTest::newRow("two silent runs, lossy hop between")
        << "1=- 2=8.8.2.1@2 2=- 3=- 4=- 5=8.8.5.1@5" << 1 << "9.9.9.9"
        << QStringList{"silent 1-1", "hop 2 8.8.2.1", "silent 3-4", "hop 5 8.8.5.1"} << 5
        << QStringList{"No reply packets received from TTL 1",
                       "No reply packets received from TTLs 3 through 4"};
  }
  void topLevelRows() {
    QFETCH(QString, probes);
    QFETCH(int, firstTtl);
    QFETCH(QString, target);
    QFETCH(QStringList, rows);
    QFETCH(int, lastTtl);
    QFETCH(QStringList, silentTexts);

    CRVRepModel model(nullptr, nullptr);
    AddProbes(model, probes);
    // firstTtl and targetIp are set after the probes, so only the rebuild can have read them.
    model.firstTtl = firstTtl;
    model.targetIp = target;
    ReportTree view;
    model.FillReportTree(&view.tree, view.delegate, true);

    QCOMPARE(TopRows(view.tree), rows);
    // lastTtl is the TTL the last top-level row ends at: the last hop's, or a trailing run's last
    // TTL.
    QCOMPARE(view.delegate->lastTtl, lastTtl);
    // The delegate records the tree it paints and the overall maximum latency it scales bars by.
    QCOMPARE(view.delegate->tree.data(), &view.tree);
    QCOMPARE(view.delegate->maxLatency, model.maxLatency);

    QStringList texts;
    for (int i = 0; i < view.tree.topLevelItemCount(); ++i) {
      const QTreeWidgetItem *row = view.tree.topLevelItem(i);
      if (KindOf(row) != SilentRunRowKind) continue;
      // Texts come from each silent row's first and last TTL and the delegate's lastTtl, the
      // inputs SilentRunText takes.
      texts << SilentRunText(row->text(HopColumn), row->data(HopColumn, LastTtlRole).toInt(),
                             view.delegate->lastTtl);
      // Silent runs carry nothing but their TTLs.
      for (int c = 1; c < kReportTreeColumnCount; ++c) QVERIFY(row->text(c).isEmpty());
    }
    QCOMPARE(texts, silentTexts);
  }

  // With no hops the rebuild still removes the old row, binds the tree and advances the generation
  // stamp, but leaves lastTtl at its previous value 17.
  void emptyModel() {
    CRVRepModel model(nullptr, nullptr);
    ReportTree view;
    view.delegate->lastTtl = 17;
    // A row left from an earlier fill, which the rebuild must remove.
    new QTreeWidgetItem(&view.tree, QStringList{QStringLiteral("old")});
    const int before = model.generation;
    model.FillReportTree(&view.tree, view.delegate, true);
    QCOMPARE(view.tree.topLevelItemCount(), 0);
    QCOMPARE(view.delegate->lastTtl, 17);
    QCOMPARE(view.delegate->tree.data(), &view.tree);
    QVERIFY(model.generation > before);
    QCOMPARE(model.generation, reportGenerationCounter.load());
  }

  void silentRunTexts_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("treeLastTtl");
    QTest::addColumn<QString>("text");
    // The form depends on whether the run ends at the tree's lastTtl: ending there gives "after
    // TTL first" with the settings hint; otherwise one TTL gives "TTL n" and longer runs "TTLs a
    // through b". Trace: 3 to 5 with lastTtl 6 is not the end, so "TTLs 3 through 5".
    QTest::newRow("run of several")
        << "3" << 5 << 6 << "No reply packets received from TTLs 3 through 5";
    QTest::newRow("single TTL") << "4" << 4 << 5 << "No reply packets received from TTL 4";
    QTest::newRow("run ends the trace")
        << "9" << 30 << 30
        << "No reply packets received after TTL 9.  You may try changing settings";
    QTest::newRow("single TTL ends the trace")
        << "12" << 12 << 12
        << "No reply packets received after TTL 12.  You may try changing settings";
  }
  void silentRunTexts() {
    QFETCH(QString, first);
    QFETCH(int, last);
    QFETCH(int, treeLastTtl);
    QFETCH(QString, text);
    QCOMPARE(SilentRunText(first, last, treeLastTtl), text);
  }

  void anomalyTexts_data() {
    QTest::addColumn<int>("anomaly");
    QTest::addColumn<QString>("text");
    // Anomalies 1 to 3 have texts led by four spaces; 0 and values outside 1 to 3, negative
    // included, give an empty string.
    QTest::newRow("inspecting firewall")
        << 1 << "    Firewall - The next gateway may statefully inspect packets";
    QTest::newRow("filtering firewall")
        << 2 << "    Firewall - The next gateway may implement a flag-based state filter";
    QTest::newRow("BSD bug")
        << 3 << "    4.2-3 BSD bug - The next gateway may errantly reply with reused TTLs";
    QTest::newRow("none") << 0 << QString();
    QTest::newRow("unknown") << 4 << QString();
    QTest::newRow("negative") << -1 << QString();
  }
  void anomalyTexts() {
    QFETCH(int, anomaly);
    QFETCH(QString, text);
    QCOMPARE(AnomalyText(anomaly), text);
  }

  // The statistics columns of a hop row with two decimals, the bar's roles, the empty columns.
  void hopColumns_data() {
    // Numbers show two decimals. Trace for "loss and two responders": 1 of 3 probes lost is 33.33;
    // replies 10 and 20 give mean 15.00 and deviation 5.00. "tiny latency" loses 3 of 4 for 75.00,
    // and 0.004 shows as 0.00.
    QTest::addColumn<QString>("probes");
    QTest::addColumn<QStringList>("numbers");  // loss, min, avg, max, std dev
    QTest::newRow("one reply") << "1=8.8.1.1@10"
                               << QStringList{"0.00", "10.00", "10.00", "10.00", "0.00"};
    QTest::newRow("loss and two responders")
        << "1=- 1=8.8.1.1@10 1=8.8.1.2@20"
        << QStringList{"33.33", "10.00", "15.00", "20.00", "5.00"};
    QTest::newRow("rounded half up")
        << "1=8.8.1.1@12.346" << QStringList{"0.00", "12.35", "12.35", "12.35", "0.00"};
    QTest::newRow("tiny latency, high loss")
        << "1=- 1=- 1=- 1=8.8.1.1@0.004" << QStringList{"75.00", "0.00", "0.00", "0.00", "0.00"};
    QTest::newRow("large latency")
        << "1=8.8.1.1@1234.5" << QStringList{"0.00", "1234.50", "1234.50", "1234.50", "0.00"};
  }
  void hopColumns() {
    QFETCH(QString, probes);
    QFETCH(QStringList, numbers);
    CRVRepModel model(nullptr, nullptr);
    AddProbes(model, probes);
    ReportTree view;
    // false here and in most tests below for the keep-expanded argument; expandedKept shows what
    // true changes.
    model.FillReportTree(&view.tree, view.delegate, false);

    QCOMPARE(view.tree.topLevelItemCount(), 1);
    const QTreeWidgetItem *row = view.tree.topLevelItem(0);
    const HopRecord *hop = HopOf(model, 1);
    QCOMPARE(KindOf(row), int(HopRowKind));
    QCOMPARE(row->text(HopColumn), QStringLiteral("1"));
    QCOMPARE(row->text(AddressColumn), hop->current->ip);
    QCOMPARE(row->data(HopColumn, IpRole).toString(), hop->current->ip);
    const QStringList shown{row->text(LossColumn), row->text(MinLatencyColumn),
                            row->text(AvgLatencyColumn), row->text(MaxLatencyColumn),
                            row->text(StdDevColumn)};
    QCOMPARE(shown, numbers);
    // The bar column holds the hop's extremes as data for the delegate to paint, and no text of
    // its own.
    QCOMPARE(row->data(LatencyBarColumn, MinLatencyRole).toDouble(), hop->minLatency);
    QCOMPARE(row->data(LatencyBarColumn, MaxLatencyRole).toDouble(), hop->maxLatency);
    QVERIFY(row->text(LatencyBarColumn).isEmpty());
    QVERIFY(row->text(FillerColumn).isEmpty());
  }

  // Columns 2 to 4 of hop and child rows: "NULL" names and AS 0 shown empty.
  void responderColumns_data() {
    // A network name equal to "null" in any case once blanks are trimmed shows empty, one merely
    // starting with NULL does not; AS 0 shows empty, and an AS above 2^31 prints as the unsigned
    // number rather than a negative one.
    QTest::addColumn<QString>("host");
    QTest::addColumn<quint32>("asn");
    QTest::addColumn<QString>("netName");
    QTest::addColumn<QString>("asnText");
    QTest::addColumn<QString>("netText");
    QTest::newRow("null with blanks") << "gw.example.net" << 0u << " null "
                                      << ""
                                      << "";
    QTest::newRow("NULL") << "" << 15169u << "NULL"
                          << "15169"
                          << "";
    QTest::newRow("Null and a tab") << "r1" << 1u << "Null\t"
                                    << "1"
                                    << "";
    QTest::newRow("name starting with NULL") << "r2" << 0u << "NULLNET"
                                             << ""
                                             << "NULLNET";
    QTest::newRow("ordinary name") << "dns.google" << 15169u << "GOOGLE - Google LLC"
                                   << "15169"
                                   << "GOOGLE - Google LLC";
    // Above 2^31: shown as the unsigned number it is.
    QTest::newRow("AS above 2^31") << "r3" << 4200000001u << "PRIVATE"
                                   << "4200000001"
                                   << "PRIVATE";
    QTest::newRow("empty name") << "" << 0u << ""
                                << ""
                                << "";
  }
  void responderColumns() {
    QFETCH(QString, host);
    QFETCH(quint32, asn);
    QFETCH(QString, netName);
    QFETCH(QString, asnText);
    QFETCH(QString, netText);
    CRVRepModel model(nullptr, nullptr);
    AddProbes(model, QStringLiteral("1=8.8.1.1@3!1"));  // an anomaly, so the hop has a child
    // Lookup fields are written straight into the record, bypassing the resolver, so the rebuild
    // reads exactly these values.
    ResponderRecord *responder = HopOf(model, 1)->current;
    responder->hostKnown = true;
    responder->host = host;
    responder->asnKnown = true;
    responder->asn = asn;
    responder->netName = netName;
    ReportTree view;
    model.FillReportTree(&view.tree, view.delegate, false);

    const QTreeWidgetItem *row = view.tree.topLevelItem(0);
    QCOMPARE(row->childCount(), 1);
    // The cast makes both entries const so the initializer list has one type; the hop row and its
    // child must show the same responder columns.
    for (const QTreeWidgetItem *shown : {row, const_cast<const QTreeWidgetItem *>(row->child(0))}) {
      QCOMPARE(shown->text(AddressColumn), QStringLiteral("8.8.1.1"));
      QCOMPARE(shown->text(HostNameColumn), host);
      QCOMPARE(shown->text(AsnColumn), asnText);
      QCOMPARE(shown->text(NetworkNameColumn), netText);
    }
  }

  // Each role sits on its column of the rows that carry it, and nowhere else.
  void rolesOnColumns_data() {
    // Each row gives a role, the one column it must sit on and the row kinds that carry it (0 hop,
    // 1 silent run, 2 responder, 3 flagged responder).
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("column");
    QTest::addColumn<QList<int>>("kinds");
    QTest::newRow("RowKindRole") << RowKindRole << 0 << QList<int>{0, 1, 2, 3};
    QTest::newRow("MinLatencyRole") << MinLatencyRole << 7 << QList<int>{0};
    QTest::newRow("MaxLatencyRole") << MaxLatencyRole << 7 << QList<int>{0};
    QTest::newRow("AnomalyRole") << AnomalyRole << 0 << QList<int>{2, 3};
    QTest::newRow("LastTtlRole") << LastTtlRole << 0 << QList<int>{1};
    QTest::newRow("IpRole") << IpRole << 0 << QList<int>{0};
    QTest::newRow("GenerationRole") << GenerationRole << 0 << QList<int>{0, 1, 2, 3};
    QTest::newRow("ReservedAddressRole") << ReservedAddressRole << 4 << QList<int>{0, 2, 3};
  }
  void rolesOnColumns() {
    QFETCH(int, role);
    QFETCH(int, column);
    QFETCH(QList<int>, kinds);
    CRVRepModel model(nullptr, nullptr);
    // These probes produce all four kinds: hop 1, a silent TTL 2, hop 3 with two responders whose
    // newer one is flagged, and hop 4 at a private address.
    AddProbes(model, QStringLiteral("1=8.8.1.1@1 2=- 3=8.8.3.1@2 3=8.8.3.2@3!2 4=10.0.0.4@5"));
    ReportTree view;
    model.FillReportTree(&view.tree, view.delegate, false);

    QSet<int> seenKinds;
    for (QTreeWidgetItem *row : AllRows(view.tree)) {
      const int kind = KindOf(row);
      seenKinds.insert(kind);
      for (int c = 0; c < kReportTreeColumnCount; ++c) {
        const bool expected = c == column && kinds.contains(kind);
        // Checked both ways: a missing value on a carrying row and a value on any other column or
        // kind both fail.
        if (row->data(c, role).isValid() != expected)
          QFAIL(qPrintable(QStringLiteral("row %1 (kind %2) column %3")
                               .arg(PathOf(view.tree, row))
                               .arg(kind)
                               .arg(c)));
      }
    }
    // Every kind must have appeared, or a role missing from an absent kind would pass unnoticed.
    QCOMPARE(seenKinds, (QSet<int>{0, 1, 2, 3}));
  }

  // The reserved-address flag of hop and child rows follows the responder's address.
  void reservedAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("reserved");
    QTest::newRow("public") << "8.8.4.4" << false;
    QTest::newRow("private") << "10.0.0.1" << true;
    QTest::newRow("private 192.168") << "192.168.1.1" << true;
    QTest::newRow("loopback") << "127.0.0.1" << true;
  }
  void reservedAddress() {
    QFETCH(QString, address);
    QFETCH(bool, reserved);
    CRVRepModel model(nullptr, nullptr);
    // The "!3" anomaly gives the hop a child row, so the flag is checked on both.
    AddProbes(model, QStringLiteral("1=%1@1!3").arg(address));
    ReportTree view;
    model.FillReportTree(&view.tree, view.delegate, false);
    const QTreeWidgetItem *row = view.tree.topLevelItem(0);
    QCOMPARE(row->data(NetworkNameColumn, ReservedAddressRole).toBool(), reserved);
    QCOMPARE(row->child(0)->data(NetworkNameColumn, ReservedAddressRole).toBool(), reserved);
  }

  // Child rows: one per responder, newest first, when there are several or the current one
  // has an anomaly; flagged responders are kind 3.
  void childRows_data() {
    // Expected children are "kind address anomaly" lines, newest responder first.
    QTest::addColumn<QString>("probes");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("children");
    QTest::newRow("one responder, no anomaly") << "1=8.8.1.1@1 1=8.8.1.1@2"
                                               << "8.8.1.1" << QStringList{};
    QTest::newRow("one responder with an anomaly") << "1=8.8.1.1@1!1"
                                                   << "8.8.1.1" << QStringList{"3 8.8.1.1 1"};
    QTest::newRow("two responders, newest first")
        << "1=8.8.1.1@1 1=8.8.1.2@2"
        << "8.8.1.2" << QStringList{"2 8.8.1.2 0", "2 8.8.1.1 0"};
    QTest::newRow("a responder answering again keeps its place")
        << "1=8.8.1.1@1 1=8.8.1.2@2 1=8.8.1.1@3"
        << "8.8.1.1" << QStringList{"2 8.8.1.2 0", "2 8.8.1.1 0"};
    // The older responder's own anomaly still flags its child row though the current one has none.
    QTest::newRow("older responder flagged")
        << "1=8.8.1.1@1!3 1=8.8.1.2@2"
        << "8.8.1.2" << QStringList{"2 8.8.1.2 0", "3 8.8.1.1 3"};
    QTest::newRow("three responders, current flagged")
        << "1=8.8.1.1@1 1=8.8.1.2@2 1=8.8.1.3@3!2"
        << "8.8.1.3" << QStringList{"3 8.8.1.3 2", "2 8.8.1.2 0", "2 8.8.1.1 0"};
    // A later reply without an anomaly clears it, and a single responder then needs no child row.
    QTest::newRow("anomaly gone with the latest reply") << "1=8.8.1.1@1!1 1=8.8.1.1@2"
                                                        << "8.8.1.1" << QStringList{};
  }
  void childRows() {
    QFETCH(QString, probes);
    QFETCH(QString, current);
    QFETCH(QStringList, children);
    CRVRepModel model(nullptr, nullptr);
    AddProbes(model, probes);
    ReportTree view;
    model.FillReportTree(&view.tree, view.delegate, false);

    QCOMPARE(view.tree.topLevelItemCount(), 1);
    const QTreeWidgetItem *row = view.tree.topLevelItem(0);
    QCOMPARE(row->text(AddressColumn), current);
    QCOMPARE(ChildRows(row), children);
    for (int i = 0; i < row->childCount(); ++i) {
      const QTreeWidgetItem *child = row->child(i);
      QVERIFY(child->text(HopColumn).isEmpty());
      // Child rows leave the hop number and every column from LossColumn on empty; statistics show
      // on the hop row only.
      for (int c = LossColumn; c < kReportTreeColumnCount; ++c) QVERIFY(child->text(c).isEmpty());
    }
  }

  // Generation stamps: hop and silent rows carry their hop's, child rows their responder's;
  // a rebuild advances the model's stamp; children sort with the older ones first.
  void generations() {
    // Two rebuilds around a second batch: the second batch adds a responder to TTL 3 and a new TTL
    // 4.
    CRVRepModel model(nullptr, nullptr);
    ReportTree view;
    AddProbes(model, QStringLiteral("1=8.8.1.1@1 2=- 3=8.8.3.1@2"));
    model.FillReportTree(&view.tree, view.delegate, false);
    QCOMPARE(model.generation, reportGenerationCounter.load());
    AddProbes(model, QStringLiteral("3=8.8.3.2@3 4=8.8.4.1@4"));
    const int before = model.generation;
    model.FillReportTree(&view.tree, view.delegate, false);
    // Each rebuild advances the model's stamp by exactly one and keeps it equal to the shared
    // counter.
    QCOMPARE(model.generation, before + 1);
    QCOMPARE(model.generation, reportGenerationCounter.load());

    const QTreeWidgetItem *hop1 = view.tree.topLevelItem(0);
    const QTreeWidgetItem *silent = view.tree.topLevelItem(1);
    const QTreeWidgetItem *hop3 = view.tree.topLevelItem(2);
    const QTreeWidgetItem *hop4 = view.tree.topLevelItem(3);
    QCOMPARE(hop1->data(HopColumn, GenerationRole).toInt(), HopOf(model, 1)->generation);
    // The silent row carries the stamp of its lost hop.
    QCOMPARE(silent->data(HopColumn, GenerationRole).toInt(), HopOf(model, 2)->generation);
    QCOMPARE(hop3->data(HopColumn, GenerationRole).toInt(), HopOf(model, 3)->generation);
    QCOMPARE(hop4->data(HopColumn, GenerationRole).toInt(), HopOf(model, 4)->generation);
    // Hop 1 last took probes before the first rebuild, hop 3 after it, so hop 1's stamp is older.
    QVERIFY(HopOf(model, 1)->generation < HopOf(model, 3)->generation);

    QCOMPARE(ChildRows(hop3), (QStringList{"2 8.8.3.2 0", "2 8.8.3.1 0"}));
    const HopRecord *record = HopOf(model, 3);
    QCOMPARE(hop3->child(0)->data(HopColumn, GenerationRole).toInt(),
             record->responders[0]->generation);
    QCOMPARE(hop3->child(1)->data(HopColumn, GenerationRole).toInt(),
             record->responders[1]->generation);
    QVERIFY(record->responders[1]->generation < record->responders[0]->generation);

    // Child rows have no hop text, so sorting orders them by generation, older first, reversing
    // the newest-first build order.
    view.tree.sortItems(HopColumn, Qt::AscendingOrder);
    QCOMPARE(ChildRows(view.tree.topLevelItem(2)), (QStringList{"2 8.8.3.1 0", "2 8.8.3.2 0"}));
  }

  void textColorRule_data() {
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("text");
    const QColor white(255, 255, 255);
    const QColor black(0, 0, 0);
    // Luminance 0.3 R + 0.59 G + 0.11 B, with black text only above 127.5, as the row names give
    // it. Trace: (0,179,199) is 105.61 + 21.89 = 127.5, not above, so white; (0,179,200) is
    // 127.61, so black.
    QTest::newRow("red 76.5") << QColor(255, 0, 0) << white;
    QTest::newRow("green 150.45") << QColor(0, 255, 0) << black;
    QTest::newRow("purple 41") << QColor(100, 0, 100) << white;
    QTest::newRow("blue 28.05") << QColor(0, 0, 255) << white;
    QTest::newRow("exactly 127.5") << QColor(0, 179, 199) << white;
    QTest::newRow("just above 127.5") << QColor(0, 179, 200) << black;
    QTest::newRow("grey 127") << QColor(127, 127, 127) << white;
    QTest::newRow("grey 128") << QColor(128, 128, 128) << black;
    QTest::newRow("black") << QColor(0, 0, 0) << white;
    QTest::newRow("white") << QColor(255, 255, 255) << black;
  }
  void textColorRule() {
    QFETCH(QColor, background);
    QFETCH(QColor, text);
    QCOMPARE(TextColorFor(background), text);
  }

  void defaultColors_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QColor>("back");
    QTest::addColumn<QColor>("text");
    // Index 0 colours silent runs and 1 to 3 the anomaly kinds; each text colour follows the
    // luminance rule, green's 150.45 giving black.
    QTest::newRow("neglected") << 0 << QColor(255, 0, 0) << QColor(255, 255, 255);
    QTest::newRow("inspfirewall") << 1 << QColor(0, 255, 0) << QColor(0, 0, 0);
    QTest::newRow("filtfirewall") << 2 << QColor(0, 0, 255) << QColor(255, 255, 255);
    QTest::newRow("bcdbug") << 3 << QColor(100, 0, 100) << QColor(255, 255, 255);
  }
  void defaultColors() {
    QFETCH(int, index);
    QFETCH(QColor, back);
    QFETCH(QColor, text);
    ReportTreeDelegate delegate(nullptr);
    QCOMPARE(delegate.backColors[index], back);
    QCOMPARE(delegate.backColors[index].alpha(), 255);
    QCOMPARE(delegate.textColors[index], text);
  }

  // Rows carry the colours read at the last ReloadColors on all twelve columns; other rows
  // carry none.
  void rowColors_data() {
    QTest::addColumn<QString>("probes");
    QTest::addColumn<QString>("key");  // settings prefix written, or empty for the defaults
    QTest::addColumn<QColor>("back");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QStringList>("colored");  // row paths
    // Text colours follow the rule: (200,200,0) is 178 so black, (10,20,30) is 18.1 so white,
    // (250,240,230) is 241.9 so black. Silent rows and rows whose responder is flagged are
    // coloured; in the last row only the older child is, because the current responder is not
    // flagged.
    QTest::newRow("silent run, default")
        << "1=8.8.1.1@1 2=- 3=8.8.3.1@2"
        << "" << QColor(255, 0, 0) << QColor(255, 255, 255) << QStringList{"1"};
    QTest::newRow("silent run, bright")
        << "1=8.8.1.1@1 2=- 3=- 4=8.8.4.1@2" << settings_keys::kNeglectedColor
        << QColor(200, 200, 0) << QColor(0, 0, 0) << QStringList{"1"};
    QTest::newRow("inspecting firewall on hop and child")
        << "1=8.8.1.1@1 2=8.8.2.1@2!1" << settings_keys::kInspFirewallColor << QColor(10, 20, 30)
        << QColor(255, 255, 255) << QStringList{"1", "1/0"};
    QTest::newRow("filtering firewall, default")
        << "1=8.8.1.1@1!2"
        << "" << QColor(0, 0, 255) << QColor(255, 255, 255) << QStringList{"0", "0/0"};
    QTest::newRow("BSD bug, only the older responder")
        << "1=8.8.1.1@1!3 1=8.8.1.2@2" << settings_keys::kBcdBugColor << QColor(250, 240, 230)
        << QColor(0, 0, 0) << QStringList{"0/1"};
  }
  void rowColors() {
    QFETCH(QString, probes);
    QFETCH(QString, key);
    QFETCH(QColor, back);
    QFETCH(QColor, text);
    QFETCH(QStringList, colored);
    // Nothing is written for the default rows, which init left with empty settings.
    if (!key.isEmpty()) WriteColor(qPrintable(key), back);
    ReportTree view;
    // ReloadColors comes before the rebuild, since rows take the colours the delegate holds at
    // that point.
    view.delegate->ReloadColors();
    CRVRepModel model(nullptr, nullptr);
    AddProbes(model, probes);
    model.FillReportTree(&view.tree, view.delegate, false);

    QStringList found;
    for (QTreeWidgetItem *row : AllRows(view.tree)) {
      // Column 0 decides whether the row counts as coloured; every column must then agree with it.
      const bool hasColor = row->data(0, Qt::BackgroundRole).isValid();
      if (hasColor) found << PathOf(view.tree, row);
      for (int c = 0; c < kReportTreeColumnCount; ++c) {
        if (!hasColor) {
          QVERIFY(!row->data(c, Qt::BackgroundRole).isValid());
          QVERIFY(!row->data(c, Qt::ForegroundRole).isValid());
          continue;
        }
        QCOMPARE(row->data(c, Qt::BackgroundRole).value<QColor>(), back);
        QCOMPARE(row->data(c, Qt::ForegroundRole).value<QColor>(), text);
        // Readers that take a brush get the same colour.
        QCOMPARE(row->background(c).color(), back);
        QCOMPARE(row->foreground(c).color(), text);
      }
    }
    QCOMPARE(found, colored);
  }

  // A colour change shows at the next rebuild after ReloadColors, not before.
  void colorChangeShowsAtNextRebuild() {
    CRVRepModel model(nullptr, nullptr);
    AddProbes(model, QStringLiteral("1=8.8.1.1@1 2=- 3=8.8.3.1@2"));
    ReportTree view;
    // Reads the colour from FillerColumn rather than the hop column, so it checks a column with no
    // text.
    auto silentColor = [&] {
      return view.tree.topLevelItem(1)->data(FillerColumn, Qt::BackgroundRole).value<QColor>();
    };
    model.FillReportTree(&view.tree, view.delegate, false);
    QCOMPARE(silentColor(), QColor(255, 0, 0));
    WriteColor(settings_keys::kNeglectedColor, QColor(1, 2, 3));
    // Stored but not reloaded: the rebuild keeps the old colour.
    model.FillReportTree(&view.tree, view.delegate, false);
    QCOMPARE(silentColor(), QColor(255, 0, 0));
    view.delegate->ReloadColors();
    // Reloading alone does not recolour existing rows; only the next rebuild copies the new colour
    // into them.
    QCOMPARE(silentColor(), QColor(255, 0, 0));
    model.FillReportTree(&view.tree, view.delegate, false);
    QCOMPARE(silentColor(), QColor(1, 2, 3));
  }

  void ordering_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("generation");
    QTest::addColumn<QString>("otherText");
    QTest::addColumn<int>("otherGeneration");
    QTest::addColumn<bool>("less");
    // When this row's hop text is empty the generations decide; otherwise both texts are read as
    // integers, with a non-number or empty other text counting as 0. Trace: "-1" against empty is
    // -1 < 0, true; "1" against empty is 1 < 0, false.
    QTest::newRow("numbers, not letters") << "3" << 9 << "10" << 1 << true;
    QTest::newRow("numbers, reversed") << "10" << 1 << "3" << 9 << false;
    QTest::newRow("equal numbers") << "4" << 1 << "4" << 2 << false;
    QTest::newRow("empty: older generation") << "" << 5 << "" << 7 << true;
    QTest::newRow("empty: newer generation") << "" << 7 << "" << 5 << false;
    QTest::newRow("empty: same generation") << "" << 5 << "" << 5 << false;
    QTest::newRow("empty against a number: generations") << "" << 5 << "3" << 9 << true;
    QTest::newRow("empty against a number, newer") << "" << 9 << "3" << 5 << false;
    QTest::newRow("no number counts 0") << "abc" << 1 << "2" << 1 << true;
    QTest::newRow("number against no number") << "2" << 1 << "abc" << 1 << false;
    QTest::newRow("number against empty") << "1" << 1 << "" << 9 << false;
    QTest::newRow("negative against empty") << "-1" << 1 << "" << 9 << true;
  }
  void ordering() {
    QFETCH(QString, text);
    QFETCH(int, generation);
    QFETCH(QString, otherText);
    QFETCH(int, otherGeneration);
    QFETCH(bool, less);
    QTreeWidget tree;
    tree.setColumnCount(kReportTreeColumnCount);
    auto *row = new ReportTreeRowItem(&tree, HopRowKind, generation);
    auto *other = new ReportTreeRowItem(&tree, HopRowKind, otherGeneration);
    row->setText(HopColumn, text);
    other->setText(HopColumn, otherText);
    // The sort column is not looked at.
    row->setText(AddressColumn, QStringLiteral("zzz"));
    other->setText(AddressColumn, QStringLiteral("aaa"));
    // Sorting by the address column sets a sort column whose texts would give the opposite answer.
    tree.sortByColumn(AddressColumn, Qt::AscendingOrder);
    QCOMPARE(*row < *other, less);
  }

  void rowConstructors() {
    QTreeWidget tree;
    tree.setColumnCount(kReportTreeColumnCount);
    auto *top = new ReportTreeRowItem(&tree, SilentRunRowKind, 41);
    auto *child = new ReportTreeRowItem(top, FlaggedResponderRowKind, 42);
    QCOMPARE(tree.topLevelItemCount(), 1);
    QCOMPARE(tree.topLevelItem(0), top);
    QCOMPARE(top->child(0), child);
    // Both constructors keep the item type at 0; the kind lives in RowKindRole instead.
    QCOMPARE(top->type(), 0);
    QCOMPARE(child->type(), 0);
    QCOMPARE(KindOf(top), int(SilentRunRowKind));
    QCOMPARE(KindOf(child), int(FlaggedResponderRowKind));
    QCOMPARE(top->data(HopColumn, GenerationRole).toInt(), 41);
    QCOMPARE(child->data(HopColumn, GenerationRole).toInt(), 42);
  }

  // Sorting the rebuilt tree by hop number is numeric.
  void sortByHopNumber() {
    CRVRepModel model(nullptr, nullptr);
    // TTLs 9 and 10 would sort the wrong way as text; the silent run 11-12 sorts by its first TTL.
    AddProbes(model, QStringLiteral("2=8.8.2.1@1 9=8.8.9.1@2 10=8.8.10.1@3 11=- 12=-"));
    ReportTree view;
    model.FillReportTree(&view.tree, view.delegate, false);
    view.tree.sortItems(HopColumn, Qt::DescendingOrder);
    QCOMPARE(TopRows(view.tree),
             (QStringList{"silent 11-12", "hop 10 8.8.10.1", "hop 9 8.8.9.1", "hop 2 8.8.2.1"}));
  }

  // Expanded top-level rows stay expanded across rebuilds when asked to, by hop number.
  void expandedKept_data() {
    QTest::addColumn<bool>("keepExpanded");
    QTest::newRow("kept") << true;
    QTest::newRow("not kept") << false;
  }
  void expandedKept() {
    // Hops 5 and 7 have two responders each and hop 8 a flagged one, so all three have children;
    // only 7 and 8 are expanded.
    QFETCH(bool, keepExpanded);
    CRVRepModel model(nullptr, nullptr);
    AddProbes(model,
              QStringLiteral(
                  "5=8.8.5.1@1 5=8.8.5.2@2 6=8.8.6.1@3 7=8.8.7.1@4 7=8.8.7.2@5 8=8.8.8.1@6!1"));
    ReportTree view;
    model.FillReportTree(&view.tree, view.delegate, keepExpanded);
    auto rowOf = [&](const QString &hop) {
      // Rows are looked up by hop number because each rebuild replaces them.
      const auto found = view.tree.findItems(hop, Qt::MatchExactly, HopColumn);
      return found.isEmpty() ? nullptr : found.first();
    };
    view.tree.expandItem(rowOf("7"));
    view.tree.expandItem(rowOf("8"));
    for (int pass = 0; pass < 2; ++pass) {
      AddProbes(model, QStringLiteral("5=8.8.5.3@1 7=8.8.7.3@2 8=8.8.8.1@3!1"));
      model.FillReportTree(&view.tree, view.delegate, keepExpanded);
      QCOMPARE(rowOf("5")->isExpanded(), false);
      QCOMPARE(rowOf("7")->isExpanded(), keepExpanded);
      QCOMPARE(rowOf("8")->isExpanded(), keepExpanded);
      QCOMPARE(rowOf("7")->childCount(), 3);
    }
  }

  // Every horizontal scroll step calls HorzScroll once, however often the tree was rebuilt.
  void horzScrollOnce_data() {
    // One, two and forty rebuilds must all give the same counts.
    QTest::addColumn<int>("rebuilds");
    QTest::newRow("one rebuild") << 1;
    QTest::newRow("two rebuilds") << 2;
    QTest::newRow("many passes") << 40;
  }
  void horzScrollOnce() {
    QFETCH(int, rebuilds);
    CRVRepModel model(nullptr, nullptr);
    // Columns of 200 pixels in a 400-pixel widget give a horizontal range of at least 30.
    ReportTree view(200);
    QVERIFY(view.Show(400, 200));
    for (int pass = 0; pass < rebuilds; ++pass) {
      AddProbes(model, QStringLiteral("1=8.8.1.1@1 2=- 3=8.8.3.1@4!1"));
      model.FillReportTree(&view.tree, view.delegate, true);
    }
    QScrollBar *bar = view.tree.horizontalScrollBar();
    QVERIFY(bar->maximum() >= 30);
    // Level 7 only around the scroll steps, so nothing else adds lines.
    SetLogLevel(7);
    for (int value : {10, 20, 30}) bar->setValue(value);
    SetLogLevel(0);
    // Three steps, three lines each: a second connection left by a rebuild would double them.
    QCOMPARE(LogLinesWith(QStringLiteral("HorzScroll 1")), 3);
    QCOMPARE(LogLinesWith(QStringLiteral("HorzScroll 2")), 3);
  }

  void horzScrollWithoutTree() {
    // Without a tree HorzScroll writes only its first line.
    ReportTreeDelegate delegate(nullptr);
    SetLogLevel(7);
    delegate.HorzScroll(5);
    SetLogLevel(0);
    QCOMPARE(LogLinesWith(QStringLiteral("HorzScroll 1")), 1);
    QCOMPARE(LogLinesWith(QStringLiteral("HorzScroll 2")), 0);
  }

  // A horizontal scroll repaints the whole viewport, not only the strip scrolled into view.
  void scrollRepaintsViewport() {
    CRVRepModel model(nullptr, nullptr);
    AddProbes(model, QStringLiteral("1=8.8.1.1@1 2=- 3=8.8.3.1@4"));
    ReportTree view(200);
    QVERIFY(view.Show(400, 200));
    model.FillReportTree(&view.tree, view.delegate, false);
    // Grabbing first makes the initial paint happen before the recorder is installed, so only the
    // scroll's repaint is counted.
    view.Grab();
    QCoreApplication::processEvents();
    PaintRecorder recorder;
    view.tree.viewport()->installEventFilter(&recorder);
    view.tree.horizontalScrollBar()->setValue(7);
    // Waits for the first paint after the scroll, then lets any further ones arrive before
    // comparing the united region with the viewport.
    QTRY_VERIFY(!recorder.painted.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(recorder.painted.intersected(view.tree.viewport()->rect()),
             QRegion(view.tree.viewport()->rect()));
  }

  void sizeHint_data() {
    // Only flagged responder rows are twice as tall, the upper half holding the band and the lower
    // half the cells, as anomalyBand checks.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("factor");
    QTest::newRow("hop") << int(HopRowKind) << 1;
    QTest::newRow("silent run") << int(SilentRunRowKind) << 1;
    QTest::newRow("responder") << int(ResponderRowKind) << 1;
    QTest::newRow("flagged responder") << int(FlaggedResponderRowKind) << 2;
  }
  void sizeHint() {
    QFETCH(int, kind);
    QFETCH(int, factor);
    QTreeWidget tree;
    tree.setColumnCount(kReportTreeColumnCount);
    auto *row = new ReportTreeRowItem(&tree, kind, 1);
    row->setText(AddressColumn, QStringLiteral("8.8.8.8"));
    ReportTreeDelegate delegate(nullptr);
    // A plain QItemDelegate gives the base size each column is compared with; the width must stay
    // the same.
    QItemDelegate plain;
    QStyleOptionViewItem option;
    option.initFrom(&tree);
    for (int c = 0; c < kReportTreeColumnCount; ++c) {
      const QModelIndex index = tree.model()->index(0, c);
      const QSize base = plain.sizeHint(option, index);
      QVERIFY(base.height() > 0);
      QCOMPARE(delegate.sizeHint(option, index), QSize(base.width(), base.height() * factor));
    }
  }

  // The latency bar spans min to max on the scale of the overall maximum, at least 2 pixels
  // wide, filled with the bar texture.
  void latencyBar_data() {
    QTest::addColumn<QString>("probes");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("x0");
    QTest::addColumn<int>("width");
    // Column 7 is 200 pixels wide; "9=..." sets the overall maximum to 40 ms.
    QTest::newRow("10 to 30 of 40") << "1=8.8.1.1@10 1=8.8.1.1@30 9=8.8.9.1@40" << 0 << 50 << 100;
    QTest::newRow("equal ends, 2 px") << "1=8.8.1.1@20 9=8.8.9.1@40" << 0 << 100 << 2;
    QTest::newRow("fractions truncated")
        << "1=8.8.1.1@1 1=8.8.1.1@3.1 9=8.8.9.1@40" << 0 << 5 << 10;
    QTest::newRow("whole scale") << "1=8.8.1.1@0 1=8.8.1.1@39 9=8.8.9.1@40" << 0 << 0 << 195;
    QTest::newRow("overall maximum 0") << "1=8.8.1.1@0 2=8.8.2.1@0" << 1 << 0 << 2;
  }
  void latencyBar() {
    QFETCH(QString, probes);
    QFETCH(int, row);
    QFETCH(int, x0);
    QFETCH(int, width);
    // Colours of the bar texture, made opaque to compare with the RGB32 grab.
    QImage texture(QStringLiteral(":/ttreerep/TRResources/latencyfill.png"));
    QVERIFY(!texture.isNull());
    QSet<QRgb> textureColors;
    for (int y = 0; y < texture.height(); ++y)
      for (int x = 0; x < texture.width(); ++x)
        textureColors.insert(texture.pixel(x, y) | 0xff000000u);

    CRVRepModel model(nullptr, nullptr);
    AddProbes(model, probes);
    model.targetIp = QStringLiteral("9.9.9.9");
    ReportTree view(40);
    view.tree.setColumnWidth(LatencyBarColumn, 200);
    // Column 7 starts after seven 40-pixel columns, at 280, so the whole bar column fits in 700
    // pixels without scrolling.
    QVERIFY(view.Show(700, 200));
    model.FillReportTree(&view.tree, view.delegate, false);
    const QImage image = view.Grab();
    // A ratio of 1 keeps image pixels and widget coordinates the same.
    QCOMPARE(image.devicePixelRatio(), 1.0);

    QTreeWidgetItem *item = view.tree.topLevelItem(row);
    QRect cell = view.tree.visualItemRect(item);
    cell.setLeft(view.tree.header()->sectionViewportPosition(LatencyBarColumn));
    cell.setWidth(view.tree.columnWidth(LatencyBarColumn));
    // The bar is expected 2 pixels below the cell top and 5 pixels shorter than the cell.
    const QRect bar(cell.left() + x0, cell.top() + 2, width, cell.height() - 5);
    // Columns after the first are still expected to be empty, since the bar column text is checked
    // below and the filler column is left empty.
    const QPoint origin = view.ViewportOrigin();
    for (int y = bar.top(); y <= bar.bottom(); ++y)
      for (int x = bar.left(); x <= bar.right(); ++x)
        if (!textureColors.contains(image.pixel(origin + QPoint(x, y))))
          QFAIL(qPrintable(QStringLiteral("(%1,%2) not bar").arg(x).arg(y)));
    const int middle = bar.center().y();
    // A bar starting at the cell edge has no pixel to its left inside the cell to check.
    if (bar.left() > cell.left())
      QVERIFY(!textureColors.contains(image.pixel(origin + QPoint(bar.left() - 1, middle))));
    QVERIFY(!textureColors.contains(image.pixel(origin + QPoint(bar.right() + 1, middle))));
    QVERIFY(!textureColors.contains(image.pixel(origin + QPoint(bar.left(), bar.top() - 1))));
    QVERIFY(!textureColors.contains(image.pixel(origin + QPoint(bar.left(), bar.bottom() + 1))));
  }

  // The silent-run band covers the row over the whole visible width wherever the tree is
  // scrolled, with its explanation at the visible left.
  void silentBand_data() {
    QTest::addColumn<double>("scroll");
    QTest::newRow("left") << 0.0;
    QTest::newRow("middle") << 0.5;
    QTest::newRow("right") << 1.0;
  }
  void silentBand() {
    QFETCH(double, scroll);
    const QColor band(255, 200, 0);  // black text
    // (255,200,0) has luminance 194.5, above 127.5.
    WriteColor(settings_keys::kNeglectedColor, band);
    CRVRepModel model(nullptr, nullptr);
    // TTLs 2 and 3 form the silent row at index 1; the target at TTL 5 ends the tree.
    AddProbes(model, QStringLiteral("1=8.8.1.1@1 2=- 3=- 4=8.8.4.1@2 5=8.8.5.1@3"));
    model.targetIp = QStringLiteral("8.8.5.1");
    ReportTree view(200);
    view.delegate->ReloadColors();
    QVERIFY(view.Show(500, 240));
    model.FillReportTree(&view.tree, view.delegate, false);
    view.ScrollTo(scroll);
    // A range above 0 makes the three scroll positions differ.
    QVERIFY(view.tree.horizontalScrollBar()->maximum() > 0);
    const QImage image = view.Grab();

    const QRect row = view.tree.visualItemRect(view.tree.topLevelItem(1));
    const QRect area(0, row.top(), view.ViewportWidth(), row.height());
    const QPoint origin = view.ViewportOrigin();
    // Every row pixel across the viewport must be band colour or band blended with black text.
    QCOMPARE(OffBlend(image, origin, area, band, Qt::black), QStringList());
    // More than half the row is the exact band colour, not just near it.
    QVERIFY(CountNear(image, origin, area, band, 0) > area.width() * area.height() / 2);
    // The text starts at the visible left.
    QVERIFY(CountNear(image, origin, QRect(0, row.top(), 120, row.height()), Qt::black, 60) > 20);
    // The rows around it are not painted over.
    const QRect above(0, row.top() - 3, view.ViewportWidth(), 2);
    QVERIFY(CountNear(image, origin, above, band, 0) == 0);
  }

  // The anomaly band covers the upper half of a flagged responder row from its indentation (or
  // the visible left once scrolled past it) to the visible right; the cell contents lie in the
  // lower half. Selected without keyboard focus, the band takes the disabled highlight colour.
  void anomalyBand_data() {
    QTest::addColumn<double>("scroll");
    QTest::addColumn<bool>("selected");
    QTest::newRow("left") << 0.0 << false;
    QTest::newRow("right") << 1.0 << false;
    QTest::newRow("left, selected") << 0.0 << true;
    QTest::newRow("right, selected") << 1.0 << true;
  }
  void anomalyBand() {
    QFETCH(double, scroll);
    QFETCH(bool, selected);
    const QColor flagged(255, 200, 0);            // black text
    const QColor disabledHighlight(0, 220, 220);  // black text
    const QColor highlight(0, 0, 160);
    WriteColor(settings_keys::kFiltFirewallColor, flagged);
    CRVRepModel model(nullptr, nullptr);
    AddProbes(model, QStringLiteral("1=8.8.1.1@1 2=8.8.2.1@2!2"));
    ReportTree view(200);
    QPalette palette = view.tree.palette();
    palette.setColor(QPalette::Disabled, QPalette::Highlight, disabledHighlight);
    palette.setColor(QPalette::Active, QPalette::Highlight, highlight);
    palette.setColor(QPalette::Inactive, QPalette::Highlight, highlight);
    view.tree.setPalette(palette);
    QFont font = view.tree.font();
    font.setPixelSize(22);  // rows well above the default height
    view.tree.setFont(font);
    view.delegate->ReloadColors();
    QVERIFY(view.Show(600, 240));
    model.FillReportTree(&view.tree, view.delegate, false);
    QTreeWidgetItem *hop = view.tree.topLevelItem(1);
    QTreeWidgetItem *child = hop->child(0);
    QVERIFY(child);
    QCOMPARE(KindOf(child), int(FlaggedResponderRowKind));
    view.tree.expandItem(hop);
    if (selected) child->setSelected(true);
    QCoreApplication::processEvents();
    const int childHeight = view.tree.visualItemRect(child).height();
    const int plainHeight = view.tree.visualItemRect(view.tree.topLevelItem(0)).height();
    // The flagged child is twice as tall as a plain row.
    QCOMPARE(childHeight, 2 * plainHeight);
    // Rows taller than 24 pixels leave each half room for its checks.
    QVERIFY(plainHeight > 24);
    view.ScrollTo(scroll);
    // With NoFocus the tree never has focus, so a selected row is painted without keyboard focus.
    QVERIFY(!view.tree.hasFocus());
    const QImage image = view.Grab();

    const QRect row = view.tree.visualItemRect(child);
    // Integer halving: the upper half is rounded down and the lower half gets any odd pixel.
    const int half = row.height() / 2;
    const int scrolled = view.tree.horizontalScrollBar()->value();
    // The band's expected left edge: two indentations minus the scroll, never below 0. With a
    // 20-pixel indentation that is 40 at scroll 0 and 0 once scrolled 40 or more.
    const int left = std::max(2 * view.tree.indentation() - scrolled, 0);
    const QPoint origin = view.ViewportOrigin();
    // Selected, the band takes the disabled highlight, and the selection colour goes to the lower
    // half instead.
    const QColor bandColor = selected ? disabledHighlight : flagged;

    const QRect upper(left, row.top(), view.ViewportWidth() - left, half);
    QCOMPARE(OffBlend(image, origin, upper, bandColor, Qt::black), QStringList());
    // The explanation text is drawn inside the band.
    QVERIFY(CountNear(image, origin, upper, Qt::black, 60) > 20);  // the explanation
    if (left > 2) {
      // Left of the indentation the band does not reach.
      const QRect outside(0, row.top(), left - 2, half);
      // A 2-pixel gap before the band's edge keeps its boundary out of the count.
      QCOMPARE(CountNear(image, origin, outside, bandColor, 0), 0);
    }
    // The lower half holds the cell contents: the row's background, or the selection.
    const QColor lowerColor = selected ? highlight : flagged;
    // Starts one pixel right of the band's left edge, leaving that boundary out.
    const QRect lower(left + 1, row.top() + half, view.ViewportWidth() - left - 1,
                      row.height() - half);
    QVERIFY(CountNear(image, origin, lower, lowerColor, 0) > lower.width() * lower.height() / 2);
    // When selected, neither colour may leak into the other half.
    if (selected) QCOMPARE(CountNear(image, origin, lower, bandColor, 0), 0);
    if (selected) QCOMPARE(CountNear(image, origin, upper, lowerColor, 0), 0);
  }
};

int main(int argc, char *argv[]) {
  // The sandbox outlives the application and the test object, which are destroyed before it.
  SettingsSandbox settings;
  // QApplication, not QCoreApplication, since the tests show widgets.
  QApplication app(argc, argv);
  SetUpApplication();
  // The daily log goes to the current directory.
  QTemporaryDir logs;
  // logs is removed with its files when main returns after qExec.
  QDir::setCurrent(logs.path());
  TestReportTree test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_report_tree.moc"
