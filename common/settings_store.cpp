/*
 * Reads and writes the application's settings through SettingsStore, a thin wrapper over a
 * QSettings object in the user's native store, with every key inside one root group. Each free
 * Read or Write function opens its own short-lived store and moves one group of values between the
 * store and a plain struct. The struct's default-constructed values stand in for missing keys.
 * Reads pass integers through readInt and clamp most of them to fixed ranges, while writes store
 * the struct as given. Only WritePreferences calls sync; the other writers rely on QSettings
 * saving when the store is destroyed.
 */
#include "common/settings_store.h"

#include <QVariant>
#include <algorithm>

namespace keys = settings_keys;

// For example, column 3 and field "wid" give "reportcols/3/wid".
QString settings_keys::ReportColumnKey(int column, const char *field) {
  return QStringLiteral("reportcols/%1/%2").arg(column).arg(QLatin1String(field));
}

SettingsStore::SettingsStore()
    : settings(QSettings::NativeFormat, QSettings::UserScope,
               QString::fromLatin1(kSettingsOrganization),
               QString::fromLatin1(kSettingsApplication)) {
  // The group is never ended, so every key this store reads or writes lies under the root group.
  settings.beginGroup(QString::fromLatin1(kSettingsRootGroup));
}

bool SettingsStore::contains(const QString &key) const {
  return settings.contains(key);
}

// A missing key yields def, but a stored value that does not convert to an integer, such as text,
// yields 0 rather than def; readBool then gives false.
int SettingsStore::readInt(const QString &key, int def) const {
  const QVariant value = settings.value(key, def);
  bool ok = false;
  const int result = value.toInt(&ok);
  return ok ? result : 0;
}

// The clamp follows the parse, so an unreadable value becomes the minimum. For example, text
// stored as the packet length gives 0 and then 64, and a stored port of 70000 gives 65535.
int SettingsStore::readClamped(const QString &key, int def, int minimum, int maximum) const {
  return std::clamp(readInt(key, def), minimum, maximum);
}

// Booleans live as 1 or 0; any nonzero stored integer reads as true.
bool SettingsStore::readBool(const QString &key, bool def) const {
  return readInt(key, def ? 1 : 0) != 0;
}

QString SettingsStore::readText(const QString &key, const QString &def) const {
  return settings.value(key, def).toString();
}

// No default: a missing key gives an empty array.
QByteArray SettingsStore::readBytes(const QString &key) const {
  return settings.value(key).toByteArray();
}

void SettingsStore::writeInt(const QString &key, int value) {
  settings.setValue(key, value);
}

void SettingsStore::writeBool(const QString &key, bool value) {
  settings.setValue(key, value ? 1 : 0);
}

void SettingsStore::writeText(const QString &key, const QString &value) {
  settings.setValue(key, value);
}

void SettingsStore::writeBytes(const QString &key, const QByteArray &value) {
  settings.setValue(key, value);
}

// Flushes pending writes and returns the resulting status, such as an access error.
QSettings::Status SettingsStore::sync() {
  settings.sync();
  return settings.status();
}

QString SettingsStore::fileName() const {
  return settings.fileName();
}

// Raw TCP probing counts as possible only in Linux builds.
bool RawTcpProbingPossible() {
#ifdef __linux__
  return true;
#else
  return false;
#endif
}

