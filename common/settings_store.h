#pragma once
// The per-user settings store: Qt's native store (an INI file under ~/.config on Linux) of
// the organisation "HALVICK" and the application "Corvane", with the key paths of the key
// table below. Each operation opens its own store and reads every key with its default;
// nothing is cached. Booleans are written as the integers 0 and 1 and read as integers (any
// non-zero value is true); a value of the wrong kind reads as 0.
//
// All keys live under one root group ("corvane"): Qt's INI format writes a top-level group
// named "general" as "[%General]" and reads it back as "General/...", which would lose every
// "general/..." key at the next start. Inside the root group the key paths come back as
// written. Callers always use the plain key paths ("general/utctime").
//
// The load and save functions move plain structs; the main window and the preferences
// dialog copy them to and from their widgets. A default-constructed struct holds the
// defaults of the key table.

#include <QByteArray>
#include <QColor>
#include <QSettings>
#include <QString>
#include <array>

inline constexpr char kSettingsOrganization[] = "HALVICK";
inline constexpr char kSettingsApplication[] = "Corvane";
inline constexpr char kSettingsRootGroup[] = "corvane";

// Key paths of the key table.
namespace settings_keys {
inline constexpr char kUtcTime[] = "general/utctime";
inline constexpr char kAdvProbeDetailsDisabled[] = "general/advoppdisable";
inline constexpr char kAdvTracingDetailsDisabled[] = "general/advoptdisable";
inline constexpr char kUpdateCheckDisabled[] = "general/chkupddisable";
inline constexpr char kLogLevel[] = "general/loglevel";
inline constexpr char kStandardOptionsState[] = "general/stdoptstate";
inline constexpr char kAdvProbeDetailsState[] = "general/advoppstate";
inline constexpr char kAdvTracingDetailsState[] = "general/advoptstate";
inline constexpr char kGeometry[] = "general/geometry";
inline constexpr char kLayout[] = "general/layout";
inline constexpr char kToolbarTextVisible[] = "general/tbtextvisible";
inline constexpr char kProtocol[] = "inspectors/standard/protocol";
inline constexpr char kTracingMode[] = "inspectors/standard/tmode";
inline constexpr char kSmartLength[] = "inspectors/pdetails/smartlength";
inline constexpr char kPacketLength[] = "inspectors/pdetails/lengthval";
inline constexpr char kLifetime[] = "inspectors/pdetails/lifetime";
inline constexpr char kTypeOfService[] = "inspectors/pdetails/tos";
inline constexpr char kMaxTtl[] = "inspectors/pdetails/maxttl";
inline constexpr char kRandomIsn[] = "inspectors/pdetails/randisn";
inline constexpr char kIsn[] = "inspectors/pdetails/isnval";
inline constexpr char kWorkAheadLimit[] = "inspectors/tdetails/walimit";
inline constexpr char kMinScatter[] = "inspectors/tdetails/scatter";
inline constexpr char kMinProbes[] = "inspectors/tdetails/minprobes";
inline constexpr char kMaxProbes[] = "inspectors/tdetails/maxprobes";
inline constexpr char kStopOnIcmp[] = "inspectors/tdetails/stoponicmp";
inline constexpr char kChartLabels[] = "charts/showlabels";
inline constexpr char kChartKind[] = "charts/kindofchart";
inline constexpr char kChartMirrored[] = "charts/mirrored";
inline constexpr char kTcpSourcePort[] = "ports/tcp/source";
inline constexpr char kTcpRandomSource[] = "ports/tcp/randomsrc";
inline constexpr char kTcpDestinationPort[] = "ports/tcp/destination";
inline constexpr char kUdpSourcePort[] = "ports/udp/source";
inline constexpr char kUdpRandomSource[] = "ports/udp/randomsrc";
inline constexpr char kUdpDestinationPort[] = "ports/udp/destination";
inline constexpr char kAsnDataSource[] = "datasources/asn";
inline constexpr char kGeoEnabled[] = "geo/enabled";
inline constexpr char kGeoDataSource[] = "geo/datasource";
// Colour keys are a prefix followed by "r", "g" or "b".
inline constexpr char kPrimaryGraphColor[] = "display/primgraph/";
inline constexpr char kNeglectedColor[] = "display/neglected/";
inline constexpr char kInspFirewallColor[] = "display/inspfirewall/";
inline constexpr char kFiltFirewallColor[] = "display/filtfirewall/";
inline constexpr char kBcdBugColor[] = "display/bcdbug/";
inline constexpr char kReportColumnsVersion[] = "reportcols/version";
// "reportcols/" + N + "/pos", "/vis" or "/wid" for N = 0 to 10.
QString ReportColumnKey(int column, const char *field);
}  // namespace settings_keys

