/*
 * Builds the tabbed preferences form in code, sizes it to its contents, then fills it from the
 * stored preferences. Each colour choice is held only as the text colour of its label: the "..."
 * buttons change it through a colour dialog, and values() reads it back. values() turns the
 * widgets into a Preferences record, which accept() writes before the main window reloads its
 * settings. The two reset slots skip that record and set the main window's option widgets to
 * InspectorSettings defaults directly.
 */
#include "app/preferences_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/main_form.h"
#include "common/named_object.h"

namespace {

// The context is the same text that BuildForm gives the dialog as its object name, so every string
// of this form is looked up under one context.
QString Tr(const char *text) {
  return QCoreApplication::translate("PreferencesDialogClass", text);
}

// Port boxes cover the whole 16-bit range, 0 to 65535; setValue clamps a stored port outside that
// range when it is loaded.
QSpinBox *PortBox(QWidget *parent, const char *name) {
  auto *box = Named(new QSpinBox(parent), name);
  box->setRange(0, 65535);
  return box;
}

// Appends a new page as the next tab, so the tabs appear in call order: General, Ports, Display,
// Geo, Data Sources.
QWidget *Tab(QTabWidget *tabs, const char *name, const char *title) {
  auto *tab = Named(new QWidget(tabs), name);
  tabs->addTab(tab, Tr(title));
  return tab;
}

// A colour row of the Display tab: the label whose text colour holds the colour, and its "..."
// button.
void ColorRow(QGridLayout *grid, int row, QLabel *label, QPushButton *button) {
  // Column 0 holds the label and column 1 its 30-pixel button, one colour per row.
  button->setFixedWidth(30);
  grid->addWidget(label, row, 0);
  grid->addWidget(button, row, 1);
}

// Keeps only red, green and blue; the colour's alpha is not stored.
RgbSetting Rgb(const QColor &color) {
  return {color.red(), color.green(), color.blue()};
}

}  // namespace

// Reads the Active group only, which is enough because SetLabelColor writes the same colour to
// every group.
QColor LabelColor(const QLabel *label) {
  return label->palette().color(QPalette::Active, QPalette::WindowText);
}

