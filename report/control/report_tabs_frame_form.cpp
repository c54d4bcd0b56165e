/*
 * Builds the report tabs frame's widget tree by hand. setupUi creates the target bar, a thin strip
 * and a tab widget with six pages: Report, Synopsis, Charts, Geo, Log and Stats. Each page is
 * built from nested box layouts, and every widget gets an object name through Named. Visible texts
 * are left empty at creation and filled by retranslateUi, which setupUi calls once and which can
 * run again later. setupUi then sets the tab order and links the Smart box to the port box and
 * Bars to Mirrored. It ends with connectSlotsByName, which binds the owner's on_<name>_<signal>
 * slots to the named widgets.
 */
#include "report/control/report_tabs_frame_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "common/named_object.h"
#include "report/graph/latency_graph_view.h"
#include "report/synopsis/link_browsers.h"

namespace {

// The least width of the trace style box; retranslateUi raises it when the translated texts need
// more room.
constexpr int kTraceStyleMinimumWidth = 110;

// A named QFrame with the given shape and shadow; the defaults give a borderless container.
QFrame *PlainFrame(QWidget *parent, const char *name, QFrame::Shape shape = QFrame::NoFrame,
                   QFrame::Shadow shadow = QFrame::Plain) {
  auto *f = Named(new QFrame(parent), name);
  f->setFrameShape(shape);
  f->setFrameShadow(shadow);
  return f;
}

// Shared by both statistics trees: nine columns, of which retranslateUi titles eight and leaves
// the ninth blank.
QTreeWidget *StatisticsTree(QWidget *parent, const char *name) {
  auto *tree = Named(new QTreeWidget(parent), name);
  tree->setFrameShape(QFrame::Box);
  tree->setColumnCount(9);
  return tree;
}

// Uses the form's own context, "ReportTabsFrameClass", which differs from the "ReportTabsFrame"
// context of the frame's code.
QString Tr(const char *text) {
  return QCoreApplication::translate("ReportTabsFrameClass", text);
}

}  // namespace