// Missing keys take the defaults of a fresh InspectorSettings; protocol, tracing mode and chart
// kind are read unclamped.
InspectorSettings ReadInspectorSettings(bool rawTcpPossible) {
  const SettingsStore store;
  const InspectorSettings d;
  InspectorSettings v;
  v.protocol = store.readInt(keys::kProtocol, d.protocol);
  // Without raw TCP, both TCP protocol choices fall back to ICMP, so a stored TCP choice still
  // yields a protocol the build can run.
  if (!rawTcpPossible && (v.protocol == ProtocolTcp || v.protocol == ProtocolTcpNatFriendly)) {
    v.protocol = ProtocolIcmp;
  }
  v.tracingMode = store.readInt(keys::kTracingMode, d.tracingMode);
  v.smartLength = store.readBool(keys::kSmartLength, d.smartLength);
  v.packetLength = store.readClamped(keys::kPacketLength, d.packetLength, 64, 9000);
  v.lifetime = store.readClamped(keys::kLifetime, d.lifetime, 100, 100000);
  // The delay flag is kept under the type-of-service key.
  v.minimizeDelay = store.readBool(keys::kTypeOfService, d.minimizeDelay);
  v.maxTtl = store.readClamped(keys::kMaxTtl, d.maxTtl, 1, 255);
  v.randomIsn = store.readBool(keys::kRandomIsn, d.randomIsn);
  v.isn = store.readClamped(keys::kIsn, d.isn, 1, 65535);
  v.workAheadLimit = store.readClamped(keys::kWorkAheadLimit, d.workAheadLimit, 1, 255);
  v.minScatter = store.readClamped(keys::kMinScatter, d.minScatter, 1, 100);
  v.minProbes = store.readClamped(keys::kMinProbes, d.minProbes, 1, 100);
  v.maxProbes = store.readClamped(keys::kMaxProbes, d.maxProbes, 1, 100);
  v.stopOnIcmp = store.readBool(keys::kStopOnIcmp, d.stopOnIcmp);
  v.chartLabels = store.readBool(keys::kChartLabels, d.chartLabels);
  v.chartKind = store.readInt(keys::kChartKind, d.chartKind);
  v.chartMirrored = store.readBool(keys::kChartMirrored, d.chartMirrored);
  return v;
}

// Writes every field as given, without clamping; destroying the store at return saves the changes.
void WriteInspectorSettings(const InspectorSettings &v) {
  SettingsStore store;
  store.writeInt(keys::kProtocol, v.protocol);
  store.writeInt(keys::kTracingMode, v.tracingMode);
  store.writeBool(keys::kSmartLength, v.smartLength);
  store.writeInt(keys::kPacketLength, v.packetLength);
  store.writeInt(keys::kLifetime, v.lifetime);
  store.writeBool(keys::kTypeOfService, v.minimizeDelay);
  store.writeInt(keys::kMaxTtl, v.maxTtl);
  store.writeBool(keys::kRandomIsn, v.randomIsn);
  store.writeInt(keys::kIsn, v.isn);
  store.writeInt(keys::kWorkAheadLimit, v.workAheadLimit);
  store.writeInt(keys::kMinScatter, v.minScatter);
  store.writeInt(keys::kMinProbes, v.minProbes);
  store.writeInt(keys::kMaxProbes, v.maxProbes);
  store.writeBool(keys::kStopOnIcmp, v.stopOnIcmp);
  store.writeBool(keys::kChartLabels, v.chartLabels);
  store.writeInt(keys::kChartKind, v.chartKind);
  store.writeBool(keys::kChartMirrored, v.chartMirrored);
}

namespace {

struct PortKeys {
  const char *source;
  const char *randomSource;
  const char *destination;
};

// Any protocol other than TCP gets the UDP keys.
PortKeys PortKeysOf(PortProtocol protocol) {
  if (protocol == PortProtocol::Tcp) {
    return {keys::kTcpSourcePort, keys::kTcpRandomSource, keys::kTcpDestinationPort};
  }
  return {keys::kUdpSourcePort, keys::kUdpRandomSource, keys::kUdpDestinationPort};
}

// Keys are the prefix followed by r, g or b; each channel is clamped to 0..255, with the matching
// default channel as fallback.
RgbSetting ReadRgb(const SettingsStore &store, const char *prefix, const RgbSetting &def) {
  const QString p = QString::fromLatin1(prefix);
  return {store.readClamped(p + u'r', def.r, 0, 255), store.readClamped(p + u'g', def.g, 0, 255),
          store.readClamped(p + u'b', def.b, 0, 255)};
}

void WriteRgb(SettingsStore &store, const char *prefix, const RgbSetting &value) {
  const QString p = QString::fromLatin1(prefix);
  store.writeInt(p + u'r', value.r);
  store.writeInt(p + u'g', value.g);
  store.writeInt(p + u'b', value.b);
}

// Any panel other than ProbeDetails maps to the tracing-details key.
const char *PanelDisabledKey(AdvancedPanel panel) {
  return panel == AdvancedPanel::ProbeDetails ? keys::kAdvProbeDetailsDisabled
                                              : keys::kAdvTracingDetailsDisabled;
}

}  // namespace

