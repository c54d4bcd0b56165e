// The report tabs frame as built: every object name with its class, texts, ranges and initial
// states, the tabs and headers, the form's enabling rules, Enter in the target field, the
// column actions and the stored column layout.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include "app/application_setup.h"
#include "common/settings_store.h"
#include "modal_watcher.h"
#include "report/control/report_tabs_frame.h"
#include "report/graph/latency_graph_view.h"
#include "tests/settings_sandbox.h"

namespace {

// Returns the header item's text for each column from 0 to columnCount()-1 in logical order, blank
// columns included. The report tree's twelfth, empty filler header therefore shows up as a
// trailing "" in the list.
QStringList HeaderTexts(QTreeWidget *tree) {
  QStringList texts;
  for (int c = 0; c < tree->columnCount(); ++c) texts << tree->headerItem()->text(c);
  return texts;
}

}  // namespace

// Qt Test runs each private slot below as one test function, and each `_data` slot fills the table
// for the slot of the same name. Every test builds its own ReportTabsFrame, so no widget state
// passes from one test to the next. Settings go through the store, which init resets before each
// test.
class TestReportTabsFrame : public QObject {
  Q_OBJECT

 private slots:
  // init runs before every test function. ClearStore here keeps values that one test writes, such
  // as the column layout in columnLayoutRoundTrip or the color in primaryGraphColor, from reaching
  // the next test. columnLayoutFirstRun relies on finding nothing stored.
  void init() { ClearStore(); }