void Ui_ReportTabsFrameClass::setupUi(QFrame *owner) {
  // An owner that already has an object name keeps it.
  if (owner->objectName().isEmpty()) owner->setObjectName(QStringLiteral("ReportTabsFrameClass"));
  owner->resize(656, 380);
  owner->setFrameShape(QFrame::NoFrame);
  owner->setFrameShadow(QFrame::Sunken);
  // Zero spacing and margins put the target bar, the strip and the tabs edge to edge.
  vboxLayout = Named(new QVBoxLayout(owner), "vboxLayout");
  vboxLayout->setSpacing(0);
  vboxLayout->setContentsMargins(0, 0, 0, 0);

  // Target bar.
  frame = PlainFrame(owner, "frame");
  // 35 high; its least width is what its row needs (never below 16): a set least width would
  // let the row's widgets overlap where the fonts need more room.
  frame->setMinimumHeight(35);
  frame->setAutoFillBackground(true);
  hboxLayout = Named(new QHBoxLayout(frame), "hboxLayout");
  hboxLayout->setSpacing(6);
  // No left margin, 2 pixels above and below, and 6 on the right.
  hboxLayout->setContentsMargins(0, 2, 6, 2);
  label = Named(new QLabel(frame), "label");
  label->setMinimumWidth(50);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  hboxLayout->addWidget(label);
  TargetAddrComboBox = Named(new QComboBox(frame), "TargetAddrComboBox");
  TargetAddrComboBox->setEditable(true);
  // Entries the user submits are inserted at the top of the list.
  TargetAddrComboBox->setInsertPolicy(QComboBox::InsertAtTop);
  TargetAddrComboBox->setMinimumWidth(100);
  TargetAddrComboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Stretch factor 3 gives the target field a larger share of the bar's spare width.
  hboxLayout->addWidget(TargetAddrComboBox, 3);
  label_2 = Named(new QLabel(frame), "label_2");
  label_2->setMinimumWidth(40);
  label_2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  hboxLayout->addWidget(label_2);
  SmartTargetCheckBox = Named(new QCheckBox(frame), "SmartTargetCheckBox");
  // Smart starts checked, so the port box starts disabled; the toggled link near the end keeps the
  // two opposite from then on.
  SmartTargetCheckBox->setChecked(true);
  hboxLayout->addWidget(SmartTargetCheckBox);
  TargetPortSpinBox = Named(new QSpinBox(frame), "TargetPortSpinBox");
  // The full 16-bit port range, starting at the highest value.
  TargetPortSpinBox->setRange(0, 65535);
  TargetPortSpinBox->setValue(65535);
  TargetPortSpinBox->setEnabled(false);
  hboxLayout->addWidget(TargetPortSpinBox);
  RunStopButton = Named(new QPushButton(frame), "RunStopButton");
  RunStopButton->setFixedWidth(70);
  RunStopButton->setIconSize(QSize(14, 14));
  hboxLayout->addWidget(RunStopButton);
  TraceStyleComboBox = Named(new QComboBox(frame), "TraceStyleComboBox");
  TraceStyleComboBox->setMinimumWidth(kTraceStyleMinimumWidth);
  // Three empty items whose texts retranslateUi sets: one-time, timed and continuous trace.
  for (int i = 0; i < 3; ++i) TraceStyleComboBox->addItem(QString());
  hboxLayout->addWidget(TraceStyleComboBox);
  targetBarSpacer = new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
  hboxLayout->addItem(targetBarSpacer);
  vboxLayout->addWidget(frame);

  // A strip at most 6 pixels high between the target bar and the tabs, filled with the background.
  frame_3 = PlainFrame(owner, "frame_3");
  frame_3->setMinimumSize(16, 6);
  frame_3->setMaximumHeight(6);
  frame_3->setAutoFillBackground(true);
  vboxLayout->addWidget(frame_3);

  ReportTabs = Named(new QTabWidget(owner), "ReportTabs");
  ReportTabs->setTabShape(QTabWidget::Rounded);

  // Report tab.
  TraceReportTab = Named(new QWidget(), "TraceReportTab");
  vboxLayout1 = Named(new QVBoxLayout(TraceReportTab), "vboxLayout1");
  vboxLayout1->setContentsMargins(4, 4, 4, 4);
  TraceReportSplitter = Named(new QSplitter(TraceReportTab), "TraceReportSplitter");
  TraceReportSplitter->setOrientation(Qt::Vertical);
  TraceReportSplitter->setFrameShadow(QFrame::Sunken);
  // The upper splitter pane, at least 50 high; the frame's constructor lets only this pane
  // collapse.
  SmallLatencyGraphView = Named(new LatencyGraphView(TraceReportSplitter), "SmallLatencyGraphView");
  SmallLatencyGraphView->setFrameShape(QFrame::Box);
  SmallLatencyGraphView->setMinimumHeight(50);
  TraceReportSplitter->addWidget(SmallLatencyGraphView);
  TraceReportTree = Named(new QTreeWidget(TraceReportSplitter), "TraceReportTree");
  TraceReportTree->setContextMenuPolicy(Qt::CustomContextMenu);
  TraceReportTree->setFrameShape(QFrame::Box);
  TraceReportTree->setAlternatingRowColors(true);
  // Twelve columns: the eleven report columns plus the blank filler at index 11.
  TraceReportTree->setColumnCount(12);
  TraceReportSplitter->addWidget(TraceReportTree);
  vboxLayout1->addWidget(TraceReportSplitter);
  ReportTabs->addTab(TraceReportTab, QIcon(QStringLiteral(":/new/TABICONS/Resources/report.png")),
                     QString());

  // Synopsis tab.
  SynopsisTab = Named(new QWidget(), "SynopsisTab");
  vboxLayout2 = Named(new QVBoxLayout(SynopsisTab), "vboxLayout2");
  // Holds the message, busy bar and a status label shown while a synopsis is being generated.
  SynopsisProgressFrame =
      PlainFrame(SynopsisTab, "SynopsisProgressFrame", QFrame::NoFrame, QFrame::Raised);
  vboxLayout3 = Named(new QVBoxLayout(SynopsisProgressFrame), "vboxLayout3");
  SynopsisProgressMessage = Named(new QLabel(SynopsisProgressFrame), "SynopsisProgressMessage");
  SynopsisProgressMessage->setAlignment(Qt::AlignCenter);
  vboxLayout3->addWidget(SynopsisProgressMessage);
  hboxLayout1 = Named(new QHBoxLayout(), "hboxLayout1");
  // Expanding spacers on both sides keep the progress bar centred.
  hboxLayout1->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  progressBar = Named(new QProgressBar(SynopsisProgressFrame), "progressBar");
  // A maximum of 0 turns the bar into a busy indicator with no percentage.
  progressBar->setMaximum(0);
  progressBar->setValue(0);
  progressBar->setAlignment(Qt::AlignCenter);
  progressBar->setTextVisible(false);
  hboxLayout1->addWidget(progressBar);
  hboxLayout1->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  vboxLayout3->addLayout(hboxLayout1);
  label_6 = Named(new QLabel(SynopsisProgressFrame), "label_6");
  vboxLayout3->addWidget(label_6);
  vboxLayout2->addWidget(SynopsisProgressFrame);
  TempSynopsisLabel = Named(new QLabel(SynopsisTab), "TempSynopsisLabel");
  TempSynopsisLabel->setAlignment(Qt::AlignCenter);
  vboxLayout2->addWidget(TempSynopsisLabel);
  // This browser emits ExecScript, which the frame connects to its own slot.
  SynopsisTextBrowser = Named(new FunTextBrowser(SynopsisTab), "SynopsisTextBrowser");
  SynopsisTextBrowser->setFont(QFont(QStringLiteral("Verdana"), 8));
  SynopsisTextBrowser->setStyleSheet(QStringLiteral("font-family:'Verdana';\nfont-size:8pt;"));
  SynopsisTextBrowser->setFrameShape(QFrame::Box);
  vboxLayout2->addWidget(SynopsisTextBrowser);
  ReportTabs->addTab(SynopsisTab, QIcon(QStringLiteral(":/new/TABICONS/Resources/synopsis.png")),
                     QString());

  // Charts tab.
  TraceChartTab = Named(new QWidget(), "TraceChartTab");
  hboxLayout2 = Named(new QHBoxLayout(TraceChartTab), "hboxLayout2");
  GrapfToolBarOuterFrame = PlainFrame(TraceChartTab, "GrapfToolBarOuterFrame");
  GrapfToolBarOuterFrame->setMinimumSize(32, 16);
  vboxLayout4 = Named(new QVBoxLayout(GrapfToolBarOuterFrame), "vboxLayout4");
  vboxLayout4->setContentsMargins(0, 0, 0, 0);
  LabelsCheckBox = Named(new QCheckBox(GrapfToolBarOuterFrame), "LabelsCheckBox");
  LabelsCheckBox->setIcon(QIcon(QStringLiteral(":/new/graphtbbutts/Resources/labels.png")));
  LabelsCheckBox->setIconSize(QSize(22, 22));
  vboxLayout4->addWidget(LabelsCheckBox);
  line = PlainFrame(GrapfToolBarOuterFrame, "line", QFrame::HLine, QFrame::Sunken);
  vboxLayout4->addWidget(line);
  frame_4 = PlainFrame(GrapfToolBarOuterFrame, "frame_4");
  frame_4->setMinimumSize(50, 50);
  vboxLayout5 = Named(new QVBoxLayout(frame_4), "vboxLayout5");
  vboxLayout5->setContentsMargins(0, 0, 0, 0);
  StairsRadioButton = Named(new QRadioButton(frame_4), "StairsRadioButton");
  StairsRadioButton->setMinimumWidth(45);
  StairsRadioButton->setIcon(QIcon(QStringLiteral(":/new/graphtbbutts/Resources/stairs.png")));
  StairsRadioButton->setIconSize(QSize(22, 22));
  // Stairs starts selected, in step with the stairs style the frame gives the chart.
  StairsRadioButton->setChecked(true);
  vboxLayout5->addWidget(StairsRadioButton);
  BarsRadioButton = Named(new QRadioButton(frame_4), "BarsRadioButton");
  BarsRadioButton->setIcon(QIcon(QStringLiteral(":/new/graphtbbutts/Resources/bars.png")));
  BarsRadioButton->setIconSize(QSize(22, 22));
  vboxLayout5->addWidget(BarsRadioButton);
  CandlesRadioButton = Named(new QRadioButton(frame_4), "CandlesRadioButton");
  CandlesRadioButton->setIcon(QIcon(QStringLiteral(":/new/graphtbbutts/Resources/candles.png")));
  CandlesRadioButton->setIconSize(QSize(22, 22));
  vboxLayout5->addWidget(CandlesRadioButton);
  vboxLayout4->addWidget(frame_4);
  line_2 = PlainFrame(GrapfToolBarOuterFrame, "line_2", QFrame::HLine, QFrame::Sunken);
  vboxLayout4->addWidget(line_2);
  MirroredCheckBox = Named(new QCheckBox(GrapfToolBarOuterFrame), "MirroredCheckBox");
  MirroredCheckBox->setIcon(QIcon(QStringLiteral(":/new/graphtbbutts/Resources/mirroron.png")));
  MirroredCheckBox->setIconSize(QSize(22, 22));
  // Mirrored starts checked but disabled; the Bars link below enables it only while Bars is
  // selected.
  MirroredCheckBox->setChecked(true);
  MirroredCheckBox->setEnabled(false);
  vboxLayout4->addWidget(MirroredCheckBox);
  vboxLayout4->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
  hboxLayout2->addWidget(GrapfToolBarOuterFrame);
  LatGraphScroll = Named(new QScrollArea(TraceChartTab), "LatGraphScroll");
  LatGraphScroll->setFrameShape(QFrame::Box);
  LatGraphScroll->setFrameShadow(QFrame::Sunken);
  // Created without a parent; setWidget hands it to the scroll area.
  LatGraphView = Named(new LatencyGraphView(), "LatGraphView");
  LatGraphView->setFrameShape(QFrame::NoFrame);
  // With a resizable scroll widget, the graph fills the area and scroll bars appear only below 300
  // by 300.
  LatGraphView->setMinimumSize(300, 300);
  LatGraphScroll->setWidget(LatGraphView);
  LatGraphScroll->setWidgetResizable(true);
  hboxLayout2->addWidget(LatGraphScroll);
  ReportTabs->addTab(TraceChartTab, QIcon(QStringLiteral(":/new/TABICONS/Resources/chart.png")),
                     QString());

  // Geo tab.
  GeoTab = Named(new QWidget(), "GeoTab");
  vboxLayout6 = Named(new QVBoxLayout(GeoTab), "vboxLayout6");
  // The notice shown while geolocation is off; the map toolbar, map and status strip below it
  // start hidden by the frame.
  DisabledMapLabel = Named(new QLabel(GeoTab), "DisabledMapLabel");
  DisabledMapLabel->setAlignment(Qt::AlignCenter);
  DisabledMapLabel->setFrameShape(QFrame::Box);
  DisabledMapLabel->setFrameShadow(QFrame::Sunken);
  vboxLayout6->addWidget(DisabledMapLabel);
  MapToolbar = PlainFrame(GeoTab, "MapToolbar");
  MapToolbar->setFixedHeight(30);
  hboxLayout3 = Named(new QHBoxLayout(MapToolbar), "hboxLayout3");
  hboxLayout3->setContentsMargins(0, 0, 0, 0);
  label_5 = Named(new QLabel(MapToolbar), "label_5");
  label_5->setAlignment(Qt::AlignCenter);
  label_5->setFixedWidth(40);
  hboxLayout3->addWidget(label_5);
  comboBox = Named(new QComboBox(MapToolbar), "comboBox");
  comboBox->setMinimumWidth(90);
  // Seven city filters, whose texts retranslateUi fills; setupUi later selects index 1.
  for (int i = 0; i < 7; ++i) comboBox->addItem(QString());
  hboxLayout3->addWidget(comboBox);
  cb_CountryNames = Named(new QCheckBox(MapToolbar), "cb_CountryNames");
  cb_CountryNames->setMinimumWidth(100);
  // Country names start shown; state names and roads start off.
  cb_CountryNames->setChecked(true);
  hboxLayout3->addWidget(cb_CountryNames);
  cb_StateNames = Named(new QCheckBox(MapToolbar), "cb_StateNames");
  cb_StateNames->setMinimumWidth(130);
  hboxLayout3->addWidget(cb_StateNames);
  cb_Roads = Named(new QCheckBox(MapToolbar), "cb_Roads");
  cb_Roads->setMinimumWidth(55);
  hboxLayout3->addWidget(cb_Roads);
  hboxLayout3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  vboxLayout6->addWidget(MapToolbar);
  // The map's state and zoom signals are connected by the frame's constructor, and it expands in
  // both directions to take the tab's spare room.
  MapFrame = Named(new QMapRouter(GeoTab), "MapFrame");
  MapFrame->setFrameShape(QFrame::Box);
  MapFrame->setFrameShadow(QFrame::Sunken);
  MapFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  vboxLayout6->addWidget(MapFrame);
  StatusFrame = PlainFrame(GeoTab, "StatusFrame");
  // The strip under the map is fixed at 34 pixels; the toolbar above it is fixed at 30.
  StatusFrame->setFixedHeight(34);
  hboxLayout4 = Named(new QHBoxLayout(StatusFrame), "hboxLayout4");
  hboxLayout4->setContentsMargins(0, 0, 0, 0);
  label_3 = Named(new QLabel(StatusFrame), "label_3");
  label_3->setAlignment(Qt::AlignCenter);
  label_3->setMaximumWidth(40);
  hboxLayout4->addWidget(label_3);
  StatusTextLabel = Named(new QLabel(StatusFrame), "StatusTextLabel");
  hboxLayout4->addWidget(StatusTextLabel);
  ZoomToolbarFrame =
      PlainFrame(StatusFrame, "ZoomToolbarFrame", QFrame::StyledPanel, QFrame::Raised);
  // The zoom buttons sit in a raised panel at most 60 wide, with 1-pixel margins and spacing.
  ZoomToolbarFrame->setMaximumWidth(60);
  hboxLayout5 = Named(new QHBoxLayout(ZoomToolbarFrame), "hboxLayout5");
  hboxLayout5->setContentsMargins(1, 1, 1, 1);
  hboxLayout5->setSpacing(1);
  tb_ZoomIn = Named(new QToolButton(ZoomToolbarFrame), "tb_ZoomIn");
  tb_ZoomIn->setIcon(QIcon(QStringLiteral(":/new/mapzoom/Resources/zoomin.png")));
  tb_ZoomIn->setIconSize(QSize(24, 24));
  hboxLayout5->addWidget(tb_ZoomIn);
  tb_ZoomOut = Named(new QToolButton(ZoomToolbarFrame), "tb_ZoomOut");
  tb_ZoomOut->setIcon(QIcon(QStringLiteral(":/new/mapzoom/Resources/zoomout.png")));
  tb_ZoomOut->setIconSize(QSize(24, 24));
  hboxLayout5->addWidget(tb_ZoomOut);
  hboxLayout4->addWidget(ZoomToolbarFrame);
  vboxLayout6->addWidget(StatusFrame);
  ReportTabs->addTab(GeoTab, QIcon(QStringLiteral(":/new/TABICONS/Resources/geolocation.png")),
                     QString());

  // Log tab.
  TraceLogTab = Named(new QWidget(), "TraceLogTab");
  vboxLayout7 = Named(new QVBoxLayout(TraceLogTab), "vboxLayout7");
  // A vertical splitter with the current trace log above the session log.
  logsplitter = Named(new QSplitter(TraceLogTab), "logsplitter");
  logsplitter->setOrientation(Qt::Vertical);
  groupBox_3 = Named(new QGroupBox(logsplitter), "groupBox_3");
  groupBox_3->setFlat(true);
  vboxLayout8 = Named(new QVBoxLayout(groupBox_3), "vboxLayout8");
  LogTextBrowser = Named(new QTextBrowser(groupBox_3), "LogTextBrowser");
  LogTextBrowser->setFrameShape(QFrame::Box);
  LogTextBrowser->setFrameShadow(QFrame::Sunken);
  vboxLayout8->addWidget(LogTextBrowser);
  logsplitter->addWidget(groupBox_3);
  groupBox_4 = Named(new QGroupBox(logsplitter), "groupBox_4");
  groupBox_4->setFlat(true);
  vboxLayout9 = Named(new QVBoxLayout(groupBox_4), "vboxLayout9");
  SessionLogTextBrowser = Named(new QTextBrowser(groupBox_4), "SessionLogTextBrowser");
  SessionLogTextBrowser->setFrameShape(QFrame::Box);
  vboxLayout9->addWidget(SessionLogTextBrowser);
  logsplitter->addWidget(groupBox_4);
  vboxLayout7->addWidget(logsplitter);
  ReportTabs->addTab(TraceLogTab, QIcon(QStringLiteral(":/new/TABICONS/Resources/log.png")),
                     QString());

  // Stats tab.
  StatisticsTab = Named(new QWidget(), "StatisticsTab");
  vboxLayout10 = Named(new QVBoxLayout(StatisticsTab), "vboxLayout10");
  // groupBox, titled "Vital Statistics", holds SessionStatTreeWidget; groupBox_2, titled "Session
  // Statistics", holds StatTreeWidget.
  statsplitter = Named(new QSplitter(StatisticsTab), "statsplitter");
  statsplitter->setOrientation(Qt::Vertical);
  groupBox = Named(new QGroupBox(statsplitter), "groupBox");
  groupBox->setFlat(true);
  vboxLayout11 = Named(new QVBoxLayout(groupBox), "vboxLayout11");
  SessionStatTreeWidget = StatisticsTree(groupBox, "SessionStatTreeWidget");
  vboxLayout11->addWidget(SessionStatTreeWidget);
  statsplitter->addWidget(groupBox);
  groupBox_2 = Named(new QGroupBox(statsplitter), "groupBox_2");
  groupBox_2->setFlat(true);
  vboxLayout12 = Named(new QVBoxLayout(groupBox_2), "vboxLayout12");
  StatTreeWidget = StatisticsTree(groupBox_2, "StatTreeWidget");
  vboxLayout12->addWidget(StatTreeWidget);
  statsplitter->addWidget(groupBox_2);
  vboxLayout10->addWidget(statsplitter);
  ReportTabs->addTab(StatisticsTab,
                     QIcon(QStringLiteral(":/new/TABICONS/Resources/statistics.png")), QString());

  vboxLayout->addWidget(ReportTabs);

  // Runs only after every widget it sets text on exists.
  retranslateUi(owner);

  // The chain runs through the target bar, the tab widget, the small graph, the chart toolbar and
  // the statistics trees; unlisted widgets keep Qt's default order.
  QWidget::setTabOrder(TargetAddrComboBox, SmartTargetCheckBox);
  QWidget::setTabOrder(SmartTargetCheckBox, TargetPortSpinBox);
  QWidget::setTabOrder(TargetPortSpinBox, TraceStyleComboBox);
  QWidget::setTabOrder(TraceStyleComboBox, ReportTabs);
  QWidget::setTabOrder(ReportTabs, SmallLatencyGraphView);
  QWidget::setTabOrder(SmallLatencyGraphView, LabelsCheckBox);
  QWidget::setTabOrder(LabelsCheckBox, StairsRadioButton);
  QWidget::setTabOrder(StairsRadioButton, BarsRadioButton);
  QWidget::setTabOrder(BarsRadioButton, CandlesRadioButton);
  QWidget::setTabOrder(CandlesRadioButton, MirroredCheckBox);
  QWidget::setTabOrder(MirroredCheckBox, SessionStatTreeWidget);
  QWidget::setTabOrder(SessionStatTreeWidget, StatTreeWidget);

  // toggled's bool goes to setDisabled: checking Smart disables the port box, and unchecking
  // enables it.
  QObject::connect(SmartTargetCheckBox, &QCheckBox::toggled, TargetPortSpinBox,
                   &QWidget::setDisabled);
  // Mirrored can be used only while Bars is checked.
  QObject::connect(BarsRadioButton, &QRadioButton::toggled, MirroredCheckBox, &QWidget::setEnabled);

  // These selections happen before connectSlotsByName, so on_comboBox_currentIndexChanged does not
  // run for the initial city filter.
  TraceStyleComboBox->setCurrentIndex(0);
  ReportTabs->setCurrentIndex(0);
  comboBox->setCurrentIndex(1);

  // Must come last, after every named widget exists; it binds the owner's slots such as
  // on_TargetPortSpinBox_valueChanged and on_cb_Roads_toggled by object name.
  QMetaObject::connectSlotsByName(owner);
}