PortDefaults DefaultPortsOf(PortProtocol protocol) {
  PortDefaults d;
  // Only the destination differs by protocol, 80 for TCP and 53 for UDP; source and random-source
  // keep the PortDefaults values.
  d.destination = protocol == PortProtocol::Tcp ? 80 : 53;
  return d;
}

PortDefaults ReadPortDefaults(PortProtocol protocol) {
  const SettingsStore store;
  const PortKeys k = PortKeysOf(protocol);
  const PortDefaults d = DefaultPortsOf(protocol);
  PortDefaults v;
  v.source = store.readClamped(k.source, d.source, 0, 65535);
  v.randomSource = store.readBool(k.randomSource, d.randomSource);
  v.destination = store.readClamped(k.destination, d.destination, 0, 65535);
  return v;
}

void WritePortDefaults(PortProtocol protocol, const PortDefaults &v) {
  SettingsStore store;
  const PortKeys k = PortKeysOf(protocol);
  store.writeInt(k.source, v.source);
  store.writeBool(k.randomSource, v.randomSource);
  store.writeInt(k.destination, v.destination);
}

DisplayColors ReadDisplayColors() {
  const SettingsStore store;
  const DisplayColors d;
  DisplayColors v;
  v.primaryGraph = ReadRgb(store, keys::kPrimaryGraphColor, d.primaryGraph);
  v.neglected = ReadRgb(store, keys::kNeglectedColor, d.neglected);
  v.inspFirewall = ReadRgb(store, keys::kInspFirewallColor, d.inspFirewall);
  v.filtFirewall = ReadRgb(store, keys::kFiltFirewallColor, d.filtFirewall);
  v.bcdBug = ReadRgb(store, keys::kBcdBugColor, d.bcdBug);
  return v;
}

void WriteDisplayColors(const DisplayColors &v) {
  SettingsStore store;
  WriteRgb(store, keys::kPrimaryGraphColor, v.primaryGraph);
  WriteRgb(store, keys::kNeglectedColor, v.neglected);
  WriteRgb(store, keys::kInspFirewallColor, v.inspFirewall);
  WriteRgb(store, keys::kFiltFirewallColor, v.filtFirewall);
  WriteRgb(store, keys::kBcdBugColor, v.bcdBug);
}

// Keeps 1 and 2 and maps every other value to 0; for example, 5 and -1 both give 0.
int NormalizedAsnDataSource(int stored) {
  return stored == 1 || stored == 2 ? stored : 0;
}

GeneralSettings ReadGeneralSettings() {
  const SettingsStore store;
  const GeneralSettings d;
  GeneralSettings v;
  v.utcTime = store.readBool(keys::kUtcTime, d.utcTime);
  v.advProbeDetailsDisabled =
      store.readBool(keys::kAdvProbeDetailsDisabled, d.advProbeDetailsDisabled);
  v.advTracingDetailsDisabled =
      store.readBool(keys::kAdvTracingDetailsDisabled, d.advTracingDetailsDisabled);
  v.logLevel = store.readClamped(keys::kLogLevel, d.logLevel, 0, 10);
  v.asnDataSource = NormalizedAsnDataSource(store.readInt(keys::kAsnDataSource, d.asnDataSource));
  v.geoEnabled = store.readBool(keys::kGeoEnabled, d.geoEnabled);
  // The geo data source key is read as a boolean; WritePreferences stores it as 1 or 0, so any
  // nonzero source reads as true.
  v.geoQuillnet = store.readBool(keys::kGeoDataSource, d.geoQuillnet);
  return v;
}

