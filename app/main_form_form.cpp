/*
 * Builds the main window's widgets in code. setupUi creates each action, the central splitter with
 * the options scroll area and the report tabs frame, the three inspector panels with their group
 * boxes, and the menu bar, toolbar and status bar, storing every pointer in the Ui_MainFormClass
 * members. The helpers in the anonymous namespace name each object and give spin boxes their
 * range, value and width and panels their layouts. retranslateUi then fills in every visible text,
 * and the closing connections tie the enabled state of option widgets to the protocol buttons and
 * the Random, Smart and NAT-friendly check boxes.
 */
#include "app/main_form_form.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/inspector_panel.h"
#include "common/named_object.h"
#include "report/control/report_tabs_frame.h"

namespace {

// Creates a named action owned by the window. With an icon, the file name is looked up under the
// resource prefix, e.g. "new.png" becomes ":/new/MFTB/Resources/new.png"; without one the action
// has no icon, as for the Hide and Feedback actions.
QAction *Action(QMainWindow *window, const char *name, const char *icon = nullptr) {
  auto *action = Named(new QAction(window), name);
  if (icon) {
    action->setIcon(QIcon(QStringLiteral(":/new/MFTB/Resources/") + QString::fromLatin1(icon)));
  }
  return action;
}

// The range is set before the value because a QSpinBox starts at 0..99. Setting 65535 first would
// clamp it to 99, and the later setRange would keep 99.
QSpinBox *SpinBox(QWidget *parent, const char *name, int minimum, int maximum, int value) {
  auto *box = Named(new QSpinBox(parent), name);
  box->setRange(minimum, maximum);
  box->setValue(value);
  box->setMinimumWidth(70);
  return box;
}

// Adds the box to the panel's existing layout. layout() is null until PanelLayout has run on that
// panel, so each panel gets its layout before its first group box.
QGroupBox *GroupBox(QWidget *panel, const char *name) {
  auto *box = Named(new QGroupBox(panel), name);
  panel->layout()->addWidget(box);
  return box;
}

// Passing the panel to the constructor installs the layout on it, so callers may ignore the
// returned pointer.
QVBoxLayout *PanelLayout(QInspectorPanel *panel) {
  auto *layout = new QVBoxLayout(panel);
  layout->setContentsMargins(6, 4, 6, 6);
  layout->setSpacing(4);
  return layout;
}

// A spin box with its unit label to the right, the way the option panels show amounts.
QHBoxLayout *SpinRow(QGroupBox *box, QSpinBox *spin, QLabel *unit) {
  // Passing the box to the constructor installs the row as the box's layout, so a box that already
  // has a layout must not be given here. unit may be null, as for Maximum TTL. The trailing
  // stretch keeps the spin box and its label at the left at their natural width.
  auto *row = new QHBoxLayout(box);
  row->setContentsMargins(8, 4, 8, 4);
  row->addWidget(spin);
  if (unit) row->addWidget(unit);
  row->addStretch();
  return row;
}

QString Tr(const char *text) {
  return QCoreApplication::translate("MainFormClass", text);
}

}  // namespace

