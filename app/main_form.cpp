/*
 * Implements the main trace window. The constructor starts a per-window engine thread and builds
 * the form. It also connects the option widgets and menu actions, and joins the ASN resolver that
 * all windows share by reference count, creating it if needed. Options come from stored settings,
 * or, for a window opened with File > New, from the window it was opened from. The first
 * activation restores the panel folds and fits the route map, and closing stops any trace and
 * writes window and inspector settings back. Windows made by newwindow stay in openedWindows until
 * DestroyOpenedWindows deletes them, and the destructor tears down the synopsis worker, the engine
 * thread and the resolver session in that order.
 */
#include "app/main_form.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "common/animation_frame.h"
#include "common/inspector_panel.h"
#include "common/log_writer.h"
#include "common/settings_store.h"
#include "engine/session.h"
#include "report/control/report_tabs_frame.h"
#include "report/graph/latency_graph_view.h"
#include "report/tree/report_tree_delegate.h"
#include "services/asn_resolver.h"
#include "services/engine_events.h"
#include "services/synopsis_generator.h"
#include "services/version_checker.h"
#include "services/vkt_thread.h"

namespace {

// Default width of the options pane; OptionsPaneWidth raises it when the panels' rows need more.
constexpr int kOptionsPaneWidth = 230;
constexpr int kReportPaneWidth = 600;
// Half the pixel size of the map images.
constexpr qint64 kMapWidth = 2549;
constexpr qint64 kMapHeight = 1654;
// MapFitRectangle leaves this many pixels at the bottom of the tree's area uncovered, then trims
// kMapFitTrim more from whichever side is too long for the map's shape.
constexpr int kMapFitBottomMargin = 80;
constexpr int kMapFitTrim = 25;

// Windows made by newwindow, oldest first; the first window is created on main's stack and is
// never appended here.
QList<MainForm *> openedWindows;

// Looks text up in the "MainFormClass" context.
QString Tr(const char *text) {
  return QCoreApplication::translate("MainFormClass", text);
}

// The action text itself is the state and is compared with this string, so every comparison must
// use the same translated text.
QString HideToolbarText() {
  return Tr("Hide Toolbar Text");
}
QString HideOptionsText() {
  return Tr("Hide Options");
}

// Folds and disables an advanced panel, or enables and unfolds it.
void SetPanelEnabled(QInspectorPanel *panel, bool en) {
  if (!en && panel->isExpanded()) panel->setExpanded(false);
  panel->setEnabled(en);
  if (en && !panel->isExpanded()) panel->setExpanded(true);
}

}  // namespace

// Kept in a std::function so the check that LoadInspectorSettings calls can be replaced; it
// defaults to RawTcpProbingPossible.
std::function<bool()> MainForm::rawTcpProbingPossible = RawTcpProbingPossible;

// Returns nullopt when the tree is too small, including when its height is 80 or less. Example: a
// tree of 800 by 600 at (10, 20) gives a height of 520; 1654 × 800 = 1,323,200 is less than 2549 ×
// 520 = 1,325,480, so the height is trimmed to 495 and the result is (10, 20, 800, 495).
std::optional<QRect> MapFitRectangle(const QRect &tree) {
  const int width = tree.width();
  const int height = tree.height() - kMapFitBottomMargin;
  if (width <= 0 || height <= 0) return std::nullopt;
  // 1654 / H against 2549 / W, without division.
  const qint64 tallness = kMapHeight * width;
  const qint64 wideness = kMapWidth * height;
  QRect fit(tree.left(), tree.top(), width, height);
  // Greater tallness means the area is wider than the map's shape, so the width is trimmed; the
  // opposite trims the height, and an exact match is kept whole.
  if (tallness > wideness) {
    if (width <= kMapFitTrim) return std::nullopt;
    fit.setWidth(width - kMapFitTrim);
  } else if (tallness < wideness) {
    if (height <= kMapFitTrim) return std::nullopt;
    fit.setHeight(height - kMapFitTrim);
  }
  return fit;
}