bool ReadAdvancedPanelDisabled(AdvancedPanel panel) {
  return SettingsStore().readBool(PanelDisabledKey(panel), false);
}

void WriteAdvancedPanelDisabled(AdvancedPanel panel, bool disabled) {
  SettingsStore().writeBool(PanelDisabledKey(panel), disabled);
}

bool ReadUpdateCheckDisabled() {
  return SettingsStore().readBool(keys::kUpdateCheckDisabled, false);
}

// The scope closes this store before ReadPortDefaults and ReadDisplayColors open their own.
Preferences ReadPreferences() {
  Preferences v;
  {
    const SettingsStore store;
    const Preferences d;
    v.utcTime = store.readBool(keys::kUtcTime, d.utcTime);
    v.advProbeDetailsDisabled =
        store.readBool(keys::kAdvProbeDetailsDisabled, d.advProbeDetailsDisabled);
    v.advTracingDetailsDisabled =
        store.readBool(keys::kAdvTracingDetailsDisabled, d.advTracingDetailsDisabled);
    v.updateCheckDisabled = store.readBool(keys::kUpdateCheckDisabled, d.updateCheckDisabled);
    v.logLevel = store.readClamped(keys::kLogLevel, d.logLevel, 0, 10);
    // Unlike ReadGeneralSettings, the ASN and geo data sources are returned as stored, without
    // normalizing.
    v.asnDataSource = store.readInt(keys::kAsnDataSource, d.asnDataSource);
    v.geoEnabled = store.readBool(keys::kGeoEnabled, d.geoEnabled);
    v.geoDataSource = store.readInt(keys::kGeoDataSource, d.geoDataSource);
  }
  v.tcpPorts = ReadPortDefaults(PortProtocol::Tcp);
  v.udpPorts = ReadPortDefaults(PortProtocol::Udp);
  v.colors = ReadDisplayColors();
  return v;
}

void WritePreferences(const Preferences &v) {
  SettingsStore store;
  store.writeBool(keys::kGeoEnabled, v.geoEnabled);
  // Any nonzero geo source is written as 1; for example, 2 becomes 1.
  store.writeInt(keys::kGeoDataSource, v.geoDataSource != 0 ? 1 : 0);
  store.writeBool(keys::kUtcTime, v.utcTime);
  store.writeBool(keys::kAdvProbeDetailsDisabled, v.advProbeDetailsDisabled);
  store.writeBool(keys::kAdvTracingDetailsDisabled, v.advTracingDetailsDisabled);
  store.writeBool(keys::kUpdateCheckDisabled, v.updateCheckDisabled);
  store.writeInt(keys::kLogLevel, v.logLevel);
  // Writes the same three port keys as WritePortDefaults, but through this one store; each pair
  // holds a copy of the ports struct.
  for (const auto &[protocol, ports] :
       {std::pair{PortProtocol::Tcp, v.tcpPorts}, std::pair{PortProtocol::Udp, v.udpPorts}}) {
    const PortKeys k = PortKeysOf(protocol);
    store.writeInt(k.source, ports.source);
    store.writeBool(k.randomSource, ports.randomSource);
    store.writeInt(k.destination, ports.destination);
  }
  store.writeInt(keys::kAsnDataSource, v.asnDataSource);
  WriteRgb(store, keys::kPrimaryGraphColor, v.colors.primaryGraph);
  WriteRgb(store, keys::kNeglectedColor, v.colors.neglected);
  WriteRgb(store, keys::kInspFirewallColor, v.colors.inspFirewall);
  WriteRgb(store, keys::kFiltFirewallColor, v.colors.filtFirewall);
  WriteRgb(store, keys::kBcdBugColor, v.colors.bcdBug);
  // The sync makes the whole preference set reach the store before returning; the returned status
  // is not used.
  store.sync();
}