// One open store, positioned in the root group. Reads take the default given at the read.
class SettingsStore {
 public:
  SettingsStore();
  SettingsStore(const SettingsStore &) = delete;
  SettingsStore &operator=(const SettingsStore &) = delete;

  bool contains(const QString &key) const;
  // The stored integer, or def when the key is absent; 0 when the value is not an integer.
  int readInt(const QString &key, int def) const;
  // readInt clamped to minimum..maximum.
  int readClamped(const QString &key, int def, int minimum, int maximum) const;
  // readInt != 0.
  bool readBool(const QString &key, bool def) const;
  QString readText(const QString &key, const QString &def) const;
  // Empty when absent.
  QByteArray readBytes(const QString &key) const;

  void writeInt(const QString &key, int value);
  // Written as the integer 0 or 1.
  void writeBool(const QString &key, bool value);
  void writeText(const QString &key, const QString &value);
  void writeBytes(const QString &key, const QByteArray &value);

  // Writes pending changes now (they are also written when the store goes).
  QSettings::Status sync();
  // The file behind the store.
  QString fileName() const;

 private:
  QSettings settings;
};

// Whether raw TCP probes can be sent on this system; TCP and NAT-friendly TCP are offered
// only then. True on Linux.
bool RawTcpProbingPossible();

// Values of "inspectors/standard/protocol".
enum StoredProtocol : int {
  ProtocolIcmp = 0,
  ProtocolTcp = 1,
  ProtocolTcpNatFriendly = 2,
  ProtocolUdp = 3,
};

// The option panels and the chart controls ("inspectors/..." and "charts/..."). Values are
// clamped to the ranges of their spin boxes; "protocol", "tracingMode" and "chartKind" are
// given as stored (a value outside their choices selects nothing).
struct InspectorSettings {
  int protocol = ProtocolIcmp;
  int tracingMode = 0;  // 0 default, 1 adaptive, 2 FIN packets only
  bool smartLength = true;
  int packetLength = 64;  // 64..9000
  int lifetime = 800;     // 100..100000 milliseconds
  bool minimizeDelay = false;
  int maxTtl = 30;  // 1..255
  bool randomIsn = true;
  int isn = 1;             // 1..65535
  int workAheadLimit = 5;  // 1..255
  int minScatter = 20;     // 1..100 milliseconds
  int minProbes = 2;       // 1..100
  int maxProbes = 10;      // 1..100
  bool stopOnIcmp = true;
  bool chartLabels = false;
  int chartKind = 0;  // 0 stairs, 1 bars, 2 candles
  bool chartMirrored = false;

  bool operator==(const InspectorSettings &) const = default;
};

// Reads the inspector keys. Unless rawTcpPossible, a stored TCP or NAT-friendly TCP protocol
// (1 or 2) reads as ICMP (0).
InspectorSettings ReadInspectorSettings(bool rawTcpPossible);
// Writes every inspector and chart key, in the order of the key table.
void WriteInspectorSettings(const InspectorSettings &values);

// The default ports of one protocol ("ports/tcp/..." or "ports/udp/...").
enum class PortProtocol { Tcp, Udp };
struct PortDefaults {
  int source = 53;  // 0..65535
  bool randomSource = false;
  int destination = 80;  // 0..65535

  bool operator==(const PortDefaults &) const = default;
};
PortDefaults DefaultPortsOf(PortProtocol protocol);
PortDefaults ReadPortDefaults(PortProtocol protocol);
void WritePortDefaults(PortProtocol protocol, const PortDefaults &values);

// One colour of the "display" group, each part 0..255.
struct RgbSetting {
  int r = 0;
  int g = 0;
  int b = 0;

  QColor color() const { return QColor(r, g, b, 255); }
  bool operator==(const RgbSetting &) const = default;
};
struct DisplayColors {
  RgbSetting primaryGraph{0, 255, 0};
  RgbSetting neglected{255, 0, 0};
  RgbSetting inspFirewall{0, 255, 0};
  RgbSetting filtFirewall{0, 0, 255};
  RgbSetting bcdBug{100, 0, 100};