MainForm::MainForm(QWidget *parent, Qt::WindowFlags flags, MainForm *templateWindow)
    : QMainWindow(parent, flags), templateWindow(templateWindow) {
  // Owned by the window and deleted in the destructor; page setup edits it in place.
  printer = new QPrinter(QPrinter::ScreenResolution);

  engineThread = new VKTThread(this);
  // Queued: the end of a run is handled on this thread, after the run's last posted events.
  connect(engineThread, &VKTThread::runEnded, this, &MainForm::EngineRunEnded,
          Qt::QueuedConnection);
  engineThread->start();

  // Deleted by hand in the destructor, after the resolver has released it.
  lookupSession = new VKTSession();
  lookupSession->owner = this;

  form.setupUi(this);

  // Only windows from newwindow have a template. They take its size, while stored geometry is
  // restored only for a window without one.
  if (templateWindow) resize(templateWindow->width(), templateWindow->height());

  form.OptionsScroll->setWidget(form.OptionsFrame);
  form.OptionsScroll->setWidgetResizable(true);
  // The trailing stretch keeps the panels at the top when the pane is taller than they are.
  form.optionsLayout->addStretch();
  // Must run before setSizes so that OptionsPaneWidth sees the fitted minimum width.
  FitOptionsPane();
  form.CentralSplitter->setSizes({OptionsPaneWidth(), kReportPaneWidth});
  // Only the options pane can collapse to zero width, which hideShowOptions and splitterMoved
  // treat as hidden.
  form.CentralSplitter->setCollapsible(0, true);
  form.CentralSplitter->setCollapsible(1, false);

  form.StandartOptionsFrame->setTitle(Tr("Standard Options"));
  form.AdvPDetailsFrame->setTitle(Tr("Advanced Probe Details"));
  form.AdvTDetailsFrame->setTitle(Tr("Advanced Tracing Details"));

  BuildStatusBar();
  BuildBusyIndicator();
  BuildColumnsMenu();

  form.actionShowAdvPDetailsOpt->setCheckable(true);
  form.actionShowAdvTDetailsOpt->setCheckable(true);

  // A switch of radio buttons can call loadprotocolports more than once; each call reads only the
  // current radio state.
  connect(form.TCPRadioButton, &QRadioButton::toggled, this, &MainForm::loadprotocolports);
  connect(form.UDPRadioButton, &QRadioButton::toggled, this, &MainForm::loadprotocolports);
  connect(form.actionHideToolbarText, &QAction::triggered, this, &MainForm::toggleToolbarText);
  connect(form.actionHideOptions, &QAction::triggered, this, &MainForm::hideShowOptions);
  connect(form.CentralSplitter, &QSplitter::splitterMoved, this, &MainForm::splitterMoved);
  connect(form.actionPreferences, &QAction::triggered, this, &MainForm::openpreferences);
  connect(form.actionClose, &QAction::triggered, this, &QWidget::close);
  connect(form.actionNew, &QAction::triggered, this, &MainForm::newwindow);
  connect(form.actionFeedback, &QAction::triggered, this, &MainForm::openfeedback);
  connect(form.actionHelp, &QAction::triggered, this, &MainForm::openhelp);
  connect(form.actionUpdate, &QAction::triggered, this, &MainForm::opencheckforupdates);
  connect(form.actionAbout, &QAction::triggered, this, &MainForm::openaboutdialog);
  connect(form.actionPage_Setup, &QAction::triggered, this, &MainForm::pagesetupactionhandler);
  connect(form.actionShowAdvPDetailsOpt, &QAction::toggled, this, &MainForm::TogglePDOptions);
  connect(form.actionShowAdvTDetailsOpt, &QAction::toggled, this, &MainForm::ToggleTDOptions);
  // Leaving TCP clears BasicTCPCheckBox.
  connect(form.TCPRadioButton, &QRadioButton::toggled, this, &MainForm::CheckTCPBasicState);

  // Later windows raise the shared resolver's count, and each destructor lowers it and deletes the
  // resolver at zero. It exists before the settings load, so LoadGeneralSettings finds it and
  // applies the data sources.
  if (ASNResolver::instance) {
    ++ASNResolver::instance->refCount;
  } else {
    ASNResolver::instance =
        new ASNResolver(nullptr, ReadGeneralSettings().asnDataSource, ASNResolver::RunningWorkers);
  }

  // The radio and action signals are already connected at this point, so loading the settings also
  // fills the ports and runs the panel toggles.
  LoadInspectorSettings();
  LoadGeneralSettings();

  WriteLog(1, QStringLiteral("Creating of main window"));

  ReportTabsFrame *frame = form.ReportFrame;
  connect(ASNResolver::instance, &ASNResolver::ipresolved, frame, &ReportTabsFrame::IPResolved);
  connect(ASNResolver::instance, &ASNResolver::nameaquired, frame, &ReportTabsFrame::NameAcquired);
  connect(ASNResolver::instance, &ASNResolver::geounavailable, this, &MainForm::GeoUnavailable);
  QMapRouter *map = frame->form.MapFrame;
  connect(ASNResolver::instance, &ASNResolver::geolocated, map, &QMapRouter::GeolocationIsFound);
  connect(ASNResolver::instance, &ASNResolver::ipresolved, map, &QMapRouter::ASNIsFound);
  connect(ASNResolver::instance, &ASNResolver::nameaquired, map, &QMapRouter::HostnameIsFound);

  connect(form.actionExport, &QAction::triggered, frame, &ReportTabsFrame::exportactionhandler);
  connect(form.actionExport_KML, &QAction::triggered, frame, &ReportTabsFrame::kmlexporthandler);
  connect(form.actionPrint, &QAction::triggered, frame, &ReportTabsFrame::printactionhandler);
  // Connects the on_<object>_<signal> slots, such as on_SPortSpinBox_valueChanged, by object name.
  QMetaObject::connectSlotsByName(this);

  versionChecker = new VersionChecker(this);

  // A new window copies the toolbar text and height from its template instead of reading settings,
  // and starts no version check.
  if (templateWindow) {
    form.actionHideToolbarText->setText(templateWindow->form.actionHideToolbarText->text());
    toolbarHeight = templateWindow->toolbarHeight;
    form.mainToolBar->setToolButtonStyle(templateWindow->form.mainToolBar->toolButtonStyle());
  } else {
    if (!ReadUpdateCheckDisabled()) StartVersionCheck();
    const WindowSettings window = ReadWindowSettings();
    if (!window.geometry.isEmpty()) restoreGeometry(window.geometry);
    if (!window.layout.isEmpty()) form.CentralSplitter->restoreState(window.layout);
    // Brings the Hide/Show Options text in line with the restored splitter.
    splitterMoved();
    form.actionHideToolbarText->setText(window.toolbarTextVisible ? HideToolbarText()
                                                                  : Tr("Show Toolbar Text"));
    toolbarHeight = window.toolbarTextVisible ? kToolbarHeightWithText : kToolbarHeightIconsOnly;
    form.mainToolBar->setToolButtonStyle(window.toolbarTextVisible ? Qt::ToolButtonTextUnderIcon
                                                                   : Qt::ToolButtonIconOnly);
  }
  ApplyToolbarHeight();

  // The destructor clears frame->synopsisGenerator before deleting the generator, so the frame
  // holds no pointer to it afterwards.
  synopsisGenerator = new SynopsisGenerator(this);
  frame->synopsisGenerator = synopsisGenerator;
  synopsisGenerator->display = [frame](QEvent::Type type, const QString &status) {
    frame->SynopsisStateChanged(type, status);
  };
}