// All three colour groups get the colour, so the label shows it even while the dialog is inactive
// or disabled.
void SetLabelColor(QLabel *label, const QColor &color) {
  QPalette palette = label->palette();
  for (const QPalette::ColorGroup group :
       {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setColor(group, QPalette::WindowText, color);
  // palette() hands back a copy, so the changes show only once the palette is set again.
  label->setPalette(palette);
}

// Order matters: BuildForm creates the widgets and layout that FitToContent measures and Load
// fills. The colour buttons are connected here by hand, while the reset buttons are connected by
// name at the end of BuildForm.
PreferencesDialog::PreferencesDialog(MainForm *mainWindow, QWidget *parent)
    : QDialog(parent), mainWindow(mainWindow) {
  BuildForm();
  FitToContent();
  Load(ReadPreferences());
  connect(PrimGraphColorButton, &QPushButton::clicked, this,
          &PreferencesDialog::changprimgraphcolor);
  connect(NeglectedColorButton, &QPushButton::clicked, this,
          &PreferencesDialog::changeanomalycolor1);
  connect(InspFirewallColorButton, &QPushButton::clicked, this,
          &PreferencesDialog::changeanomalycolor2);
  connect(FilterFirewallColorButton, &QPushButton::clicked, this,
          &PreferencesDialog::changeanomalycolor3);
  connect(BSDBugColorButton, &QPushButton::clicked, this, &PreferencesDialog::changeanomalycolor4);
}

// The form's sizes suit small fonts; with larger ones the tabs' contents need more room, and a
// dialog that clipped them would hide the time zone choice. It grows to what they need.
void PreferencesDialog::FitToContent() {
  // Measures what the built layout needs at the current font. For example, a need of 500 by 230
  // gives a fixed width of 500, heights from 230 to 270 and a start size of 500 by 244; a need of
  // 300 in height pins the minimum, maximum and start heights all to 300.
  const QSize needed = layout()->minimumSize();
  setMinimumSize(std::max(450, needed.width()), std::max(200, needed.height()));
  setMaximumSize(std::max(450, needed.width()), std::max(270, needed.height()));
  resize(std::max(450, needed.width()), std::max(244, needed.height()));
}

// Each widget is created with a parent, so the dialog owns it through Qt's parent-child tree. Each
// one gets an object name equal to its member's name.
void PreferencesDialog::BuildForm() {
  setObjectName(QStringLiteral("PreferencesDialogClass"));
  setWindowTitle(Tr("Preferences"));
  resize(450, 244);
  setMinimumSize(450, 200);
  setMaximumSize(450, 270);
  auto *layout = new QVBoxLayout(this);
  tabWidget = Named(new QTabWidget(this), "tabWidget");
  layout->addWidget(tabWidget);

  // General
  GeneralTab = Tab(tabWidget, "GeneralTab", "General");
  // Two-column grid: rows 0 and 3 span both columns, rows 1 and 2 pair a check box with its reset
  // button, and row 4 pairs the log level label with its box.
  auto *general = new QGridLayout(GeneralTab);
  // Only two radio buttons share this box, so once Load has run exactly one of UTC or Local is
  // checked.
  TimeGroupBox = Named(new QGroupBox(Tr("Time zone used"), GeneralTab), "TimeGroupBox");
  auto *time = new QHBoxLayout(TimeGroupBox);
  UTCRadioButton = Named(new QRadioButton(Tr("UTC"), TimeGroupBox), "UTCRadioButton");
  LocalRadioButton = Named(new QRadioButton(Tr("Local"), TimeGroupBox), "LocalRadioButton");
  time->addWidget(UTCRadioButton);
  time->addWidget(LocalRadioButton);
  general->addWidget(TimeGroupBox, 0, 0, 1, 2);
  EnableAdvPOptCheckBox =
      Named(new QCheckBox(Tr("Enable Advanced Probe Details Options"), GeneralTab),
            "EnableAdvPOptCheckBox");
  AdvPResetButton = Named(new QPushButton(Tr("Restore Defaults"), GeneralTab), "AdvPResetButton");
  general->addWidget(EnableAdvPOptCheckBox, 1, 0);
  general->addWidget(AdvPResetButton, 1, 1);
  EnableAdvTOptCheckBox =
      Named(new QCheckBox(Tr("Enable Advanced Tracing Details Options"), GeneralTab),
            "EnableAdvTOptCheckBox");
  AdvTResetButton = Named(new QPushButton(Tr("Restore Defaults"), GeneralTab), "AdvTResetButton");
  general->addWidget(EnableAdvTOptCheckBox, 2, 0);
  general->addWidget(AdvTResetButton, 2, 1);
  EnableChkUpdCheckBox =
      Named(new QCheckBox(Tr("Enable automatic update check at startup"), GeneralTab),
            "EnableChkUpdCheckBox");
  general->addWidget(EnableChkUpdCheckBox, 3, 0, 1, 2);
  LogLevelLabel =
      Named(new QLabel(Tr("Debug logging level (zero disables)"), GeneralTab), "LogLevelLabel");
  LogLevelSpinBox = Named(new QSpinBox(GeneralTab), "LogLevelSpinBox");
  LogLevelSpinBox->setRange(0, 10);
  general->addWidget(LogLevelLabel, 4, 0);
  general->addWidget(LogLevelSpinBox, 4, 1);

  // Ports
  PortsTab = Tab(tabWidget, "PortsTab", "Ports");
  auto *ports = new QHBoxLayout(PortsTab);
  // Builds one protocol's group and returns its widgets through the reference parameters, so TCP
  // and UDP get identical layouts while each call sets its members. The groups sit side by side in
  // the Ports tab's row.
  const auto portGroup = [&](const char *name, const char *title, QLabel *&srcLabel,
                             const char *srcLabelName, QSpinBox *&src, const char *srcName,
                             QLabel *&dstLabel, const char *dstLabelName, QSpinBox *&dst,
                             const char *dstName, QCheckBox *&random, const char *randomName) {
    auto *box = Named(new QGroupBox(Tr(title), PortsTab), name);
    auto *grid = new QGridLayout(box);
    srcLabel = Named(new QLabel(Tr("Source:"), box), srcLabelName);
    src = PortBox(box, srcName);
    dstLabel = Named(new QLabel(Tr("Destination:"), box), dstLabelName);
    dst = PortBox(box, dstName);
    random = Named(new QCheckBox(Tr("Random Source"), box), randomName);
    grid->addWidget(srcLabel, 0, 0);
    grid->addWidget(src, 0, 1);
    grid->addWidget(dstLabel, 1, 0);
    grid->addWidget(dst, 1, 1);
    grid->addWidget(random, 2, 0, 1, 2);
    ports->addWidget(box);
    return box;
  };
  DefTCPGroupBox =
      portGroup("DefTCPGroupBox", "Default TCP Ports", TCPSrcPortLabel, "TCPSrcPortLabel",
                TCPSrcSpinBox, "TCPSrcSpinBox", TCPDstPortLabel, "TCPDstPortLabel", TCPDstSpinBox,
                "TCPDstSpinBox", RandomTCPSrcCheckBox, "RandomTCPSrcCheckBox");
  DefUDPGroupBox =
      portGroup("DefUDPGroupBox", "Default UDP Ports", UDPSrcPortLabel, "UDPSrcPortLabel",
                UDPSrcSpinBox, "UDPSrcSpinBox", UDPDstPortLabel, "UDPDstPortLabel", UDPDstSpinBox,
                "UDPDstSpinBox", RandomUDPSrcCheckBox, "RandomUDPSrcCheckBox");

  // Display
  DisplayTab = Tab(tabWidget, "DisplayTab", "Display");
  auto *display = new QVBoxLayout(DisplayTab);
  GraphColorsGroupBox = Named(new QGroupBox(Tr("Graph Colors"), DisplayTab), "GraphColorsGroupBox");
  auto *graph = new QGridLayout(GraphColorsGroupBox);
  PrimGraphLabel =
      Named(new QLabel(Tr(" Primary Graph Color"), GraphColorsGroupBox), "PrimGraphLabel");
  PrimGraphColorButton =
      Named(new QPushButton(Tr("..."), GraphColorsGroupBox), "PrimGraphColorButton");
  ColorRow(graph, 0, PrimGraphLabel, PrimGraphColorButton);
  display->addWidget(GraphColorsGroupBox);
  groupBox = Named(new QGroupBox(Tr("Path Anomaly Colors"), DisplayTab), "groupBox");
  auto *anomaly = new QGridLayout(groupBox);
  NeglectedLabel =
      Named(new QLabel(Tr("Neglected (No reply packets received)"), groupBox), "NeglectedLabel");
  NeglectedColorButton = Named(new QPushButton(Tr("..."), groupBox), "NeglectedColorButton");
  InspFirewallLabel = Named(new QLabel(Tr("Gateway may statefully inspect packets"), groupBox),
                            "InspFirewallLabel");
  InspFirewallColorButton = Named(new QPushButton(Tr("..."), groupBox), "InspFirewallColorButton");
  FilterFirewallLabel =
      Named(new QLabel(Tr("Gateway may implement a flag-based state filter"), groupBox),
            "FilterFirewallLabel");
  FilterFirewallColorButton =
      Named(new QPushButton(Tr("..."), groupBox), "FilterFirewallColorButton");
  BSDBugLabel =
      Named(new QLabel(Tr("Gateway may errantly reply with reused TTLs"), groupBox), "BSDBugLabel");
  BSDBugColorButton = Named(new QPushButton(Tr("..."), groupBox), "BSDBugColorButton");
  ColorRow(anomaly, 0, NeglectedLabel, NeglectedColorButton);
  ColorRow(anomaly, 1, InspFirewallLabel, InspFirewallColorButton);
  ColorRow(anomaly, 2, FilterFirewallLabel, FilterFirewallColorButton);
  ColorRow(anomaly, 3, BSDBugLabel, BSDBugColorButton);
  display->addWidget(groupBox);

  // Geo
  GeoTab = Tab(tabWidget, "GeoTab", "Geo");
  auto *geo = new QVBoxLayout(GeoTab);
  cb_GeoEnable =
      Named(new QCheckBox(Tr("Enable geocoding and mapping features"), GeoTab), "cb_GeoEnable");
  geo->addWidget(cb_GeoEnable);
  groupBox_2 = Named(new QGroupBox(Tr("Geocoding Data Source"), GeoTab), "groupBox_2");
  auto *geoSource = new QHBoxLayout(groupBox_2);
  rb_geodsQuillnet = Named(new QRadioButton(Tr("Quillnet"), groupBox_2), "rb_geodsQuillnet");
  rb_geodsCaida = Named(new QRadioButton(Tr("CAIDA"), groupBox_2), "rb_geodsCaida");
  geoSource->addWidget(rb_geodsQuillnet);
  geoSource->addWidget(rb_geodsCaida);
  geo->addWidget(groupBox_2);
  geo->addStretch();

  // Data Sources
  DataSourcesTab = Tab(tabWidget, "DataSourcesTab", "Data Sources");
  auto *sources = new QVBoxLayout(DataSourcesTab);
  ASNSrcGroupBox = Named(new QGroupBox(Tr("ASN/Network Source"), DataSourcesTab), "ASNSrcGroupBox");
  auto *asn = new QHBoxLayout(ASNSrcGroupBox);
  QuillnetRadioButton =
      Named(new QRadioButton(Tr("Quillnet"), ASNSrcGroupBox), "QuillnetRadioButton");
  RIPERadioButton = Named(new QRadioButton(Tr("RIPE NCC"), ASNSrcGroupBox), "RIPERadioButton");
  asn->addWidget(QuillnetRadioButton);
  asn->addWidget(RIPERadioButton);
  sources->addWidget(ASNSrcGroupBox);
  sources->addStretch();

  auto *buttons = new QHBoxLayout();
  buttons->addStretch();
  OkButton = Named(new QPushButton(Tr("OK"), this), "OkButton");
  CancelButton = Named(new QPushButton(Tr("Cancel"), this), "CancelButton");
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);

  // Return means OK wherever the focus is on the tabs: without a default button the dialog
  // would make the first button in focus order (a "Restore Defaults") the default, and the
  // buttons on the tabs would take Return while they have the focus. They act only when
  // clicked (or pressed with the space bar).
  OkButton->setDefault(true);
  for (QPushButton *button : tabWidget->findChildren<QPushButton *>())
    button->setAutoDefault(false);

  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // OK saves through accept(), once.
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  // A random source port makes the fixed one meaningless, so its box is disabled while the
  // matching check box is checked. The signal fires only when the state changes, which is why Load
  // also sets this directly.
  connect(RandomTCPSrcCheckBox, &QCheckBox::toggled, TCPSrcSpinBox, &QWidget::setDisabled);
  connect(RandomUDPSrcCheckBox, &QCheckBox::toggled, UDPSrcSpinBox, &QWidget::setDisabled);
  // Connects on_AdvPResetButton_clicked and on_AdvTResetButton_clicked to their buttons through
  // the object names set above; renaming either button's object name would leave its slot
  // unconnected without any error.
  QMetaObject::connectSlotsByName(this);
}

// The stored "disabled" flags are shown inverted as "Enable" check boxes, each colour is written
// into its label, and a geo source of 0 selects CAIDA while any other value selects Quillnet.
void PreferencesDialog::Load(const Preferences &v) {
  (v.utcTime ? UTCRadioButton : LocalRadioButton)->setChecked(true);
  EnableAdvPOptCheckBox->setChecked(!v.advProbeDetailsDisabled);
  EnableAdvTOptCheckBox->setChecked(!v.advTracingDetailsDisabled);
  EnableChkUpdCheckBox->setChecked(!v.updateCheckDisabled);
  LogLevelSpinBox->setValue(v.logLevel);
  TCPSrcSpinBox->setValue(v.tcpPorts.source);
  TCPDstSpinBox->setValue(v.tcpPorts.destination);
  RandomTCPSrcCheckBox->setChecked(v.tcpPorts.randomSource);
  // Also set directly, because setChecked emits toggled only on a change; otherwise the box's
  // enabled state would depend on how it started.
  TCPSrcSpinBox->setDisabled(v.tcpPorts.randomSource);
  UDPSrcSpinBox->setValue(v.udpPorts.source);
  UDPDstSpinBox->setValue(v.udpPorts.destination);
  RandomUDPSrcCheckBox->setChecked(v.udpPorts.randomSource);
  UDPSrcSpinBox->setDisabled(v.udpPorts.randomSource);
  // The colours come back out through LabelColor in values(), so while the dialog is open the
  // labels are their only store.
  SetLabelColor(PrimGraphLabel, v.colors.primaryGraph.color());
  SetLabelColor(NeglectedLabel, v.colors.neglected.color());
  SetLabelColor(InspFirewallLabel, v.colors.inspFirewall.color());
  SetLabelColor(FilterFirewallLabel, v.colors.filtFirewall.color());
  SetLabelColor(BSDBugLabel, v.colors.bcdBug.color());
  cb_GeoEnable->setChecked(v.geoEnabled);
  (v.geoDataSource != 0 ? rb_geodsQuillnet : rb_geodsCaida)->setChecked(true);
  // 2 (Team Cymru, set outside the dialog) checks neither choice.
  if (v.asnDataSource == 0)
    RIPERadioButton->setChecked(true);
  else if (v.asnDataSource != 2)
    QuillnetRadioButton->setChecked(true);
}

// Reverses Load: for the geo source, CAIDA stores 0 and Quillnet 1; for the AS source, Quillnet
// stores 1 and otherwise 0. Any Preferences field not set here keeps its default-constructed
// value.
Preferences PreferencesDialog::values() const {
  Preferences v;
  v.geoEnabled = cb_GeoEnable->isChecked();
  v.geoDataSource = rb_geodsCaida->isChecked() ? 0 : 1;
  v.utcTime = UTCRadioButton->isChecked();
  v.advProbeDetailsDisabled = !EnableAdvPOptCheckBox->isChecked();
  v.advTracingDetailsDisabled = !EnableAdvTOptCheckBox->isChecked();
  v.updateCheckDisabled = !EnableChkUpdCheckBox->isChecked();
  v.logLevel = LogLevelSpinBox->value();
  // A disabled source box still reports its value, so the fixed port is kept while random is on.
  v.tcpPorts = {TCPSrcSpinBox->value(), RandomTCPSrcCheckBox->isChecked(), TCPDstSpinBox->value()};
  v.udpPorts = {UDPSrcSpinBox->value(), RandomUDPSrcCheckBox->isChecked(), UDPDstSpinBox->value()};
  v.asnDataSource = QuillnetRadioButton->isChecked() ? 1 : 0;
  v.colors.primaryGraph = Rgb(LabelColor(PrimGraphLabel));
  v.colors.neglected = Rgb(LabelColor(NeglectedLabel));
  v.colors.inspFirewall = Rgb(LabelColor(InspFirewallLabel));
  v.colors.filtFirewall = Rgb(LabelColor(FilterFirewallLabel));
  v.colors.bcdBug = Rgb(LabelColor(BSDBugLabel));
  return v;
}

// Saving before QDialog::accept writes and applies the settings while the dialog is still open;
// Cancel goes to reject and writes nothing.
void PreferencesDialog::accept() {
  savesettings();
  QDialog::accept();
}

void PreferencesDialog::savesettings() {
  WritePreferences(values());
  // Time zone, panels, log level, AS and geolocation sources (on the shared lookup object, so
  // for every window's next lookups) and colours take effect at once.
  if (mainWindow) mainWindow->LoadGeneralSettings();
}

// Opens Qt's own colour dialog modally, starting at the label's current colour. Cancel or an
// invalid choice leaves the label unchanged.
void PreferencesDialog::pickLabelColor(QLabel *label) {
  QColorDialog dialog(LabelColor(label), this);
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted) return;
  const QColor chosen = dialog.selectedColor();
  if (chosen.isValid()) SetLabelColor(label, chosen);
}