void Ui_MainFormClass::setupUi(QMainWindow *window) {
  // A name the caller already set is kept; only an unnamed window gets "MainFormClass".
  if (window->objectName().isEmpty()) window->setObjectName(QStringLiteral("MainFormClass"));
  window->resize(800, 600);
  window->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

  actionNew = Action(window, "actionNew", "new.png");
  actionPage_Setup = Action(window, "actionPage_Setup", "page setup.png");
  actionPrint = Action(window, "actionPrint", "print.png");
  actionExport = Action(window, "actionExport", "export.png");
  actionClose = Action(window, "actionClose", "close.png");
  actionPreferences = Action(window, "actionPreferences", "preferences.png");
  actionHideToolbarText = Action(window, "actionHideToolbarText");
  actionHideOptions = Action(window, "actionHideOptions");
  actionExport_KML = Action(window, "actionExport_KML", "exportKML.png");
  actionAbout = Action(window, "actionAbout", "info.png");
  actionHelp = Action(window, "actionHelp", "help.png");
  actionUpdate = Action(window, "actionUpdate", "updates.png");
  actionFeedback = Action(window, "actionFeedback");
  actionShowAdvPDetailsOpt = Action(window, "actionShowAdvPDetailsOpt");
  actionShowAdvTDetailsOpt = Action(window, "actionShowAdvTDetailsOpt");

  centralWidget = Named(new QWidget(window), "centralWidget");
  centralLayout = new QVBoxLayout(centralWidget);
  centralLayout->setContentsMargins(4, 2, 4, 0);
  CentralSplitter = Named(new QSplitter(centralWidget), "CentralSplitter");
  CentralSplitter->setOrientation(Qt::Horizontal);

  OptionsScroll = Named(new QScrollArea(CentralSplitter), "OptionsScroll");
  OptionsScroll->setFrameShape(QFrame::NoFrame);
  // Only vertical scrolling: the options column keeps the scroll area's width and scrolls when the
  // panels are taller than the window.
  OptionsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  OptionsFrame = Named(new QFrame(), "OptionsFrame");
  optionsLayout = new QVBoxLayout(OptionsFrame);
  optionsLayout->setContentsMargins(0, 0, 2, 0);
  optionsLayout->setSpacing(4);

  // Standard Options.
  StandartOptionsFrame = Named(new QInspectorPanel(OptionsFrame), "StandartOptionsFrame");
  PanelLayout(StandartOptionsFrame);
  ProtocolGroupBox = GroupBox(StandartOptionsFrame, "ProtocolGroupBox");
  auto *protocolGrid = new QGridLayout(ProtocolGroupBox);
  protocolGrid->setContentsMargins(8, 4, 8, 4);
  protocolGrid->setVerticalSpacing(2);
  ICMPRadioButton = Named(new QRadioButton(ProtocolGroupBox), "ICMPRadioButton");
  // ICMP is the default protocol, so the TCP-only check box below starts disabled. These
  // setChecked calls run before the connections at the end of setupUi, so the rules there do not
  // see them and initial enabled states are set by hand.
  ICMPRadioButton->setChecked(true);
  protocolGrid->addWidget(ICMPRadioButton, 0, 0);
  TCPRadioButton = Named(new QRadioButton(ProtocolGroupBox), "TCPRadioButton");
  protocolGrid->addWidget(TCPRadioButton, 1, 0);
  BasicTCPCheckBox = Named(new QCheckBox(ProtocolGroupBox), "BasicTCPCheckBox");
  BasicTCPCheckBox->setEnabled(false);
  protocolGrid->addWidget(BasicTCPCheckBox, 1, 1);
  UDPRadioButton = Named(new QRadioButton(ProtocolGroupBox), "UDPRadioButton");
  protocolGrid->addWidget(UDPRadioButton, 2, 0);
  // Column 1 takes the spare width, which keeps the radio buttons in a narrow first column.
  protocolGrid->setColumnStretch(1, 1);

  SourcePortGroupBox = GroupBox(StandartOptionsFrame, "SourcePortGroupBox");
  auto *sourcePortRow = new QHBoxLayout(SourcePortGroupBox);
  sourcePortRow->setContentsMargins(8, 4, 8, 4);
  RandomSPortCheckBox = Named(new QCheckBox(SourcePortGroupBox), "RandomSPortCheckBox");
  sourcePortRow->addWidget(RandomSPortCheckBox);
  // Full port range 0 to 65535, starting at 65535.
  SPortSpinBox = SpinBox(SourcePortGroupBox, "SPortSpinBox", 0, 65535, 65535);
  sourcePortRow->addWidget(SPortSpinBox);
  sourcePortRow->addStretch();

  TracingModeGroupBox = GroupBox(StandartOptionsFrame, "TracingModeGroupBox");
  // Starts disabled to match the ICMP default; only the TCP button and leaving ICMP or UDP enable
  // it.
  TracingModeGroupBox->setEnabled(false);
  auto *modeColumn = new QVBoxLayout(TracingModeGroupBox);
  modeColumn->setContentsMargins(8, 4, 8, 4);
  modeColumn->setSpacing(2);
  TModeNoneRadioButton = Named(new QRadioButton(TracingModeGroupBox), "TModeNoneRadioButton");
  TModeNoneRadioButton->setChecked(true);
  modeColumn->addWidget(TModeNoneRadioButton);
  TModeAdaptRadioButton = Named(new QRadioButton(TracingModeGroupBox), "TModeAdaptRadioButton");
  modeColumn->addWidget(TModeAdaptRadioButton);
  TModeFINRadioButton = Named(new QRadioButton(TracingModeGroupBox), "TModeFINRadioButton");
  modeColumn->addWidget(TModeFINRadioButton);
  optionsLayout->addWidget(StandartOptionsFrame);

  // Advanced Probe Details.
  AdvPDetailsFrame = Named(new QInspectorPanel(OptionsFrame), "AdvPDetailsFrame");
  PanelLayout(AdvPDetailsFrame);
  PLengthGroupBox = GroupBox(AdvPDetailsFrame, "PLengthGroupBox");
  SmartLengthCheckBox = Named(new QCheckBox(PLengthGroupBox), "SmartLengthCheckBox");
  SmartLengthCheckBox->setChecked(true);
  // Packet length from 64 to 9000, starting at 64. The box is disabled because Smart starts
  // checked, and unchecking Smart enables it through its connection.
  PLengthSpinBox = SpinBox(PLengthGroupBox, "PLengthSpinBox", 64, 9000, 64);
  PLengthSpinBox->setEnabled(false);
  {
    auto *row = new QHBoxLayout(PLengthGroupBox);
    row->setContentsMargins(8, 4, 8, 4);
    row->addWidget(SmartLengthCheckBox);
    row->addWidget(PLengthSpinBox);
    row->addStretch();
  }
  LifetimeGroupBox = GroupBox(AdvPDetailsFrame, "LifetimeGroupBox");
  // Lifetime from 100 to 100000 milliseconds, default 800.
  LifetimeSpinBox = SpinBox(LifetimeGroupBox, "LifetimeSpinBox", 100, 100000, 800);
  LifetimeUnitLabel = Named(new QLabel(LifetimeGroupBox), "LifetimeUnitLabel");
  SpinRow(LifetimeGroupBox, LifetimeSpinBox, LifetimeUnitLabel);
  ToSGroupBox = GroupBox(AdvPDetailsFrame, "ToSGroupBox");
  // Both ToS radio buttons have the group box as parent, which makes them mutually exclusive.
  NoneTosRadioButton = Named(new QRadioButton(ToSGroupBox), "NoneTosRadioButton");
  NoneTosRadioButton->setChecked(true);
  MinDelayRadioButton = Named(new QRadioButton(ToSGroupBox), "MinDelayRadioButton");
  {
    auto *column = new QVBoxLayout(ToSGroupBox);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(2);
    column->addWidget(NoneTosRadioButton);
    column->addWidget(MinDelayRadioButton);
  }
  MaxTTLGroupBox = GroupBox(AdvPDetailsFrame, "MaxTTLGroupBox");
  // TTL from 1 to 255, default 30; there is no unit label, so SpinRow gets null.
  MaxTTLSpinBox = SpinBox(MaxTTLGroupBox, "MaxTTLSpinBox", 1, 255, 30);
  SpinRow(MaxTTLGroupBox, MaxTTLSpinBox, nullptr);
  InitSeqNumGroupBox = GroupBox(AdvPDetailsFrame, "InitSeqNumGroupBox");
  RandomISeqNumCheckBox = Named(new QCheckBox(InitSeqNumGroupBox), "RandomISeqNumCheckBox");
  RandomISeqNumCheckBox->setChecked(true);
  InitSeqNumSpinBox = SpinBox(InitSeqNumGroupBox, "InitSeqNumSpinBox", 1, 65535, 1);
  // Disabled because Random starts checked.
  InitSeqNumSpinBox->setEnabled(false);
  {
    auto *row = new QHBoxLayout(InitSeqNumGroupBox);
    row->setContentsMargins(8, 4, 8, 4);
    row->addWidget(RandomISeqNumCheckBox);
    row->addWidget(InitSeqNumSpinBox);
    row->addStretch();
  }
  optionsLayout->addWidget(AdvPDetailsFrame);

  // Advanced Tracing Details.
  AdvTDetailsFrame = Named(new QInspectorPanel(OptionsFrame), "AdvTDetailsFrame");
  PanelLayout(AdvTDetailsFrame);
  WAheadLimitGroupBox = GroupBox(AdvTDetailsFrame, "WAheadLimitGroupBox");
  // Work-ahead from 1 to 255 TTLs, default 5; the minimum scatter below ranges from 1 to 100
  // milliseconds, default 20.
  WAheadLimitSpinBox = SpinBox(WAheadLimitGroupBox, "WAheadLimitSpinBox", 1, 255, 5);
  WAheadLimitUnitLabel = Named(new QLabel(WAheadLimitGroupBox), "WAheadLimitUnitLabel");
  SpinRow(WAheadLimitGroupBox, WAheadLimitSpinBox, WAheadLimitUnitLabel);
  MinScatterGroupBox = GroupBox(AdvTDetailsFrame, "MinScatterGroupBox");
  MinScatterSpinBox = SpinBox(MinScatterGroupBox, "MinScatterSpinBox", 1, 100, 20);
  MinScatterUnitLabel = Named(new QLabel(MinScatterGroupBox), "MinScatterUnitLabel");
  SpinRow(MinScatterGroupBox, MinScatterSpinBox, MinScatterUnitLabel);
  ProbesPerTTLGroupBox = GroupBox(AdvTDetailsFrame, "ProbesPerTTLGroupBox");
  {
    auto *grid = new QGridLayout(ProbesPerTTLGroupBox);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setVerticalSpacing(2);
    MinPpTTLLabel = Named(new QLabel(ProbesPerTTLGroupBox), "MinPpTTLLabel");
    grid->addWidget(MinPpTTLLabel, 0, 0);
    // Minimum 2 and maximum 10 probes per TTL, each within 1 to 100.
    MinPpTTLSpinBox = SpinBox(ProbesPerTTLGroupBox, "MinPpTTLSpinBox", 1, 100, 2);
    grid->addWidget(MinPpTTLSpinBox, 0, 1);
    MaxPpTTLLabel = Named(new QLabel(ProbesPerTTLGroupBox), "MaxPpTTLLabel");
    grid->addWidget(MaxPpTTLLabel, 1, 0);
    MaxPpTTLSpinBox = SpinBox(ProbesPerTTLGroupBox, "MaxPpTTLSpinBox", 1, 100, 10);
    grid->addWidget(MaxPpTTLSpinBox, 1, 1);
    StopICMPCheckBox = Named(new QCheckBox(ProbesPerTTLGroupBox), "StopICMPCheckBox");
    StopICMPCheckBox->setChecked(true);
    // The check box spans one row and three columns under both label and spin pairs. Column 2
    // takes the spare width, so the pairs stay at the left.
    grid->addWidget(StopICMPCheckBox, 2, 0, 1, 3);
    grid->setColumnStretch(2, 1);
  }
  optionsLayout->addWidget(AdvTDetailsFrame);

  // The options go on the left at splitter index 0 and the report frame on the right at index 1.
  CentralSplitter->addWidget(OptionsScroll);
  ReportFrame = Named(new ReportTabsFrame(CentralSplitter), "ReportFrame");
  CentralSplitter->addWidget(ReportFrame);
  centralLayout->addWidget(CentralSplitter);
  window->setCentralWidget(centralWidget);

  menuBar = Named(new QMenuBar(window), "menuBar");
  menuFile = Named(new QMenu(menuBar), "menuFile");
  menuView = Named(new QMenu(menuBar), "menuView");
  menuHelp = Named(new QMenu(menuBar), "menuHelp");
  window->setMenuBar(menuBar);
  mainToolBar = Named(new QToolBar(window), "mainToolBar");
  // Fixed at the top with 32 by 32 icons.
  mainToolBar->setMovable(false);
  mainToolBar->setOrientation(Qt::Horizontal);
  mainToolBar->setIconSize(QSize(32, 32));
  mainToolBar->setContentsMargins(0, 0, 0, 0);
  mainToolBar->layout()->setContentsMargins(2, 0, 2, 0);
  mainToolBar->layout()->setSpacing(1);
  window->addToolBar(Qt::TopToolBarArea, mainToolBar);
  statusBar = Named(new QStatusBar(window), "statusBar");
  window->setStatusBar(statusBar);

  // File, View and Help in this order. Export KML is placed only on the toolbar, and Feedback and
  // the View toggles only in the menus.
  menuBar->addAction(menuFile->menuAction());
  menuBar->addAction(menuView->menuAction());
  menuBar->addAction(menuHelp->menuAction());
  menuFile->addAction(actionNew);
  menuFile->addSeparator();
  menuFile->addAction(actionPage_Setup);
  menuFile->addAction(actionPrint);
  menuFile->addSeparator();
  menuFile->addAction(actionExport);
  menuFile->addSeparator();
  menuFile->addAction(actionClose);
  menuView->addAction(actionPreferences);
  menuView->addAction(actionHideToolbarText);
  menuView->addAction(actionHideOptions);
  menuHelp->addAction(actionAbout);
  menuHelp->addAction(actionHelp);
  menuHelp->addAction(actionUpdate);
  menuHelp->addAction(actionFeedback);
  mainToolBar->addAction(actionNew);
  mainToolBar->addAction(actionClose);
  mainToolBar->addSeparator();
  mainToolBar->addAction(actionPreferences);
  mainToolBar->addSeparator();
  mainToolBar->addAction(actionPage_Setup);
  mainToolBar->addAction(actionPrint);
  mainToolBar->addSeparator();
  mainToolBar->addAction(actionExport);
  mainToolBar->addAction(actionExport_KML);
  mainToolBar->addSeparator();
  mainToolBar->addAction(actionUpdate);
  mainToolBar->addAction(actionHelp);

  // Must come after every widget above exists, since it sets a text through each pointer.
  retranslateUi(window);

  // Enabling rules between the option widgets.
  QObject::connect(RandomSPortCheckBox, &QCheckBox::toggled, SPortSpinBox, &QWidget::setDisabled);
  QObject::connect(SmartLengthCheckBox, &QCheckBox::toggled, PLengthSpinBox, &QWidget::setDisabled);
  QObject::connect(RandomISeqNumCheckBox, &QCheckBox::toggled, InitSeqNumSpinBox,
                   &QWidget::setDisabled);
  // Checking NAT-friendly turns the whole initial sequence number group off.
  QObject::connect(BasicTCPCheckBox, &QCheckBox::toggled, InitSeqNumGroupBox,
                   &QWidget::setDisabled);
  // The casts give the initializer list a single element type across group boxes and check boxes.
  // Selecting UDP disables the three followers, and leaving UDP (toggled false) enables them.
  for (QWidget *follower :
       {static_cast<QWidget *>(InitSeqNumGroupBox), static_cast<QWidget *>(TracingModeGroupBox),
        static_cast<QWidget *>(BasicTCPCheckBox)}) {
    QObject::connect(UDPRadioButton, &QRadioButton::toggled, follower, &QWidget::setDisabled);
  }
  // Selecting ICMP enables the sequence number group and disables tracing mode, NAT-friendly and
  // the source port; leaving ICMP reverses each of these. A switch between two radio buttons emits
  // toggled on both, so a follower wired to both receives a call from each.
  QObject::connect(ICMPRadioButton, &QRadioButton::toggled, InitSeqNumGroupBox,
                   &QWidget::setEnabled);
  for (QWidget *follower :
       {static_cast<QWidget *>(TracingModeGroupBox), static_cast<QWidget *>(BasicTCPCheckBox),
        static_cast<QWidget *>(SourcePortGroupBox)}) {
    QObject::connect(ICMPRadioButton, &QRadioButton::toggled, follower, &QWidget::setDisabled);
  }
  // Selecting TCP enables tracing mode, the sequence number group and NAT-friendly; leaving TCP
  // disables them.
  for (QWidget *follower :
       {static_cast<QWidget *>(TracingModeGroupBox), static_cast<QWidget *>(InitSeqNumGroupBox),
        static_cast<QWidget *>(BasicTCPCheckBox)}) {
    QObject::connect(TCPRadioButton, &QRadioButton::toggled, follower, &QWidget::setEnabled);
  }
}