MainForm::~MainForm() {
  // The synopsis worker stops first: a generation under way is told to stop and waited for.
  form.ReportFrame->synopsisGenerator = nullptr;
  delete synopsisGenerator;
  synopsisGenerator = nullptr;
  // The engine thread's destructor stops a running trace and joins the thread.
  engineThread->requestStop();
  engineThread->waitForTrace(-1);
  engineThread->releaseSession();
  delete engineThread;
  engineThread = nullptr;

  // This window's session is released from the resolver before lookupSession is deleted below.
  if (ASNResolver *resolver = ASNResolver::instance) {
    // Requests that would report through this window's lookup session go with it.
    resolver->releaseSession(lookupSession);
    if (--resolver->refCount == 0) delete resolver;
  }
  delete lookupSession;
  lookupSession = nullptr;
  delete printer;
  // Removes this window if newwindow listed it; for a window deleted by DestroyOpenedWindows,
  // takeFirst has already taken it out.
  openedWindows.removeAll(this);
  WriteLog(1, QStringLiteral("Closing of main window"));
}

const QList<MainForm *> &MainForm::OpenedWindows() {
  return openedWindows;
}

// takeFirst removes each window before deleting it, so the destructor's removeAll finds nothing to
// change. Deletion runs oldest first, in the order newwindow appended the windows.
void MainForm::DestroyOpenedWindows() {
  while (!openedWindows.isEmpty()) delete openedWindows.takeFirst();
}