void Ui_ReportTabsFrameClass::retranslateUi(QFrame *owner) {
  owner->setWindowTitle(Tr("ReportTabsFrame"));
  label->setText(Tr("  Target:"));
  label_2->setText(Tr("  Port:"));
  SmartTargetCheckBox->setText(Tr("Smart"));
  RunStopButton->setText(Tr("Trace"));
  TraceStyleComboBox->setItemText(0, Tr("One-time Trace"));
  TraceStyleComboBox->setItemText(1, Tr("Timed Trace"));
  TraceStyleComboBox->setItemText(2, Tr("Continuous Trace"));
  // At least 110 wide, wider where the font needs it to show its texts whole.
  TraceStyleComboBox->setMinimumWidth(0);
  // For example, a hint of 140 gives 140 and a hint of 90 gives 110.
  TraceStyleComboBox->setMinimumWidth(
      std::max(kTraceStyleMinimumWidth, TraceStyleComboBox->minimumSizeHint().width()));

  // Header titles of columns 0 to 10; column 7 reads "Latency" and column 10 "Std Dev", shorter
  // than the frame's column action texts.
  static const char *const reportHeaders[] = {
      "Hop",         "IP Address", "Hostname",    "ASN",         "Network Name", "% Loss",
      "Min Latency", "Latency",    "Avg Latency", "Max Latency", "Std Dev"};
  QTreeWidgetItem *header = TraceReportTree->headerItem();
  for (int c = 0; c < 11; ++c) header->setText(c, Tr(reportHeaders[c]));
  // The filler column carries no title.
  header->setText(11, QString());

  SynopsisProgressMessage->setText(Tr("Generating synopsis..."));
  label_6->setText(QString());
  TempSynopsisLabel->setText(Tr("A synopsis will be generated when you execute a trace."));

  LabelsCheckBox->setToolTip(Tr("Show Labels"));
  StairsRadioButton->setToolTip(Tr("Linear Type Graph"));
  BarsRadioButton->setToolTip(Tr("Bars Type Graph"));
  CandlesRadioButton->setToolTip(Tr("Candles Type Graph"));
  MirroredCheckBox->setToolTip(Tr("Mirrored Graph"));

  DisabledMapLabel->setText(
      Tr("Geocoding features are disabled. You can enable them in the Geo preferences pane."));
  label_5->setText(Tr("Cities:"));
  static const char *const cities[] = {"None",      "Only Capitals", "3 000 000 +", "900 000 +",
                                       "250 000 +", "75 000 +",      "All"};
  // Seven texts for the seven items created in setupUi, from no cities through population bands to
  // all.
  for (int i = 0; i < 7; ++i) comboBox->setItemText(i, Tr(cities[i]));
  cb_CountryNames->setText(Tr("Country Names"));
  cb_StateNames->setText(Tr("State/Province Names"));
  cb_Roads->setText(Tr("Roads"));
  label_3->setText(Tr("State:"));
  StatusTextLabel->setText(Tr("Initial images loading...."));
  tb_ZoomIn->setText(Tr("..."));
  tb_ZoomOut->setText(Tr("..."));

  groupBox_3->setTitle(Tr("Current Trace Log"));
  groupBox_4->setTitle(Tr("Session Log"));
  groupBox->setTitle(Tr("Vital Statistics"));
  groupBox_2->setTitle(Tr("Session Statistics"));
  // Eight titles for both statistics trees; the ninth column is left blank.
  static const char *const statHeaders[] = {"Source",      "Target",      "Protocol",    "Distance",
                                            "Avg Latency", "Trace Began", "Trace Ended", "Filters"};
  for (QTreeWidget *tree : {SessionStatTreeWidget, StatTreeWidget}) {
    for (int c = 0; c < 8; ++c) tree->headerItem()->setText(c, Tr(statHeaders[c]));
    tree->headerItem()->setText(8, QString());
  }

  static const char *const tabs[] = {"Report", "Synopsis", "Charts", "Geo", "Log", "Stats"};
  // Tab titles in the order the six pages were added.
  for (int i = 0; i < 6; ++i) ReportTabs->setTabText(i, Tr(tabs[i]));
}