void Ui_MainFormClass::retranslateUi(QMainWindow *window) {
  window->setWindowTitle(Tr("Corvane"));
  actionNew->setText(Tr("&New"));
  // Shortcuts go through translation too, so a locale can change the key. The ampersands in the
  // texts mark mnemonic letters.
  actionNew->setShortcut(QKeySequence(Tr("Ctrl+N")));
  actionPage_Setup->setText(Tr("Page &Setup"));
  actionPrint->setText(Tr("&Print"));
  actionPrint->setShortcut(QKeySequence(Tr("Ctrl+P")));
  actionExport->setText(Tr("&Export"));
  actionExport->setShortcut(QKeySequence(Tr("Ctrl+E")));
  actionClose->setText(Tr("&Close"));
  actionClose->setShortcut(QKeySequence(Tr("Ctrl+W")));
  actionPreferences->setText(Tr("&Preferences"));
  actionHideToolbarText->setText(Tr("Hide Toolbar Text"));
  actionHideOptions->setText(Tr("Hide Options"));
  actionExport_KML->setText(Tr("Export KML"));
  actionAbout->setText(Tr("&About"));
  actionHelp->setText(Tr("Help"));
  actionUpdate->setText(Tr("Check for &Updates"));
  actionFeedback->setText(Tr("Provide &Feedback"));
  actionShowAdvPDetailsOpt->setText(Tr("Advanced probe details"));
  actionShowAdvTDetailsOpt->setText(Tr("Advanced trace details"));

  ProtocolGroupBox->setTitle(Tr("Protocol"));
  ICMPRadioButton->setText(Tr("ICMP"));
  TCPRadioButton->setText(Tr("TCP"));
  BasicTCPCheckBox->setText(Tr("NAT-friendly"));
  // The only tooltip in the form explains the slower NAT-friendly mode.
  BasicTCPCheckBox->setToolTip(
      Tr("NAT-friendly mode is slower, but more compatible with "
         "networks whose NAT implementation is problematic."));
  UDPRadioButton->setText(Tr("UDP"));
  SourcePortGroupBox->setTitle(Tr("Source Port"));
  RandomSPortCheckBox->setText(Tr("Random"));
  TracingModeGroupBox->setTitle(Tr("Tracing Mode"));
  TModeNoneRadioButton->setText(Tr("Default"));
  TModeAdaptRadioButton->setText(Tr("Adaptive"));
  TModeFINRadioButton->setText(Tr("FIN Packets Only"));
  PLengthGroupBox->setTitle(Tr("Length of packet"));
  SmartLengthCheckBox->setText(Tr("Smart"));
  LifetimeGroupBox->setTitle(Tr("Lifetime"));
  // These unit labels sit to the right of their spin boxes through SpinRow.
  LifetimeUnitLabel->setText(Tr("milliseconds"));
  ToSGroupBox->setTitle(Tr("Type-of-Service"));
  NoneTosRadioButton->setText(Tr("Unspecified"));
  MinDelayRadioButton->setText(Tr("Minimize-Delay"));
  MaxTTLGroupBox->setTitle(Tr("Maximum TTL"));
  InitSeqNumGroupBox->setTitle(Tr("Initial Sequence Number"));
  RandomISeqNumCheckBox->setText(Tr("Random"));
  WAheadLimitGroupBox->setTitle(Tr("Work-ahead Limit"));
  WAheadLimitUnitLabel->setText(Tr("TTLs"));
  MinScatterGroupBox->setTitle(Tr("Minimum Scatter"));
  MinScatterUnitLabel->setText(Tr("milliseconds"));
  ProbesPerTTLGroupBox->setTitle(Tr("Probes per TTL"));
  MinPpTTLLabel->setText(Tr("Minimum:"));
  MaxPpTTLLabel->setText(Tr("Maximum:"));
  StopICMPCheckBox->setText(Tr("Stop on control messages (ICMP)"));

  // The menu bar entries are the menus' menuAction items, which show these titles.
  menuFile->setTitle(Tr("&File"));
  menuView->setTitle(Tr("&View"));
  menuHelp->setTitle(Tr("&Help"));
}