void MainForm::BuildStatusBar() {
  auto *frame = new QFrame(form.statusBar);
  frame->setFixedSize(300, 16);
  frame->setFrameShape(QFrame::Panel);
  frame->setFrameShadow(QFrame::Sunken);
  statusCaption = new QLabel(frame);
  // The children are placed by fixed geometry inside the 300 by 16 frame: the caption from 0, the
  // LED at 81, the text from 108.
  statusCaption->setGeometry(0, 0, 80, 16);
  statusCaption->setStyleSheet(QStringLiteral("font-size:11px;"));
  statusCaption->setText(Tr("  Target Port:"));
  statusLed = new QLabel(frame);
  statusLed->setGeometry(81, 0, 16, 16);
  statusLed->setPixmap(QPixmap(QStringLiteral(":/new/leds/Resources/redled.png")));
  statusText = new QLabel(frame);
  statusText->setGeometry(108, 0, 212, 16);
  statusText->setStyleSheet(QStringLiteral("font-size:11px;"));
  statusText->setText(Tr("No data"));
  form.statusBar->addWidget(frame);
  statusBarProgress = new QProgressBar(form.statusBar);
  statusBarProgress->setObjectName(QStringLiteral("StatusBarProgress"));
  statusBarProgress->setFixedSize(100, 16);
  // Stays hidden until ShowBusy(true).
  statusBarProgress->hide();
  form.statusBar->addPermanentWidget(statusBarProgress);
}

void MainForm::BuildBusyIndicator() {
  animation = new AnimationFrame(form.ReportFrame->form.frame);
  animation->setObjectName(QStringLiteral("Animation"));
  animation->setFixedSize(32, 18);
  // The arg call pads to two digits: 1 gives indicator01.png and 12 gives indicator12.png;
  // indicator00 is the idle image.
  for (int n = 1; n <= 12; ++n) {
    animation->addFrame(
        QStringLiteral(":/new/animat/Resources/indicator%1.png").arg(n, 2, 10, QLatin1Char('0')));
  }
  animation->setIdleImage(QStringLiteral(":/new/animat/Resources/indicator00.png"));
  form.ReportFrame->form.hboxLayout->addWidget(animation);
}

CRVRepModel &MainForm::ReportModel() {
  return engineThread->model;
}

// ICMP is the fallback when neither TCP nor UDP is checked.
const char *MainForm::ProbeProtocol() const {
  if (form.TCPRadioButton->isChecked()) return "tcp";
  if (form.UDPRadioButton->isChecked()) return "udp";
  return "icmp";
}

std::array<QWidget *, 3> MainForm::OptionPanels() {
  return {form.StandartOptionsFrame, form.AdvPDetailsFrame, form.AdvTDetailsFrame};
}

void MainForm::ShowBusy(bool busy) {
  if (busy) {
    animation->start();
    // A range of 0 to 0 makes QProgressBar show its busy animation; setting 0 to 1 ends it.
    statusBarProgress->setRange(0, 0);
    statusBarProgress->show();
  } else {
    animation->stop();
    statusBarProgress->setRange(0, 1);
    statusBarProgress->hide();
  }
}