// One slot per colour button, each passing its own label; the constructor pairs each button with
// its slot.
void PreferencesDialog::changprimgraphcolor() {
  pickLabelColor(PrimGraphLabel);
}
void PreferencesDialog::changeanomalycolor1() {
  pickLabelColor(NeglectedLabel);
}
void PreferencesDialog::changeanomalycolor2() {
  pickLabelColor(InspFirewallLabel);
}
void PreferencesDialog::changeanomalycolor3() {
  pickLabelColor(FilterFirewallLabel);
}
void PreferencesDialog::changeanomalycolor4() {
  pickLabelColor(BSDBugLabel);
}

// Writes the defaults straight into the main window's probe option widgets, so a later OK or
// Cancel neither saves nor undoes them. The numbers come from a default-constructed
// InspectorSettings; the random sequence and smart length boxes are checked and None is chosen for
// the type of service. Without a main window nothing happens.
void PreferencesDialog::on_AdvPResetButton_clicked() {
  if (!mainWindow) return;
  const InspectorSettings d;
  Ui_MainFormClass &f = mainWindow->form;
  f.InitSeqNumSpinBox->setValue(d.isn);
  f.RandomISeqNumCheckBox->setChecked(true);
  f.LifetimeSpinBox->setValue(d.lifetime);
  f.MaxTTLSpinBox->setValue(d.maxTtl);
  f.PLengthSpinBox->setValue(d.packetLength);
  f.SmartLengthCheckBox->setChecked(true);
  f.NoneTosRadioButton->setChecked(true);
}

// The same for the tracing options: scatter, probes per TTL and the work-ahead limit are taken
// from the defaults, and stopping on ICMP is checked.
void PreferencesDialog::on_AdvTResetButton_clicked() {
  if (!mainWindow) return;
  const InspectorSettings d;
  Ui_MainFormClass &f = mainWindow->form;
  f.MinScatterSpinBox->setValue(d.minScatter);
  f.MinPpTTLSpinBox->setValue(d.minProbes);
  f.MaxPpTTLSpinBox->setValue(d.maxProbes);
  f.StopICMPCheckBox->setChecked(true);
  f.WAheadLimitSpinBox->setValue(d.workAheadLimit);
}