  bool operator==(const DisplayColors &) const = default;
};
// Parts are clamped to 0..255.
DisplayColors ReadDisplayColors();
void WriteDisplayColors(const DisplayColors &values);

// The AS lookup source: "datasources/asn" 0 RIPE RIS (default), 1 Quillnet, 2 Team Cymru.
inline constexpr int kDefaultAsnDataSource = 0;
// 1 and 2 stay, any other value is RIPE RIS (0).
int NormalizedAsnDataSource(int stored);

// What the main window applies from the general settings.
struct GeneralSettings {
  bool utcTime = true;
  bool advProbeDetailsDisabled = false;
  bool advTracingDetailsDisabled = false;
  int logLevel = 0;                           // clamped to 0..10
  int asnDataSource = kDefaultAsnDataSource;  // normalised
  bool geoEnabled = true;
  bool geoQuillnet = true;  // "geo/datasource" non-zero; else CAIDA

  bool operator==(const GeneralSettings &) const = default;
};
GeneralSettings ReadGeneralSettings();

// The advanced option panels that can be disabled.
enum class AdvancedPanel { ProbeDetails, TracingDetails };
// "general/advoppdisable" or "general/advoptdisable".
bool ReadAdvancedPanelDisabled(AdvancedPanel panel);
void WriteAdvancedPanelDisabled(AdvancedPanel panel, bool disabled);

// "general/chkupddisable".
bool ReadUpdateCheckDisabled();

// Everything the preferences dialog shows and stores.
struct Preferences {
  bool utcTime = true;
  bool advProbeDetailsDisabled = false;
  bool advTracingDetailsDisabled = false;
  bool updateCheckDisabled = false;
  int logLevel = 0;  // clamped to 0..10
  PortDefaults tcpPorts = DefaultPortsOf(PortProtocol::Tcp);
  PortDefaults udpPorts = DefaultPortsOf(PortProtocol::Udp);
  int asnDataSource = kDefaultAsnDataSource;  // as stored: 2 shows neither choice
  bool geoEnabled = true;
  int geoDataSource = 1;  // 1 Quillnet, 0 CAIDA
  DisplayColors colors;

  bool operator==(const Preferences &) const = default;
};
Preferences ReadPreferences();
// Writes in the order of the dialog's save: geo, general, ports, AS source, colours; then
// writes the store out.
void WritePreferences(const Preferences &values);

// The window's state saved when it closes: geometry, splitter layout, toolbar texts and the
// expanded states of the three option panels.
struct WindowSettings {
  QByteArray geometry;  // empty when absent
  QByteArray layout;    // empty when absent
  bool toolbarTextVisible = true;
  bool standardOptionsExpanded = true;
  bool advProbeDetailsExpanded = true;
  bool advTracingDetailsExpanded = true;

  bool operator==(const WindowSettings &) const = default;
};
WindowSettings ReadWindowSettings();
// Writes the panel states, the geometry, the layout and the toolbar text flag, in that order.
void WriteWindowSettings(const WindowSettings &values);

// The report columns 0 to 10 ("reportcols/...").
inline constexpr int kReportColumnCount = 11;
inline constexpr std::array<int, kReportColumnCount> kReportColumnWidths = {
    60, 120, 153, 60, 90, 64, 70, 60, 70, 70, 50};
inline constexpr char kReportColumnsSavedVersion[] = "2.1";
struct ReportColumn {
  int position = 0;  // visual index, as stored
  bool visible = true;
  int width = 0;  // pixels

  bool operator==(const ReportColumn &) const = default;
};
struct ReportColumns {
  QString version = QStringLiteral("2.0");
  std::array<ReportColumn, kReportColumnCount> columns = BuiltInLayout();

  // The stored layout is used only when its version reads "2.1".
  bool usesSavedLayout() const { return version == QLatin1String(kReportColumnsSavedVersion); }
  // All columns visible in natural order with their built-in widths.
  static std::array<ReportColumn, kReportColumnCount> BuiltInLayout();
  bool operator==(const ReportColumns &) const = default;
};
// With version "2.1": each column's position (default its number), visibility (default
// visible, hidden for columns 6 and 9) and, for a visible column, width (default its
// built-in width; a hidden column gets its built-in width without reading the key).
// With any other version: the built-in layout.
ReportColumns ReadReportColumns();
// Writes "reportcols/version" = "2.1" first, then position, visibility and width of each
// column (a hidden column's width as given).
void WriteReportColumns(const std::array<ReportColumn, kReportColumnCount> &columns);