void MainForm::BuildColumnsMenu() {
  ReportTabsFrame *frame = form.ReportFrame;
  columnsMenu = new QMenu(QCoreApplication::translate("MainWindow", "&Columns"), this);
  columnsMenu->setObjectName(QStringLiteral("columnsMenu"));
  // Column 0 gets no entry, so this menu cannot hide it.
  for (int c = 1; c < ReportTabsFrame::kColumnCount; ++c)
    columnsMenu->addAction(frame->columnActions[c]);
  columnsMenu->addSeparator();
  columnsMenu->addAction(frame->showAllAction);
  // Placed in the View menu just before Preferences.
  form.menuView->insertMenu(form.actionPreferences, columnsMenu);
}

void MainForm::LoadGeneralSettings() {
  const GeneralSettings general = ReadGeneralSettings();
  useUtcTimes = general.utcTime;
  // The first load checks both actions, which stores both keys through the panel toggles.
  form.actionShowAdvPDetailsOpt->setChecked(!general.advProbeDetailsDisabled);
  form.actionShowAdvTDetailsOpt->setChecked(!general.advTracingDetailsDisabled);
  SetLogLevel(general.logLevel);
  if (ASNResolver::instance) {
    // Skipped when no resolver exists; the constructor creates one before calling this.
    ASNResolver::instance->setAsnDataSource(AsnDataSource(general.asnDataSource));
    ASNResolver::instance->setGeoEnabled(general.geoEnabled);
    ASNResolver::instance->setGeoDataSource(general.geoQuillnet);
  }
  form.ReportFrame->EnableGeoFeatures(general.geoEnabled);
  form.ReportFrame->SetGeoDatasource(general.geoQuillnet);
  const QColor primary = form.ReportFrame->PrimaryGraphColor();
  form.ReportFrame->form.LatGraphView->SetBarColor(primary);
  form.ReportFrame->form.SmallLatencyGraphView->SetBarColor(primary);
  // Colour changes of the preferences show in the report tree at once.
  form.ReportFrame->delegate->ReloadColors();
  form.ReportFrame->form.TraceReportTree->viewport()->update();
}

void MainForm::LoadInspectorSettings() {
  const bool tcpPossible = rawTcpProbingPossible();
  const InspectorSettings v = ReadInspectorSettings(tcpPossible);
  switch (v.protocol) {
    case ProtocolIcmp: form.ICMPRadioButton->setChecked(true); break;
    case ProtocolTcp:
      form.TCPRadioButton->setChecked(true);
      form.BasicTCPCheckBox->setChecked(false);
      break;
    case ProtocolTcpNatFriendly:
      form.TCPRadioButton->setChecked(true);
      form.BasicTCPCheckBox->setChecked(true);
      break;
    case ProtocolUdp: form.UDPRadioButton->setChecked(true); break;
    // An unknown stored protocol leaves the radio buttons as the form set them.
    default: break;
  }
  // ICMP has no ports, so the source port group is disabled for it.
  form.SourcePortGroupBox->setEnabled(v.protocol != ProtocolIcmp);
  if (!tcpPossible) form.TCPRadioButton->setEnabled(false);
  // Runs after the protocol is chosen, so the port boxes get that protocol's defaults.
  loadprotocolports();

  // 0, 1 and 2 select none, adaptive and FIN; SaveInspectorSettings writes the same numbers.
  switch (v.tracingMode) {
    case 0: form.TModeNoneRadioButton->setChecked(true); break;
    case 1: form.TModeAdaptRadioButton->setChecked(true); break;
    case 2: form.TModeFINRadioButton->setChecked(true); break;
    default: break;
  }
  form.SmartLengthCheckBox->setChecked(v.smartLength);
  form.PLengthSpinBox->setValue(v.packetLength);
  form.LifetimeSpinBox->setValue(v.lifetime);
  (v.minimizeDelay ? form.MinDelayRadioButton : form.NoneTosRadioButton)->setChecked(true);
  form.MaxTTLSpinBox->setValue(v.maxTtl);
  form.RandomISeqNumCheckBox->setChecked(v.randomIsn);
  form.InitSeqNumSpinBox->setValue(v.isn);
  form.WAheadLimitSpinBox->setValue(v.workAheadLimit);
  form.MinScatterSpinBox->setValue(v.minScatter);
  form.MinPpTTLSpinBox->setValue(v.minProbes);
  form.MaxPpTTLSpinBox->setValue(v.maxProbes);
  form.StopICMPCheckBox->setChecked(v.stopOnIcmp);

  const Ui_ReportTabsFrameClass &charts = form.ReportFrame->form;
  charts.LabelsCheckBox->setChecked(v.chartLabels);
  // 0, 1 and 2 select stairs, bars and candles, matching SaveInspectorSettings.
  switch (v.chartKind) {
    case 0: charts.StairsRadioButton->setChecked(true); break;
    case 1: charts.BarsRadioButton->setChecked(true); break;
    case 2: charts.CandlesRadioButton->setChecked(true); break;
    default: break;
  }
  charts.MirroredCheckBox->setChecked(v.chartMirrored);
}