WindowSettings ReadWindowSettings() {
  const SettingsStore store;
  const WindowSettings d;
  WindowSettings v;
  // Geometry and layout are raw byte blobs, empty when never saved.
  v.geometry = store.readBytes(keys::kGeometry);
  v.layout = store.readBytes(keys::kLayout);
  v.toolbarTextVisible = store.readBool(keys::kToolbarTextVisible, d.toolbarTextVisible);
  v.standardOptionsExpanded =
      store.readBool(keys::kStandardOptionsState, d.standardOptionsExpanded);
  v.advProbeDetailsExpanded =
      store.readBool(keys::kAdvProbeDetailsState, d.advProbeDetailsExpanded);
  v.advTracingDetailsExpanded =
      store.readBool(keys::kAdvTracingDetailsState, d.advTracingDetailsExpanded);
  return v;
}

void WriteWindowSettings(const WindowSettings &v) {
  SettingsStore store;
  store.writeBool(keys::kStandardOptionsState, v.standardOptionsExpanded);
  store.writeBool(keys::kAdvProbeDetailsState, v.advProbeDetailsExpanded);
  store.writeBool(keys::kAdvTracingDetailsState, v.advTracingDetailsExpanded);
  store.writeBytes(keys::kGeometry, v.geometry);
  store.writeBytes(keys::kLayout, v.layout);
  store.writeBool(keys::kToolbarTextVisible, v.toolbarTextVisible);
}

// Column n sits at position n, visible, with width kReportColumnWidths[n].
std::array<ReportColumn, kReportColumnCount> ReportColumns::BuiltInLayout() {
  std::array<ReportColumn, kReportColumnCount> columns;
  for (int n = 0; n < kReportColumnCount; ++n) {
    columns[n] = {n, true, kReportColumnWidths[n]};
  }
  return columns;
}

ReportColumns ReadReportColumns() {
  const SettingsStore store;
  ReportColumns v;
  v.version = store.readText(keys::kReportColumnsVersion, v.version);
  // Without the saved-layout version, the stored per-column keys are ignored and the struct's own
  // columns are returned.
  if (!v.usesSavedLayout()) return v;
  for (int n = 0; n < kReportColumnCount; ++n) {
    ReportColumn &column = v.columns[n];
    column.position = store.readInt(keys::ReportColumnKey(n, "pos"), n);
    // Columns 6 and 9 start hidden when no visibility is stored.
    const int visibleByDefault = n == 6 || n == 9 ? 0 : 1;
    column.visible = store.readInt(keys::ReportColumnKey(n, "vis"), visibleByDefault) != 0;
    // A hidden column keeps its built-in width, whatever width is stored.
    column.width = column.visible
                       ? store.readInt(keys::ReportColumnKey(n, "wid"), kReportColumnWidths[n])
                       : kReportColumnWidths[n];
  }
  return v;
}

// Stamps kReportColumnsSavedVersion under the version key, then writes position, visibility as 1
// or 0, and width for each column; nothing is clamped or synced here.
void WriteReportColumns(const std::array<ReportColumn, kReportColumnCount> &columns) {
  SettingsStore store;
  store.writeText(keys::kReportColumnsVersion, QString::fromLatin1(kReportColumnsSavedVersion));
  for (int n = 0; n < kReportColumnCount; ++n) {
    store.writeInt(keys::ReportColumnKey(n, "pos"), columns[n].position);
    store.writeBool(keys::ReportColumnKey(n, "vis"), columns[n].visible);
    store.writeInt(keys::ReportColumnKey(n, "wid"), columns[n].width);
  }
}