  // Each row pairs an object name with the class it must inherit. The row tag is the object name
  // itself, so a failure report names the widget that is missing or has the wrong type.
  void objectNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    const char *const rows[][2] = {
        {"frame", "QFrame"},
        {"hboxLayout", "QHBoxLayout"},
        {"label", "QLabel"},
        {"TargetAddrComboBox", "QComboBox"},
        {"label_2", "QLabel"},
        {"SmartTargetCheckBox", "QCheckBox"},
        {"TargetPortSpinBox", "QSpinBox"},
        {"RunStopButton", "QPushButton"},
        {"TraceStyleComboBox", "QComboBox"},
        {"frame_3", "QFrame"},
        {"ReportTabs", "QTabWidget"},
        {"TraceReportTab", "QWidget"},
        {"vboxLayout1", "QVBoxLayout"},
        {"TraceReportSplitter", "QSplitter"},
        {"SmallLatencyGraphView", "QWidget"},
        {"TraceReportTree", "QTreeWidget"},
        {"SynopsisTab", "QWidget"},
        {"vboxLayout2", "QVBoxLayout"},
        {"SynopsisProgressFrame", "QFrame"},
        {"vboxLayout3", "QVBoxLayout"},
        {"SynopsisProgressMessage", "QLabel"},
        {"hboxLayout1", "QHBoxLayout"},
        {"progressBar", "QProgressBar"},
        {"label_6", "QLabel"},
        {"TempSynopsisLabel", "QLabel"},
        {"SynopsisTextBrowser", "FunTextBrowser"},
        {"TraceChartTab", "QWidget"},
        {"hboxLayout2", "QHBoxLayout"},
        {"GrapfToolBarOuterFrame", "QFrame"},
        {"vboxLayout4", "QVBoxLayout"},
        {"LabelsCheckBox", "QCheckBox"},
        {"line", "QFrame"},
        {"frame_4", "QFrame"},
        {"vboxLayout5", "QVBoxLayout"},
        {"StairsRadioButton", "QRadioButton"},
        {"BarsRadioButton", "QRadioButton"},
        {"CandlesRadioButton", "QRadioButton"},
        {"line_2", "QFrame"},
        {"MirroredCheckBox", "QCheckBox"},
        {"LatGraphScroll", "QScrollArea"},
        {"LatGraphView", "QWidget"},
        {"GeoTab", "QWidget"},
        {"vboxLayout6", "QVBoxLayout"},
        {"DisabledMapLabel", "QLabel"},
        {"MapToolbar", "QFrame"},
        {"hboxLayout3", "QHBoxLayout"},
        {"label_5", "QLabel"},
        {"comboBox", "QComboBox"},
        {"cb_CountryNames", "QCheckBox"},
        {"cb_StateNames", "QCheckBox"},
        {"cb_Roads", "QCheckBox"},
        {"MapFrame", "QWidget"},
        {"StatusFrame", "QFrame"},
        {"hboxLayout4", "QHBoxLayout"},
        {"label_3", "QLabel"},
        {"StatusTextLabel", "QLabel"},
        {"ZoomToolbarFrame", "QFrame"},
        {"hboxLayout5", "QHBoxLayout"},
        {"tb_ZoomIn", "QToolButton"},
        {"tb_ZoomOut", "QToolButton"},
        {"TraceLogTab", "QWidget"},
        {"vboxLayout7", "QVBoxLayout"},
        {"logsplitter", "QSplitter"},
        {"groupBox_3", "QGroupBox"},
        {"vboxLayout8", "QVBoxLayout"},
        {"LogTextBrowser", "QTextBrowser"},
        {"groupBox_4", "QGroupBox"},
        {"vboxLayout9", "QVBoxLayout"},
        {"SessionLogTextBrowser", "QTextBrowser"},
        {"StatisticsTab", "QWidget"},
        {"vboxLayout10", "QVBoxLayout"},
        {"statsplitter", "QSplitter"},
        {"groupBox", "QGroupBox"},
        {"vboxLayout11", "QVBoxLayout"},
        {"SessionStatTreeWidget", "QTreeWidget"},
        {"groupBox_2", "QGroupBox"},
        {"vboxLayout12", "QVBoxLayout"},
        {"StatTreeWidget", "QTreeWidget"},
    };
    // row[0] is used twice: once as the row tag passed to newRow and once as the "name" value.
    for (const auto &row : rows) QTest::newRow(row[0]) << row[0] << row[1];
  }
  // findChildren searches the whole child tree recursively. Requiring exactly one match catches
  // both a missing widget and a duplicate object name. inherits() also accepts subclasses. That is
  // how the "QWidget" rows pass for the graph views, which latencyGraphs uses as LatencyGraphView.
  // The QVERIFY2 message prints the class the object really has.
  void objectNames() {
    QFETCH(QString, name);
    QFETCH(QString, className);
    ReportTabsFrame frame;
    const QList<QObject *> found = frame.findChildren<QObject *>(name);
    QCOMPARE(found.size(), 1);
    // inherits() takes a const char*, hence the conversion of the fetched QString through
    // toLatin1.
    QVERIFY2(found.first()->inherits(className.toLatin1().constData()),
             found.first()->metaObject()->className());
  }

  // Checks the top-level frame's own meta class, object name, title and frame style. It also
  // checks the order of its vertical layout: target bar first, then frame_3, then the tab widget.
  // Finally it checks the starting values of the plain members.
  void frameItself() {
    ReportTabsFrame frame;
    QCOMPARE(QString::fromLatin1(frame.metaObject()->className()),
             QStringLiteral("ReportTabsFrame"));
    QCOMPARE(frame.objectName(), QStringLiteral("ReportTabsFrameClass"));
    QCOMPARE(frame.windowTitle(), QStringLiteral("ReportTabsFrame"));
    QCOMPARE(frame.frameShape(), QFrame::NoFrame);
    QCOMPARE(frame.frameShadow(), QFrame::Sunken);
    QCOMPARE(frame.mainForm, nullptr);
    QCOMPARE(frame.layout()->objectName(), QStringLiteral("vboxLayout"));
    QCOMPARE(frame.layout()->itemAt(0)->widget(), frame.form.frame);
    QCOMPARE(frame.layout()->itemAt(1)->widget(), frame.form.frame_3);
    QCOMPARE(frame.layout()->itemAt(2)->widget(), frame.form.ReportTabs);
    QCOMPARE(frame.portEditedByUser, false);
    // currentSynopsis starts at -1, not 0, unlike the two counters below it.
    QCOMPARE(frame.currentSynopsis, -1);
    QCOMPARE(frame.respondingHops, 0);
    QCOMPARE(frame.networkCount, 0);
    QVERIFY(frame.networkList.isEmpty());
    QVERIFY(frame.reportTitle.isEmpty() && frame.reportTimes.isEmpty() && frame.targetIp.isEmpty());
    QVERIFY(frame.timedTraceEnd.isNull());
  }

  // Expected visible strings. The leading spaces in the two target-bar labels are part of the
  // text, and label_6 must be empty rather than missing.
  void texts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    const char *const rows[][2] = {
        {"label", "  Target:"},
        {"label_2", "  Port:"},
        {"SmartTargetCheckBox", "Smart"},
        {"RunStopButton", "Trace"},
        {"SynopsisProgressMessage", "Generating synopsis..."},
        {"label_6", ""},
        {"TempSynopsisLabel", "A synopsis will be generated when you execute a trace."},
        {"DisabledMapLabel",
         "Geocoding features are disabled. You can enable them in the Geo preferences pane."},
        {"label_5", "Cities:"},
        {"cb_CountryNames", "Country Names"},
        {"cb_StateNames", "State/Province Names"},
        {"cb_Roads", "Roads"},
        {"label_3", "State:"},
        {"StatusTextLabel", "Initial images loading...."},
        {"tb_ZoomIn", "..."},
        {"tb_ZoomOut", "..."},
        {"groupBox_3", "Current Trace Log"},
        {"groupBox_4", "Session Log"},
        {"groupBox", "Vital Statistics"},
        {"groupBox_2", "Session Statistics"},
    };
    for (const auto &row : rows) QTest::newRow(row[0]) << row[0] << row[1];
  }
  // Reads the text by widget kind. A QLabel gives text(). QAbstractButton covers the check boxes,
  // the push button and the tool buttons. A QGroupBox gives its title. Any other kind ends the
  // test through QFAIL before the comparison.
  void texts() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    ReportTabsFrame frame;
    QObject *object = frame.findChild<QObject *>(name);
    QVERIFY(object);
    QString actual;
    if (auto *label = qobject_cast<QLabel *>(object))
      actual = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(object))
      actual = button->text();
    else if (auto *box = qobject_cast<QGroupBox *>(object))
      actual = box->title();
    else
      QFAIL("no text");
    QCOMPARE(actual, text);
  }

  // MirroredCheckBox starts checked yet disabled, because stairs is the default graph and
  // enablingRules shows mirroring is enabled only for bars. The zoom tool buttons carry an icon
  // but an empty tool tip.
  void toolTipsAndIcons_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("LabelsCheckBox") << "LabelsCheckBox"
                                    << "Show Labels"
                                    << ":/new/graphtbbutts/Resources/labels.png" << false << true;
    QTest::newRow("StairsRadioButton") << "StairsRadioButton"
                                       << "Linear Type Graph"
                                       << ":/new/graphtbbutts/Resources/stairs.png" << true << true;
    QTest::newRow("BarsRadioButton") << "BarsRadioButton"
                                     << "Bars Type Graph"
                                     << ":/new/graphtbbutts/Resources/bars.png" << false << true;
    QTest::newRow("CandlesRadioButton")
        << "CandlesRadioButton"
        << "Candles Type Graph"
        << ":/new/graphtbbutts/Resources/candles.png" << false << true;
    QTest::newRow("MirroredCheckBox")
        << "MirroredCheckBox"
        << "Mirrored Graph"
        << ":/new/graphtbbutts/Resources/mirroron.png" << true << false;
    QTest::newRow("tb_ZoomIn") << "tb_ZoomIn"
                               << ""
                               << ":/new/mapzoom/Resources/zoomin.png" << false << true;
    QTest::newRow("tb_ZoomOut") << "tb_ZoomOut"
                                << ""
                                << ":/new/mapzoom/Resources/zoomout.png" << false << true;
  }
  // Compares the icon pixel for pixel. It loads the resource image, asks the button's icon for a
  // pixmap of that exact size, and converts both sides to ARGB32 so that only pixel values count,
  // not storage format. The isNull check fails first with a clear cause when the resource is not
  // compiled in.
  void toolTipsAndIcons() {
    QFETCH(QString, name);
    QFETCH(QString, toolTip);
    QFETCH(QString, icon);
    QFETCH(bool, checked);
    QFETCH(bool, enabled);
    ReportTabsFrame frame;
    auto *button = frame.findChild<QAbstractButton *>(name);
    QVERIFY(button);
    QCOMPARE(button->toolTip(), toolTip);
    QCOMPARE(button->isChecked(), checked);
    QCOMPARE(button->isEnabled(), enabled);
    const QImage expected(icon);
    QVERIFY(!expected.isNull());
    QCOMPARE(
        button->icon().pixmap(expected.size()).toImage().convertToFormat(QImage::Format_ARGB32),
        expected.convertToFormat(QImage::Format_ARGB32));
  }

  // Sizes, ranges and initial states of the target bar, then the order of its layout.
  void targetBar() {
    ReportTabsFrame frame;
    const Ui_ReportTabsFrameClass &f = frame.form;
    // 35 high; as wide as its row needs, never below 16.
    QCOMPARE(f.frame->minimumHeight(), 35);
    QCOMPARE(f.frame->minimumWidth(), 0);
    // The frame sets no minimum width of its own, so the 16 floor can only show up through its
    // size hint.
    QVERIFY(f.frame->minimumSizeHint().width() >= 16);
    QVERIFY(f.frame->autoFillBackground());
    QCOMPARE(f.label->minimumWidth(), 50);
    QCOMPARE(f.label->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(f.label_2->minimumWidth(), 40);
    QVERIFY(f.TargetAddrComboBox->isEditable());
    QCOMPARE(f.TargetAddrComboBox->insertPolicy(), QComboBox::InsertAtTop);
    // The editable combo starts with empty text. This is the case enterClicksTrace relies on to
    // get its message box.
    QCOMPARE(f.TargetAddrComboBox->currentText(), QString());
    QVERIFY(f.TargetAddrComboBox->isEnabled());
    QVERIFY(f.SmartTargetCheckBox->isChecked());
    QCOMPARE(f.TargetPortSpinBox->minimum(), 0);
    QCOMPARE(f.TargetPortSpinBox->maximum(), 65535);
    // The port starts at the top of its 0–65535 range. It is disabled because Smart starts
    // checked; enablingRules shows that unchecking Smart enables it.
    QCOMPARE(f.TargetPortSpinBox->value(), 65535);
    QVERIFY(!f.TargetPortSpinBox->isEnabled());
    QCOMPARE(f.RunStopButton->minimumWidth(), 70);
    QCOMPARE(f.RunStopButton->maximumWidth(), 70);
    QCOMPARE(f.RunStopButton->iconSize(), QSize(14, 14));
    // 110 where the texts fit, else as wide as they need.
    QCOMPARE(f.TraceStyleComboBox->minimumWidth(), std::max(110, [&] {
               QComboBox probe;
               for (int i = 0; i < f.TraceStyleComboBox->count(); ++i)
                 probe.addItem(f.TraceStyleComboBox->itemText(i));
               return probe.minimumSizeHint().width();
             }()));
    QCOMPARE(f.TraceStyleComboBox->count(), 3);
    QCOMPARE(f.TraceStyleComboBox->itemText(0), QStringLiteral("One-time Trace"));
    QCOMPARE(f.TraceStyleComboBox->itemText(1), QStringLiteral("Timed Trace"));
    QCOMPARE(f.TraceStyleComboBox->itemText(2), QStringLiteral("Continuous Trace"));
    QCOMPARE(f.TraceStyleComboBox->currentIndex(), 0);
    QCOMPARE(f.frame_3->minimumSize(), QSize(16, 6));
    // The bar's widgets in their order, then the spacer.
    const QList<QWidget *> order = {f.label,
                                    f.TargetAddrComboBox,
                                    f.label_2,
                                    f.SmartTargetCheckBox,
                                    f.TargetPortSpinBox,
                                    f.RunStopButton,
                                    f.TraceStyleComboBox};
    // Walks the bar's layout in index order, so the seven widgets have to sit exactly in this
    // sequence.
    for (int i = 0; i < order.size(); ++i) QCOMPARE(f.hboxLayout->itemAt(i)->widget(), order[i]);
    // Index 7, just after the last widget, must be a spacer item rather than a widget.
    QVERIFY(f.hboxLayout->itemAt(order.size())->spacerItem());
  }

  // Checks the six tabs in order by page object name, label and icon.
  void tabs() {
    ReportTabsFrame frame;
    QTabWidget *tabs = frame.form.ReportTabs;
    QCOMPARE(tabs->tabShape(), QTabWidget::Rounded);
    QCOMPARE(tabs->count(), 6);
    QCOMPARE(tabs->currentIndex(), 0);
    const char *const expected[][3] = {
        {"TraceReportTab", "Report", ":/new/TABICONS/Resources/report.png"},
        {"SynopsisTab", "Synopsis", ":/new/TABICONS/Resources/synopsis.png"},
        {"TraceChartTab", "Charts", ":/new/TABICONS/Resources/chart.png"},
        {"GeoTab", "Geo", ":/new/TABICONS/Resources/geolocation.png"},
        {"TraceLogTab", "Log", ":/new/TABICONS/Resources/log.png"},
        {"StatisticsTab", "Stats", ":/new/TABICONS/Resources/statistics.png"},
    };
    // For icons this checks only that the resource file loads and that the tab's icon is non-null.
    // Unlike toolTipsAndIcons, there is no pixel comparison here.
    for (int i = 0; i < 6; ++i) {
      QCOMPARE(tabs->widget(i)->objectName(), QString::fromLatin1(expected[i][0]));
      QCOMPARE(tabs->tabText(i), QString::fromLatin1(expected[i][1]));
      const QImage image(QString::fromLatin1(expected[i][2]));
      QVERIFY2(!image.isNull(), expected[i][2]);
      QVERIFY(!tabs->tabIcon(i).isNull());
    }
  }

  // The report tree has eleven titled columns plus a blank twelfth. Two of these header texts
  // differ from the column action texts in columnActions: "Latency" versus "Latency Graph", and
  // "Std Dev" versus "Standard Deviation".
  void reportTree() {
    ReportTabsFrame frame;
    QTreeWidget *tree = frame.form.TraceReportTree;
    QCOMPARE(tree->columnCount(), 12);
    QCOMPARE(HeaderTexts(tree),
             (QStringList{"Hop", "IP Address", "Hostname", "ASN", "Network Name", "% Loss",
                          "Min Latency", "Latency", "Avg Latency", "Max Latency", "Std Dev", ""}));
    QCOMPARE(tree->contextMenuPolicy(), Qt::CustomContextMenu);
    // Both the tree body and its header use custom context menus, set separately, since the header
    // view has its own policy.
    QCOMPARE(tree->header()->contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(tree->frameShape(), QFrame::Box);
    QVERIFY(tree->alternatingRowColors());
    QSplitter *splitter = frame.form.TraceReportSplitter;
    QCOMPARE(splitter->orientation(), Qt::Vertical);
    QCOMPARE(splitter->widget(0), static_cast<QWidget *>(frame.form.SmallLatencyGraphView));
    QCOMPARE(splitter->widget(1), static_cast<QWidget *>(tree));
    // The small graph at index 0 may be collapsed away by dragging the splitter, but the tree at
    // index 1 may not.
    QVERIFY(splitter->isCollapsible(0));
    QVERIFY(!splitter->isCollapsible(1));
    QCOMPARE(frame.form.SmallLatencyGraphView->minimumHeight(), 50);
  }

  // The two statistics trees are built alike, so the same header texts, sort state and column
  // widths are checked on each.
  void statisticsTrees() {
    ReportTabsFrame frame;
    const int widths[] = {250, 100, 80, 80, 80, 120, 120, 80};
    for (QTreeWidget *tree : {frame.form.SessionStatTreeWidget, frame.form.StatTreeWidget}) {
      QCOMPARE(HeaderTexts(tree),
               (QStringList{"Source", "Target", "Protocol", "Distance", "Avg Latency",
                            "Trace Began", "Trace Ended", "Filters", ""}));
      QVERIFY(tree->isSortingEnabled());
      // Section 6 is "Trace Ended", so both trees start out sorted newest first.
      QCOMPARE(tree->header()->sortIndicatorSection(), 6);
      QCOMPARE(tree->header()->sortIndicatorOrder(), Qt::DescendingOrder);
      QCOMPARE(tree->selectionBehavior(), QAbstractItemView::SelectRows);
      QVERIFY(tree->alternatingRowColors());
      QVERIFY(!tree->rootIsDecorated());
      // Only the eight titled columns have fixed widths here; the blank ninth column is not
      // checked.
      for (int c = 0; c < 8; ++c) QCOMPARE(tree->header()->sectionSize(c), widths[c]);
    }
    QCOMPARE(frame.form.statsplitter->widget(0), frame.form.groupBox);
    QCOMPARE(frame.form.statsplitter->widget(1), frame.form.groupBox_2);
    QCOMPARE(frame.form.logsplitter->widget(0), frame.form.groupBox_3);
    QCOMPARE(frame.form.logsplitter->widget(1), frame.form.groupBox_4);
    for (QGroupBox *box :
         {frame.form.groupBox, frame.form.groupBox_2, frame.form.groupBox_3, frame.form.groupBox_4})
      QVERIFY(box->isFlat());
  }

  // At start the Geo tab shows only the disabled-features label. The city toolbar, map and status
  // bar are hidden.
  void geoTab() {
    ReportTabsFrame frame;
    const Ui_ReportTabsFrameClass &f = frame.form;
    QVERIFY(!f.DisabledMapLabel->isHidden());
    QVERIFY(f.MapToolbar->isHidden());
    QVERIFY(f.MapFrame->isHidden());
    QVERIFY(f.StatusFrame->isHidden());
    QCOMPARE(f.MapToolbar->minimumHeight(), 30);
    QCOMPARE(f.MapToolbar->maximumHeight(), 30);
    QCOMPARE(f.StatusFrame->maximumHeight(), 34);
    QCOMPARE(f.ZoomToolbarFrame->maximumWidth(), 60);
    QCOMPARE(f.label_5->maximumWidth(), 40);
    QCOMPARE(f.comboBox->count(), 7);
    const QStringList cities = {"None",      "Only Capitals", "3 000 000 +", "900 000 +",
                                "250 000 +", "75 000 +",      "All"};
    for (int i = 0; i < 7; ++i) QCOMPARE(f.comboBox->itemText(i), cities[i]);
    // Index 1 selects "Only Capitals", not "None".
    QCOMPARE(f.comboBox->currentIndex(), 1);
    QVERIFY(f.cb_CountryNames->isChecked());
    QVERIFY(!f.cb_StateNames->isChecked());
    QVERIFY(!f.cb_Roads->isChecked());
    QCOMPARE(f.tb_ZoomIn->iconSize(), QSize(24, 24));
    QVERIFY(frame.geoCreditLabel);
    QCOMPARE(frame.geoCreditLabel->parentWidget(), static_cast<QWidget *>(f.MapFrame));
    // The credit label is a child of MapFrame, not of a layout, so it keeps this fixed rectangle
    // in the map's corner. Its text starts empty.
    QCOMPARE(frame.geoCreditLabel->geometry(), QRect(15, 15, 250, 20));
    QVERIFY(frame.geoCreditLabel->text().isEmpty());
  }

  // The synopsis tab starts with only the placeholder label visible. Both the browser and the
  // progress frame are hidden.
  void synopsisAndCharts() {
    ReportTabsFrame frame;
    const Ui_ReportTabsFrameClass &f = frame.form;
    QVERIFY(f.SynopsisTextBrowser->isHidden());
    QVERIFY(f.SynopsisProgressFrame->isHidden());
    QVERIFY(!f.TempSynopsisLabel->isHidden());
    // With minimum and maximum both 0, QProgressBar shows a busy indicator instead of a
    // percentage. Text is turned off as well.
    QCOMPARE(f.progressBar->maximum(), 0);
    QCOMPARE(f.progressBar->value(), 0);
    QVERIFY(!f.progressBar->isTextVisible());
    QCOMPARE(f.SynopsisTextBrowser->styleSheet(),
             QStringLiteral("font-family:'Verdana';\nfont-size:8pt;"));
    // The style sheet and the widget font are checked separately, so each carries Verdana at 8pt
    // on its own.
    QCOMPARE(f.SynopsisTextBrowser->font().family(), QStringLiteral("Verdana"));
    QCOMPARE(f.SynopsisTextBrowser->font().pointSize(), 8);
    QCOMPARE(f.LatGraphScroll->widget(), static_cast<QWidget *>(f.LatGraphView));
    // widgetResizable lets the scroll area stretch the graph beyond its 300×300 minimum; scroll
    // bars appear only below that size.
    QVERIFY(f.LatGraphScroll->widgetResizable());
    QCOMPARE(f.LatGraphView->minimumSize(), QSize(300, 300));
    QCOMPARE(f.GrapfToolBarOuterFrame->minimumSize(), QSize(32, 16));
    QCOMPARE(f.frame_4->minimumSize(), QSize(50, 50));
    QCOMPARE(f.StairsRadioButton->minimumWidth(), 45);
    QCOMPARE(f.LabelsCheckBox->iconSize(), QSize(22, 22));
  }

  // Both graphs draw the report tree's rows: the Charts tab's graph follows the chart buttons,
  // the small one above the tree keeps stairs without axes and a margin of 10; a new trace's
  // cleared tree leaves both empty.
  void latencyGraphs() {
    ReportTabsFrame frame;
    const Ui_ReportTabsFrameClass &f = frame.form;
    LatencyGraphView *chart = f.LatGraphView;
    LatencyGraphView *small = f.SmallLatencyGraphView;
    for (LatencyGraphView *view : {chart, small}) {
      // Both views read the report tree's own model, so they need no copy of the rows.
      QCOMPARE(view->model(), f.TraceReportTree->model());
      QCOMPARE(view->GraphStyleValue(), int(StairsStyle));
      QVERIFY(!view->LabelsShown());
      QVERIFY(!view->Mirrored());
    }
    QVERIFY(chart->SavedMirrored());  // shown once bars are chosen
    QVERIFY(!small->SavedMirrored());
    QVERIFY(chart->HopAxisVisible() && chart->LatencyAxisVisible());
    QVERIFY(!small->HopAxisVisible() && !small->LatencyAxisVisible());
    QCOMPARE(small->Margin(), 10);
    QCOMPARE(chart->frameShape(), QFrame::NoFrame);
    QCOMPARE(small->frameShape(), QFrame::Box);

    // Choosing bars turns mirroring on, taking the remembered SavedMirrored value. Unchecking the
    // box then turns it off again right away.
    f.BarsRadioButton->setChecked(true);
    QCOMPARE(chart->GraphStyleValue(), int(BarsStyle));
    QVERIFY(chart->Mirrored());
    f.MirroredCheckBox->setChecked(false);
    QVERIFY(!chart->Mirrored());
    f.LabelsCheckBox->setChecked(true);
    QVERIFY(chart->LabelsShown());
    f.CandlesRadioButton->setChecked(true);
    QCOMPARE(chart->GraphStyleValue(), int(CandlesStyle));
    f.MirroredCheckBox->setChecked(true);  // disabled for candles, but remembered
    f.StairsRadioButton->setChecked(true);
    QCOMPARE(chart->GraphStyleValue(), int(StairsStyle));
    // Back on stairs, SavedMirrored still holds the box's last state, set while candles was
    // active. That state will come back the next time bars is chosen.
    QVERIFY(chart->SavedMirrored());
    // None of the chart buttons reach the small graph; it keeps stairs and no labels.
    QCOMPARE(small->GraphStyleValue(), int(StairsStyle));
    QVERIFY(!small->LabelsShown());

    // Adding an item straight to the tree is enough for both graphs to see it through the shared
    // model. Column 9 is "Max Latency", so the text "12.50" reaches MaxValue as the number 12.5.
    auto *row = new QTreeWidgetItem(f.TraceReportTree);
    row->setText(0, QStringLiteral("1"));
    row->setText(1, QStringLiteral("198.18.0.2"));
    row->setText(9, QStringLiteral("12.50"));
    QCOMPARE(chart->MeasuredRowCount(), 1);
    QCOMPARE(small->MaxValue(), 12.5);
    // SetTracingState clears the tree for a new trace, and both graphs drop to zero measured rows.
    frame.SetTracingState();
    QCOMPARE(chart->MeasuredRowCount(), 0);
    QCOMPARE(small->MeasuredRowCount(), 0);
  }

  // Enabling rules of the form: which widget follows which toggle.
  void enablingRules() {
    ReportTabsFrame frame;
    const Ui_ReportTabsFrameClass &f = frame.form;
    // The port spin box is enabled exactly while Smart is unchecked.
    f.SmartTargetCheckBox->setChecked(false);
    QVERIFY(f.TargetPortSpinBox->isEnabled());
    f.SmartTargetCheckBox->setChecked(true);
    QVERIFY(!f.TargetPortSpinBox->isEnabled());

    // Each step picks a graph type and states whether MirroredCheckBox must then be enabled. Only
    // bars enables it. Going bars → candles → bars → stairs checks that it switches both on and
    // off, and not just once.
    struct Step {
      QRadioButton *choose;
      bool mirroredEnabled;
    };
    const Step steps[] = {{f.BarsRadioButton, true},
                          {f.CandlesRadioButton, false},
                          {f.BarsRadioButton, true},
                          {f.StairsRadioButton, false}};
    for (const Step &step : steps) {
      step.choose->setChecked(true);
      QCOMPARE(f.MirroredCheckBox->isEnabled(), step.mirroredEnabled);
    }
  }

  // Emitting returnPressed on the combo's line edit stands in for pressing Enter in the target
  // field. It must produce exactly one RunStopButton click. Because the target is empty, that
  // click must lead to exactly one modal message with the text below.
  void enterClicksTrace() {
    ReportTabsFrame frame;
    QSignalSpy clicks(frame.form.RunStopButton, &QPushButton::clicked);
    ModalWatcher watcher;  // the empty target's message box
    emit frame.form.TargetAddrComboBox->lineEdit()->returnPressed();
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen[0].text, QString("You must enter a target\nfor the trace."));
  }

  // Starting at methodOffset() restricts the walk to methods declared in ReportTabsFrame itself,
  // leaving out those of its base classes. Each of them must be a slot, listed in declaration
  // order with its normalized signature.
  void slotsInOrder() {
    ReportTabsFrame frame;
    const QMetaObject *meta = frame.metaObject();
    const QStringList expected = {
        "RunStopClick()",
        "ReportHeaderContextMenuHandler(QPoint)",
        "ReportCellCopyHandler()",
        "ReportTableContextMenuHandler(QPoint)",
        "IPResolved(QString)",
        "NameAcquired(QString)",
        "ToggleCol0(bool)",
        "ToggleCol1(bool)",
        "ToggleCol2(bool)",
        "ToggleCol3(bool)",
        "ToggleCol4(bool)",
        "ToggleCol5(bool)",
        "ToggleCol6(bool)",
        "ToggleCol7(bool)",
        "ToggleCol8(bool)",
        "ToggleCol9(bool)",
        "ToggleCol10(bool)",
        "ShowAllColumns()",
        "TraceStyleChange(int)",
        "exportactionhandler()",
        "emailexportactionhandler()",
        "kmlexporthandler()",
        "printactionhandler()",
        "MapStateIsChanged(QString)",
        "AfterMapZoom(int,int)",
        "on_TargetPortSpinBox_valueChanged(int)",
        "on_cb_Roads_toggled(bool)",
        "on_cb_StateNames_toggled(bool)",
        "on_cb_CountryNames_toggled(bool)",
        "on_comboBox_currentIndexChanged(int)",
        "ExecScript(QString,QList<std::pair<QString,QString>>)",
    };
    QStringList actual;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
      const QMetaMethod method = meta->method(i);
      QCOMPARE(method.methodType(), QMetaMethod::Slot);
      actual << QString::fromLatin1(method.methodSignature());
      // actual.size() is the 1-based position just appended, so the first 25 slots must be public
      // and the rest private. Example: "AfterMapZoom(int,int)" is 25th and public;
      // "on_TargetPortSpinBox_valueChanged(int)" is 26th and private.
      QCOMPARE(method.access(), actual.size() <= 25 ? QMetaMethod::Public : QMetaMethod::Private);
    }
    QCOMPARE(actual, expected);
  }

  // There is one checkable action per titled column (kColumnCount of them), owned by the frame.
  // The blank filler column gets no action.
  void columnActions() {
    ReportTabsFrame frame;
    const QStringList texts = {"Hop",          "IP Address",  "Hostname",          "ASN",
                               "Network Name", "% Loss",      "Min Latency",       "Latency Graph",
                               "Avg Latency",  "Max Latency", "Standard Deviation"};
    QHeaderView *header = frame.form.TraceReportTree->header();
    for (int c = 0; c < ReportTabsFrame::kColumnCount; ++c) {
      QAction *action = frame.columnActions[c];
      QCOMPARE(action->text(), texts[c]);
      QVERIFY(action->isCheckable());
      QVERIFY(action->isChecked());
      QCOMPARE(action->parent(), &frame);
      // Unchecking an action must hide the header section of the same index. By the end of this
      // loop every titled column is hidden at once.
      action->setChecked(false);
      QVERIFY(header->isSectionHidden(c));
    }
    QCOMPARE(frame.showAllAction->text(), QStringLiteral("Show All"));
    QVERIFY(!frame.showAllAction->isCheckable());
    // Show All is a plain action. Triggering it must re-check every column action and show every
    // section again.
    frame.showAllAction->trigger();
    for (int c = 0; c < ReportTabsFrame::kColumnCount; ++c) {
      QVERIFY(frame.columnActions[c]->isChecked());
      QVERIFY(!header->isSectionHidden(c));
    }
  }

  // With nothing stored, LoadReportColumns applies the default widths from kReportColumnWidths,
  // keeps logical order and shows every column.
  void columnLayoutFirstRun() {
    ReportTabsFrame frame;
    frame.LoadReportColumns();
    QHeaderView *header = frame.form.TraceReportTree->header();
    for (int c = 0; c < ReportTabsFrame::kColumnCount; ++c) {
      QCOMPARE(header->sectionSize(c), kReportColumnWidths[c]);
      QCOMPARE(header->visualIndex(c), c);
      QVERIFY(!header->isSectionHidden(c));
    }
    // The blank filler stays last and takes the rest of the width.
    QCOMPARE(header->visualIndex(11), 11);
    QVERIFY(header->stretchLastSection());
  }

  // The first frame changes the layout, saves it and is destroyed before the store is read. A
  // fresh frame then loads that layout back.
  void columnLayoutRoundTrip() {
    {
      ReportTabsFrame frame;
      frame.LoadReportColumns();
      QHeaderView *header = frame.form.TraceReportTree->header();
      header->resizeSection(4, 140);
      // Moves logical column 2 (Hostname) to visual position 5; the reloaded frame must put it
      // back there.
      header->moveSection(header->visualIndex(2), 5);
      frame.columnActions[3]->setChecked(false);
      frame.SaveReportColumns();
    }
    {
      SettingsStore store;
      // Each default passed here differs from the expected value, so these checks pass only if the
      // keys were really written.
      QCOMPARE(store.readText("reportcols/version", "2.0"), QStringLiteral("2.1"));
      QCOMPARE(store.readInt("reportcols/3/vis", 1), 0);
      QCOMPARE(store.readInt("reportcols/4/wid", 0), 140);
    }
    ReportTabsFrame frame;
    frame.LoadReportColumns();
    QHeaderView *header = frame.form.TraceReportTree->header();
    QVERIFY(header->isSectionHidden(3));
    QVERIFY(!frame.columnActions[3]->isChecked());
    QCOMPARE(header->sectionSize(4), 140);
    QCOMPARE(header->visualIndex(2), 5);
    // Even after a column is moved, the blank filler stays in the last visual slot.
    QCOMPARE(header->visualIndex(11), 11);
    // ShowAllColumns shows the hidden column again at its default width, not at zero or at a
    // leftover size.
    frame.ShowAllColumns();
    QVERIFY(!header->isSectionHidden(3));
    QCOMPARE(header->sectionSize(3), kReportColumnWidths[3]);
  }

  // With nothing stored the color is pure green. After the three channels are written, the same
  // frame returns the new color, so the value is read from the store on each call rather than kept
  // from construction.
  void primaryGraphColor() {
    ReportTabsFrame frame;
    QCOMPARE(frame.PrimaryGraphColor(), QColor(0, 255, 0));
    {
      SettingsStore store;
      store.writeInt("display/primgraph/r", 12);
      store.writeInt("display/primgraph/g", 34);
      store.writeInt("display/primgraph/b", 56);
    }
    QCOMPARE(frame.PrimaryGraphColor(), QColor(12, 34, 56));
  }
};

// The settings sandbox is built before the application and outlives it and every test.
// SetUpApplication runs once before qExec starts the test functions, each of which is preceded by
// init.
int main(int argc, char *argv[]) {
  SettingsSandbox settings;
  QApplication app(argc, argv);
  SetUpApplication();
  TestReportTabsFrame test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_report_tabs_frame.moc"