void MainForm::SaveInspectorSettings() {
  InspectorSettings v;
  // TCP with the NAT-friendly box checked is stored as a protocol value of its own.
  if (form.ICMPRadioButton->isChecked())
    v.protocol = ProtocolIcmp;
  else if (form.TCPRadioButton->isChecked())
    v.protocol = form.BasicTCPCheckBox->isChecked() ? ProtocolTcpNatFriendly : ProtocolTcp;
  else
    v.protocol = ProtocolUdp;
  // Any mode other than none or adaptive is stored as 2, the FIN mode.
  v.tracingMode = form.TModeNoneRadioButton->isChecked()    ? 0
                  : form.TModeAdaptRadioButton->isChecked() ? 1
                                                            : 2;
  v.smartLength = form.SmartLengthCheckBox->isChecked();
  v.packetLength = form.PLengthSpinBox->value();
  v.lifetime = form.LifetimeSpinBox->value();
  v.minimizeDelay = form.MinDelayRadioButton->isChecked();
  v.maxTtl = form.MaxTTLSpinBox->value();
  v.randomIsn = form.RandomISeqNumCheckBox->isChecked();
  v.isn = form.InitSeqNumSpinBox->value();
  v.workAheadLimit = form.WAheadLimitSpinBox->value();
  v.minScatter = form.MinScatterSpinBox->value();
  v.minProbes = form.MinPpTTLSpinBox->value();
  v.maxProbes = form.MaxPpTTLSpinBox->value();
  v.stopOnIcmp = form.StopICMPCheckBox->isChecked();
  const Ui_ReportTabsFrameClass &charts = form.ReportFrame->form;
  v.chartLabels = charts.LabelsCheckBox->isChecked();
  // Any chart kind other than stairs or bars is stored as 2, candles.
  v.chartKind = charts.StairsRadioButton->isChecked() ? 0
                : charts.BarsRadioButton->isChecked() ? 1
                                                      : 2;
  v.chartMirrored = charts.MirroredCheckBox->isChecked();
  WriteInspectorSettings(v);
}

void MainForm::loadprotocolports() {
  // Set while the defaults are written, so the port widgets' change signals do not mark the source
  // port as edited by the user.
  loadingPorts = true;
  std::optional<PortProtocol> protocol;
  if (form.TCPRadioButton->isChecked())
    protocol = PortProtocol::Tcp;
  else if (form.UDPRadioButton->isChecked())
    protocol = PortProtocol::Udp;
  // ICMP leaves every port untouched.
  if (protocol) {
    const PortDefaults ports = ReadPortDefaults(*protocol);
    // A port the user changed is kept across protocol switches; only untouched ports take the
    // stored defaults.
    if (!sourcePortEditedByUser) {
      form.SPortSpinBox->setValue(ports.source);
      form.RandomSPortCheckBox->setChecked(ports.randomSource);
    }
    if (!form.ReportFrame->portEditedByUser)
      form.ReportFrame->form.TargetPortSpinBox->setValue(ports.destination);
  }
  loadingPorts = false;
}

void MainForm::CheckTCPBasicState(bool en) {
  if (!en) form.BasicTCPCheckBox->setChecked(false);
}

void MainForm::toggleToolbarText() {
  // The action text is the state: it reads "Hide Toolbar Text" while the text is shown.
  if (form.actionHideToolbarText->text() == HideToolbarText()) {
    form.actionHideToolbarText->setText(Tr("Show Toolbar Text"));
    toolbarHeight = kToolbarHeightIconsOnly;
    form.mainToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  } else {
    form.actionHideToolbarText->setText(HideToolbarText());
    toolbarHeight = kToolbarHeightWithText;
    form.mainToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  }
  ApplyToolbarHeight();
}

void MainForm::ApplyToolbarHeight() {
  QToolBar *bar = form.mainToolBar;
  // The fixed height overrides the toolbar's own sizing, and the geometry call stretches it to the
  // window's width; event() repeats this on every resize.
  bar->setFixedHeight(toolbarHeight);
  bar->setGeometry(bar->x(), bar->y(), width(), toolbarHeight);
}

void MainForm::TogglePDOptions(bool en) {
  // The new state is written at once, so the stored setting follows the menu without waiting for
  // close.
  SetPanelEnabled(form.AdvPDetailsFrame, en);
  WriteAdvancedPanelDisabled(AdvancedPanel::ProbeDetails, !en);
}

void MainForm::ToggleTDOptions(bool en) {
  SetPanelEnabled(form.AdvTDetailsFrame, en);
  WriteAdvancedPanelDisabled(AdvancedPanel::TracingDetails, !en);
}

void MainForm::hideShowOptions() {
  const int w = width();
  // Hiding collapses the options pane to 0 and gives the report the whole width. Showing gives,
  // for example, 230 and 770 in a 1000-pixel window.
  if (form.actionHideOptions->text() == HideOptionsText())
    form.CentralSplitter->setSizes({0, w});
  else
    form.CentralSplitter->setSizes({OptionsPaneWidth(), w - OptionsPaneWidth()});
  splitterMoved();
}

// The option panels never scroll sideways: a focused widget at the right edge would scroll the
// labels and values off at the left. The pane is at least as wide as the panels' widest row and
// the vertical scroll bar beside them.
void MainForm::FitOptionsPane() {
  QScrollArea *scroll = form.OptionsScroll;
  form.OptionsFrame->ensurePolished();
  // If the rows need 200, the bar 15 and the frame 1 per side, the minimum is 218, and
  // OptionsPaneWidth still returns 230.
  const int rows = form.OptionsFrame->minimumSizeHint().width();
  const int bar = scroll->verticalScrollBar()->sizeHint().width();
  scroll->setMinimumWidth(rows + bar + 2 * scroll->frameWidth());
}

// 230 pixels where the rows fit, else what they need.
int MainForm::OptionsPaneWidth() const {
  return std::max(kOptionsPaneWidth, form.OptionsScroll->minimumWidth());
}

void MainForm::splitterMoved() {
  // value(0) gives 0 for an empty list, which also counts as closed.
  const bool open = form.CentralSplitter->sizes().value(0) != 0;
  form.actionHideOptions->setText(open ? HideOptionsText() : Tr("Show Options"));
}

void MainForm::newwindow() {
  // No parent, so each window is top-level; closing only hides it, and DestroyOpenedWindows
  // deletes it after the event loop ends.
  auto *window = new MainForm(nullptr, {}, this);
  openedWindows.append(window);
  window->show();
}

void MainForm::pagesetupactionhandler() {
  // Changes to the page layout stay in printer for as long as the window lives.
  QPageSetupDialog dialog(printer, this);
  dialog.exec();
}

void MainForm::on_SPortSpinBox_valueChanged(int) {
  SourcePortEdited();
}

void MainForm::on_RandomSPortCheckBox_stateChanged(int) {
  SourcePortEdited();
}

void MainForm::SourcePortEdited() {
  // Edits made while loadprotocolports writes defaults are not counted.
  if (!loadingPorts) sourcePortEditedByUser = true;
}

void MainForm::setAutoconfiguredPorts(int sport, int dport) {
  form.SPortSpinBox->setValue(sport);
  form.ReportFrame->form.TargetPortSpinBox->setValue(dport);
}

void MainForm::GeoUnavailable(bool quillnet, int reportSessId) {
  // Reports whose session id is not this window's current sessId are ignored.
  if (reportSessId != sessId) return;
  const QString text = quillnet ? Tr("Quillnet did not return geocoding data.\nPlease try again "
                                     "later or select an\nalternative geocoding data source.")
                                : Tr("CAIDA did not return geocoding data.\nPlease try again "
                                     "later or select an\nalternative geocoding data source.");
  QMessageBox::warning(this, Tr("Corvane"), text, QMessageBox::Ok);
}

// The preferences, the about box, the web pages and the version check: main_form_web.cpp.

bool MainForm::event(QEvent *e) {
  // The base class handles every event first, and its result is returned unchanged.
  const bool result = QMainWindow::event(e);
  // firstActivation makes the restore run only once, on the first activation.
  if (e->type() == QEvent::WindowActivate && firstActivation) {
    ApplyFirstActivation();
  } else if (e->type() == QEvent::Resize) {
    ApplyToolbarHeight();
  }
  return result;
}

void MainForm::ApplyFirstActivation() {
  firstActivation = false;
  const WindowSettings window = ReadWindowSettings();
  form.StandartOptionsFrame->setExpanded(window.standardOptionsExpanded);
  // A disabled panel is folded and disabled whatever its saved fold; an enabled one takes its
  // saved fold.
  const auto restorePanel = [](QInspectorPanel *panel, bool disabled, bool expanded) {
    if (disabled) {
      if (panel->isExpanded()) panel->setExpanded(false);
      panel->setEnabled(false);
    } else {
      panel->setExpanded(expanded);
    }
  };
  restorePanel(form.AdvPDetailsFrame, ReadAdvancedPanelDisabled(AdvancedPanel::ProbeDetails),
               window.advProbeDetailsExpanded);
  restorePanel(form.AdvTDetailsFrame, ReadAdvancedPanelDisabled(AdvancedPanel::TracingDetails),
               window.advTracingDetailsExpanded);

  form.ReportFrame->LoadReportColumns();
  form.ReportFrame->form.TargetAddrComboBox->setFocus();

  // The route map is fitted to this rectangle when it is shown.
  mapFitRect = MapFitRectangle(form.ReportFrame->form.TraceReportTree->geometry());
  if (mapFitRect) {
    // QRect's right and bottom are inclusive: a rectangle at (10, 20) of 800 by 495 gives 809 and
    // 514.
    form.ReportFrame->form.MapFrame->ZoomToFit(mapFitRect->left(), mapFitRect->top(),
                                               mapFitRect->right(), mapFitRect->bottom());
  }
}

void MainForm::closeEvent(QCloseEvent *e) {
  // A closed window is only hidden (windows opened with File > New live until the program
  // ends): its trace must not run on where nobody sees or can stop it.
  ReportTabsFrame *frame = form.ReportFrame;
  // Pending target resolution is cancelled even when no trace is running.
  frame->CancelTargetResolution();
  if (frame->IsRunning() || engineThread->isTracing()) {
    StopSession();
    frame->SetIdleState();
  }
  form.ReportFrame->SaveReportColumns();
  WindowSettings window;
  window.standardOptionsExpanded = form.StandartOptionsFrame->isExpanded();
  window.advProbeDetailsExpanded = form.AdvPDetailsFrame->isExpanded();
  window.advTracingDetailsExpanded = form.AdvTDetailsFrame->isExpanded();
  window.geometry = saveGeometry();
  window.layout = form.CentralSplitter->saveState();
  // Stored from the action text, using the same test as toggleToolbarText.
  window.toolbarTextVisible = form.actionHideToolbarText->text() == HideToolbarText();
  WriteWindowSettings(window);
  SaveInspectorSettings();
  // The base handler accepts the event.
  QMainWindow::closeEvent(e);
}
