// The settings store: every key's default from a fresh store, round trips of every group
// through a fresh process, hand-written values of the wrong kind or out of range, the
// protocol, log-level and AS-source rules, and the "general" group surviving Qt's INI format.
//
// The binary is its own helper: "--settings-child write GROUP" stores the sample values of a
// group, "--settings-child dump [notcp]" prints what every load function reads, one
// "view:key=value" line each. The store lives in a temporary XDG_CONFIG_HOME that the
// children inherit.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>
#include <cstdio>

#include "common/settings_store.h"

namespace {

using Dump = QMap<QString, QString>;

// Dump values are strings, so numbers and booleans print as decimal text, booleans as 1 and 0.
// Dumps then compare as plain string maps.
QString N(int v) {
  return QString::number(v);
}
QString N(bool v) {
  return v ? QStringLiteral("1") : QStringLiteral("0");
}

// Keys are formed as view:key, so one stored key read by different load functions stays apart. For
// example, general:general/utctime and prefs:general/utctime can each be checked on their own.
void Put(Dump &d, const QString &view, const QString &key, const QString &value) {
  d.insert(view + u':' + key, value);
}

// The prefix ends in a slash: display/neglected/ gives display/neglected/r, display/neglected/g
// and display/neglected/b.
void PutRgb(Dump &d, const QString &view, const char *prefix, const RgbSetting &c) {
  const QString p = QString::fromLatin1(prefix);
  Put(d, view, p + u'r', N(c.r));
  Put(d, view, p + u'g', N(c.g));
  Put(d, view, p + u'b', N(c.b));
}

void PutColors(Dump &d, const QString &view, const DisplayColors &c) {
  PutRgb(d, view, "display/primgraph/", c.primaryGraph);
  PutRgb(d, view, "display/neglected/", c.neglected);
  PutRgb(d, view, "display/inspfirewall/", c.inspFirewall);
  PutRgb(d, view, "display/filtfirewall/", c.filtFirewall);
  PutRgb(d, view, "display/bcdbug/", c.bcdBug);
}

void PutPorts(Dump &d, const QString &view, const QString &proto, const PortDefaults &p) {
  Put(d, view, QStringLiteral("ports/%1/source").arg(proto), N(p.source));
  Put(d, view, QStringLiteral("ports/%1/randomsrc").arg(proto), N(p.randomSource));
  Put(d, view, QStringLiteral("ports/%1/destination").arg(proto), N(p.destination));
}

// Each Describe overload maps one struct to the stored keys its fields stand for, under its own
// view name. The child's dump and the parent's expected values are both built with these
// functions, so both sides spell the keys the same way.
Dump Describe(const InspectorSettings &v) {
  Dump d;
  const QString w = QStringLiteral("inspector");
  Put(d, w, "inspectors/standard/protocol", N(v.protocol));
  Put(d, w, "inspectors/standard/tmode", N(v.tracingMode));
  Put(d, w, "inspectors/pdetails/smartlength", N(v.smartLength));
  Put(d, w, "inspectors/pdetails/lengthval", N(v.packetLength));
  Put(d, w, "inspectors/pdetails/lifetime", N(v.lifetime));
  Put(d, w, "inspectors/pdetails/tos", N(v.minimizeDelay));
  Put(d, w, "inspectors/pdetails/maxttl", N(v.maxTtl));
  Put(d, w, "inspectors/pdetails/randisn", N(v.randomIsn));
  Put(d, w, "inspectors/pdetails/isnval", N(v.isn));
  Put(d, w, "inspectors/tdetails/walimit", N(v.workAheadLimit));
  Put(d, w, "inspectors/tdetails/scatter", N(v.minScatter));
  Put(d, w, "inspectors/tdetails/minprobes", N(v.minProbes));
  Put(d, w, "inspectors/tdetails/maxprobes", N(v.maxProbes));
  Put(d, w, "inspectors/tdetails/stoponicmp", N(v.stopOnIcmp));
  Put(d, w, "charts/showlabels", N(v.chartLabels));
  Put(d, w, "charts/kindofchart", N(v.chartKind));
  Put(d, w, "charts/mirrored", N(v.chartMirrored));
  return d;
}

// geoQuillnet is dumped under geo/datasource as 1 or 0, the key the prefs view reads as a number.
Dump Describe(const GeneralSettings &v) {
  Dump d;
  const QString w = QStringLiteral("general");
  Put(d, w, "general/utctime", N(v.utcTime));
  Put(d, w, "general/advoppdisable", N(v.advProbeDetailsDisabled));
  Put(d, w, "general/advoptdisable", N(v.advTracingDetailsDisabled));
  Put(d, w, "general/loglevel", N(v.logLevel));
  Put(d, w, "datasources/asn", N(v.asnDataSource));
  Put(d, w, "geo/enabled", N(v.geoEnabled));
  Put(d, w, "geo/datasource", N(v.geoQuillnet));
  return d;
}

Dump Describe(const Preferences &v) {
  Dump d;
  const QString w = QStringLiteral("prefs");
  Put(d, w, "general/utctime", N(v.utcTime));
  Put(d, w, "general/advoppdisable", N(v.advProbeDetailsDisabled));
  Put(d, w, "general/advoptdisable", N(v.advTracingDetailsDisabled));
  Put(d, w, "general/chkupddisable", N(v.updateCheckDisabled));
  Put(d, w, "general/loglevel", N(v.logLevel));
  PutPorts(d, w, "tcp", v.tcpPorts);
  PutPorts(d, w, "udp", v.udpPorts);
  Put(d, w, "datasources/asn", N(v.asnDataSource));
  Put(d, w, "geo/enabled", N(v.geoEnabled));
  Put(d, w, "geo/datasource", N(v.geoDataSource));
  PutColors(d, w, v.colors);
  return d;
}

// Byte arrays are dumped as hex, so arbitrary bytes survive the line-based text output and an
// empty array dumps as an empty string.
Dump Describe(const WindowSettings &v) {
  Dump d;
  const QString w = QStringLiteral("window");
  Put(d, w, "general/geometry", QString::fromLatin1(v.geometry.toHex()));
  Put(d, w, "general/layout", QString::fromLatin1(v.layout.toHex()));
  Put(d, w, "general/tbtextvisible", N(v.toolbarTextVisible));
  Put(d, w, "general/stdoptstate", N(v.standardOptionsExpanded));
  Put(d, w, "general/advoppstate", N(v.advProbeDetailsExpanded));
  Put(d, w, "general/advoptstate", N(v.advTracingDetailsExpanded));
  return d;
}

// version is dumped as the stored text. Per-column keys come from settings_keys::ReportColumnKey
// for columns 0 to kReportColumnCount - 1.
Dump Describe(const ReportColumns &v) {
  Dump d;
  const QString w = QStringLiteral("columns");
  Put(d, w, "reportcols/version", v.version);
  for (int n = 0; n < kReportColumnCount; ++n) {
    Put(d, w, settings_keys::ReportColumnKey(n, "pos"), N(v.columns[n].position));
    Put(d, w, settings_keys::ReportColumnKey(n, "vis"), N(v.columns[n].visible));
    Put(d, w, settings_keys::ReportColumnKey(n, "wid"), N(v.columns[n].width));
  }
  return d;
}

// Everything the load functions read now.
Dump ReadAll(bool rawTcpPossible) {
  Dump d;
  d.insert(Describe(ReadInspectorSettings(rawTcpPossible)));
  d.insert(Describe(ReadGeneralSettings()));
  d.insert(Describe(ReadPreferences()));
  d.insert(Describe(ReadWindowSettings()));
  d.insert(Describe(ReadReportColumns()));
  PutPorts(d, "ports", "tcp", ReadPortDefaults(PortProtocol::Tcp));
  PutPorts(d, "ports", "udp", ReadPortDefaults(PortProtocol::Udp));
  PutColors(d, "colors", ReadDisplayColors());
  Put(d, "panel", "general/advoppdisable",
      N(ReadAdvancedPanelDisabled(AdvancedPanel::ProbeDetails)));
  Put(d, "panel", "general/advoptdisable",
      N(ReadAdvancedPanelDisabled(AdvancedPanel::TracingDetails)));
  Put(d, "update", "general/chkupddisable", N(ReadUpdateCheckDisabled()));
  return d;
}

// Sample values unlike every default, per group.
InspectorSettings SampleInspector() {
  // Each field differs from its entry in ExpectedDefaults. A field the store failed to write would
  // come back as its default and fail the round trip.
  InspectorSettings v;
  v.protocol = ProtocolTcpNatFriendly;
  v.tracingMode = 2;
  v.smartLength = false;
  v.packetLength = 1500;
  v.lifetime = 2500;
  v.minimizeDelay = true;
  v.maxTtl = 64;
  v.randomIsn = false;
  v.isn = 4242;
  v.workAheadLimit = 9;
  v.minScatter = 55;
  v.minProbes = 3;
  v.maxProbes = 17;
  v.stopOnIcmp = false;
  v.chartLabels = true;
  v.chartKind = 2;
  v.chartMirrored = true;
  return v;
}

Preferences SamplePreferences() {
  // The same sample preferences feed the general, ports, datasources, geo and display groups. Each
  // round-trip row then compares only the keys its group is expected to bring back.
  Preferences v;
  v.utcTime = false;
  v.advProbeDetailsDisabled = true;
  v.advTracingDetailsDisabled = true;
  v.updateCheckDisabled = true;
  v.logLevel = 7;
  v.tcpPorts = {1025, true, 443};
  v.udpPorts = {5353, true, 33434};
  v.asnDataSource = 1;
  v.geoEnabled = false;
  v.geoDataSource = 0;
  v.colors.primaryGraph = {10, 20, 30};
  v.colors.neglected = {40, 50, 60};
  v.colors.inspFirewall = {70, 80, 90};
  v.colors.filtFirewall = {100, 110, 120};
  v.colors.bcdBug = {130, 140, 150};
  return v;
}

WindowSettings SampleWindow() {
  WindowSettings v;
  v.geometry = QByteArray::fromHex("01d9d0cb000300000000001e");
  // The explicit length 24 keeps the embedded zero bytes, where the C string constructor would
  // stop at the first one.
  v.layout = QByteArray("\x00\xff\x00\x00layout=[230,600]\n\r\\", 24);
  v.toolbarTextVisible = false;
  v.standardOptionsExpanded = false;
  v.advProbeDetailsExpanded = false;
  v.advTracingDetailsExpanded = false;
  return v;
}

std::array<ReportColumn, kReportColumnCount> SampleColumns() {
  // Positions run in reverse, every column with n divisible by 3 is hidden, and widths rise by 7
  // from 40. For example, n = 3 gives position kReportColumnCount - 4, hidden, width 61.
  std::array<ReportColumn, kReportColumnCount> columns;
  for (int n = 0; n < kReportColumnCount; ++n) {
    columns[n] = {kReportColumnCount - 1 - n, n % 3 != 0, 40 + 7 * n};
  }
  return columns;
}

ReportColumns ReadBackOfSampleColumns() {
  // The expected read-back of SampleColumns carries version 2.1, the version the test expects
  // WriteReportColumns to store.
  ReportColumns v;
  v.version = QStringLiteral("2.1");
  v.columns = SampleColumns();
  // A hidden column comes back with its built-in width.
  for (int n = 0; n < kReportColumnCount; ++n) {
    if (!v.columns[n].visible) v.columns[n].width = kReportColumnWidths[n];
  }
  return v;
}

// Maps a group name given by the parent to the write calls that fill it. Several names share a
// writer because one write covers several INI groups; WritePreferences, for example, covers
// general, datasources and geo. Returns 2 for an unknown group, which Child turns into a failure
// text.
int WriteGroup(const QString &group) {
  if (group == "inspectors" || group == "charts") {
    WriteInspectorSettings(SampleInspector());
  } else if (group == "general") {
    WritePreferences(SamplePreferences());
    WriteWindowSettings(SampleWindow());
  } else if (group == "ports") {
    WritePortDefaults(PortProtocol::Tcp, SamplePreferences().tcpPorts);
    WritePortDefaults(PortProtocol::Udp, SamplePreferences().udpPorts);
  } else if (group == "datasources" || group == "geo") {
    WritePreferences(SamplePreferences());
  } else if (group == "display") {
    WriteDisplayColors(SamplePreferences().colors);
  } else if (group == "reportcols") {
    WriteReportColumns(SampleColumns());
  } else if (group == "panels") {
    WriteAdvancedPanelDisabled(AdvancedPanel::ProbeDetails, true);
    WriteAdvancedPanelDisabled(AdvancedPanel::TracingDetails, false);
  } else if (group == "plain-general") {
    // What a store without the root group would do: the key is lost at the next start.
    QSettings plain(kSettingsOrganization, kSettingsApplication);
    plain.setValue("general/utctime", 0);
  } else {
    return 2;
  }
  return 0;
}

// write needs a group argument. dump prints the map in key order, one key=value per line, then the
// plain QSettings value of general/utctime, printed as absent when unset. Anything else returns 2.
int RunChild(const QStringList &args) {
  if (args.size() >= 2 && args[0] == "write") return WriteGroup(args[1]);
  if (!args.isEmpty() && args[0] == "dump") {
    // Raw TCP counts as possible unless notcp follows dump.
    const bool rawTcp = !(args.size() >= 2 && args[1] == "notcp");
    const Dump d = ReadAll(rawTcp);
    QTextStream out(stdout);
    for (auto it = d.begin(); it != d.end(); ++it) out << it.key() << '=' << it.value() << '\n';
    QSettings plain(kSettingsOrganization, kSettingsApplication);
    out << "plain:general/utctime=" << plain.value("general/utctime", "absent").toString() << '\n';
    return 0;
  }
  return 2;
}

// Built from the XDG_CONFIG_HOME that main sets before anything else, so the parent and every
// child name the same file.
QString SettingsFile() {
  return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("HALVICK/Corvane.conf");
}

// Clears through QSettings and syncs before removing the file, so neither values held by QSettings
// in this process nor the file carry over into the next test.
void ClearStore() {
  QSettings plain(kSettingsOrganization, kSettingsApplication);
  plain.clear();
  plain.sync();
  QFile::remove(SettingsFile());
}

// Runs this binary as a helper and returns its standard output.
QByteArray Child(const QStringList &args) {
  QProcess process;
  process.setProgram(QCoreApplication::applicationFilePath());
  process.setArguments(QStringList{"--settings-child"} + args);
  process.start();
  if (!process.waitForFinished(60000)) return "timeout";
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    return "failed: " + process.readAllStandardError();
  }
  return process.readAllStandardOutput();
}

// Lines with no = or a leading = are skipped, which also drops the empty part after the last
// newline. The value is everything after the first =, so the value may itself contain =.
Dump ParseDump(const QByteArray &text) {
  Dump d;
  for (const QByteArray &line : text.split('\n')) {
    const int eq = line.indexOf('=');
    if (eq > 0) d.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
  }
  return d;
}

Dump ChildDump(bool rawTcp = true) {
  return ParseDump(Child(rawTcp ? QStringList{"dump"} : QStringList{"dump", "notcp"}));
}

// Creates the config directory first, then replaces the whole file with hand-written INI text for
// a child to read. QVERIFY in a void helper returns only from the helper, so the calling test goes
// on after a failed open.
void WriteIni(const QByteArray &text) {
  QDir().mkpath(QFileInfo(SettingsFile()).path());
  QFile file(SettingsFile());
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
}

// The defaults of the key table, as every view reads them from an empty store.
QList<std::tuple<QString, QString>> ExpectedDefaults() {
  QList<std::tuple<QString, QString>> rows = {
      {"general:general/utctime", "1"},
      {"general:general/advoppdisable", "0"},
      {"general:general/advoptdisable", "0"},
      {"general:general/loglevel", "0"},
      {"general:datasources/asn", "0"},
      {"general:geo/enabled", "1"},
      {"general:geo/datasource", "1"},
      {"prefs:general/utctime", "1"},
      {"prefs:general/advoppdisable", "0"},
      {"prefs:general/advoptdisable", "0"},
      {"prefs:general/chkupddisable", "0"},
      {"prefs:general/loglevel", "0"},
      {"prefs:ports/tcp/source", "53"},
      {"prefs:ports/tcp/randomsrc", "0"},
      {"prefs:ports/tcp/destination", "80"},
      {"prefs:ports/udp/source", "53"},
      {"prefs:ports/udp/randomsrc", "0"},
      {"prefs:ports/udp/destination", "53"},
      {"prefs:datasources/asn", "0"},
      {"prefs:geo/enabled", "1"},
      {"prefs:geo/datasource", "1"},
      {"window:general/stdoptstate", "1"},
      {"window:general/advoppstate", "1"},
      {"window:general/advoptstate", "1"},
      {"window:general/geometry", ""},
      {"window:general/layout", ""},
      {"window:general/tbtextvisible", "1"},
      {"panel:general/advoppdisable", "0"},
      {"panel:general/advoptdisable", "0"},
      {"update:general/chkupddisable", "0"},
      {"inspector:inspectors/standard/protocol", "0"},
      {"inspector:inspectors/standard/tmode", "0"},
      {"inspector:inspectors/pdetails/smartlength", "1"},
      {"inspector:inspectors/pdetails/lengthval", "64"},
      {"inspector:inspectors/pdetails/lifetime", "800"},
      {"inspector:inspectors/pdetails/tos", "0"},
      {"inspector:inspectors/pdetails/maxttl", "30"},
      {"inspector:inspectors/pdetails/randisn", "1"},
      {"inspector:inspectors/pdetails/isnval", "1"},
      {"inspector:inspectors/tdetails/walimit", "5"},
      {"inspector:inspectors/tdetails/scatter", "20"},
      {"inspector:inspectors/tdetails/minprobes", "2"},
      {"inspector:inspectors/tdetails/maxprobes", "10"},
      {"inspector:inspectors/tdetails/stoponicmp", "1"},
      {"inspector:charts/showlabels", "0"},
      {"inspector:charts/kindofchart", "0"},
      {"inspector:charts/mirrored", "0"},
      {"ports:ports/tcp/source", "53"},
      {"ports:ports/tcp/randomsrc", "0"},
      {"ports:ports/tcp/destination", "80"},
      {"ports:ports/udp/source", "53"},
      {"ports:ports/udp/randomsrc", "0"},
      {"ports:ports/udp/destination", "53"},
      {"columns:reportcols/version", "2.0"},
  };
  // One default r, g, b triple per entry of names, in the same order.
  const int rgb[5][3] = {{0, 255, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {100, 0, 100}};
  const char *names[5] = {"primgraph", "neglected", "inspfirewall", "filtfirewall", "bcdbug"};
  for (const char *view : {"colors", "prefs"}) {
    for (int i = 0; i < 5; ++i) {
      for (int c = 0; c < 3; ++c) {
        // Produces entries such as colors:display/primgraph/r. The colour keys are expected under
        // both views that read them, colors and prefs.
        rows.append({QStringLiteral("%1:display/%2/%3")
                         .arg(QString::fromLatin1(view), QString::fromLatin1(names[i]))
                         .arg(QChar::fromLatin1("rgb"[c])),
                     N(rgb[i][c])});
      }
    }
  }
  // Built-in widths of columns 0 to 10. Each column also defaults to its own index as position and
  // to visible.
  const int widths[11] = {60, 120, 153, 60, 90, 64, 70, 60, 70, 70, 50};
  for (int n = 0; n < 11; ++n) {
    rows.append({QStringLiteral("columns:reportcols/%1/pos").arg(n), N(n)});
    rows.append({QStringLiteral("columns:reportcols/%1/vis").arg(n), "1"});
    rows.append({QStringLiteral("columns:reportcols/%1/wid").arg(n), N(widths[n])});
  }
  return rows;
}

}  // namespace

class TestSettingsStore : public QObject {
  Q_OBJECT

 private slots:
  // Every test and every data row starts from an empty store.
  void init() { ClearStore(); }

  void storeLocation() {
    SettingsStore store;
    QCOMPARE(QFileInfo(store.fileName()).absoluteFilePath(),
             QFileInfo(SettingsFile()).absoluteFilePath());
  }

  void freshStoreDefaults_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("expected");
    for (const auto &[entry, expected] : ExpectedDefaults()) {
      QTest::newRow(entry.toUtf8().constData()) << entry << expected;
    }
  }
  // Reads in this process. Checking the file afterwards shows that reading defaults creates no
  // file.
  void freshStoreDefaults() {
    QFETCH(QString, entry);
    QFETCH(QString, expected);
    const Dump d = ReadAll(true);
    QVERIFY2(d.contains(entry), qPrintable(entry));
    QCOMPARE(d.value(entry), expected);
    // Reading writes nothing.
    QVERIFY(!QFile::exists(SettingsFile()));
  }

  // The child's dump is compared first with the fixed table, then with every key the in-process
  // read produced. A key the child lacks shows as missing rather than as an empty value.
  void freshStoreDefaultsInAFreshProcess() {
    const Dump expected = ReadAll(true);
    const Dump d = ChildDump();
    for (const auto &[entry, value] : ExpectedDefaults()) QCOMPARE(d.value(entry), value);
    for (auto it = expected.begin(); it != expected.end(); ++it) {
      QCOMPARE(d.value(it.key(), "missing"), it.value());
    }
    QVERIFY(!QFile::exists(SettingsFile()));
  }

  // The structs' default member values must equal what an empty store reads.
  void defaultStructsHoldTheDefaults() {
    QCOMPARE(ReadInspectorSettings(true), InspectorSettings{});
    QCOMPARE(ReadGeneralSettings(), GeneralSettings{});
    QCOMPARE(ReadPreferences(), Preferences{});
    QCOMPARE(ReadWindowSettings(), WindowSettings{});
    QCOMPARE(ReadReportColumns(), ReportColumns{});
    QCOMPARE(ReadDisplayColors(), DisplayColors{});
  }

  void roundTripInAFreshProcess_data() {
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QVariant>("expected");  // the Dump of the view that must come back
    // The expected Dump travels through the data table inside a QVariant and is taken back with
    // value<Dump>().
    const auto dumpOf = [](const Dump &d) { return QVariant::fromValue(d); };
    QTest::newRow("inspectors") << "inspectors"
                                << "inspector" << dumpOf(Describe(SampleInspector()));
    QTest::newRow("charts") << "charts"
                            << "inspector" << dumpOf(Describe(SampleInspector()));
    QTest::newRow("general: preferences") << "general"
                                          << "prefs" << dumpOf(Describe(SamplePreferences()));
    QTest::newRow("general: window") << "general"
                                     << "window" << dumpOf(Describe(SampleWindow()));
    {
      // The main window's general view has neither chkupddisable nor ports, and it reads the geo
      // source into geoQuillnet. Its expectation is therefore built by hand from the sample
      // preference values.
      GeneralSettings g;
      g.utcTime = false;
      g.advProbeDetailsDisabled = true;
      g.advTracingDetailsDisabled = true;
      g.logLevel = 7;
      g.asnDataSource = 1;
      g.geoEnabled = false;
      g.geoQuillnet = false;
      QTest::newRow("general: main window") << "general"
                                            << "general" << dumpOf(Describe(g));
    }
    {
      Dump ports;
      PutPorts(ports, "ports", "tcp", SamplePreferences().tcpPorts);
      PutPorts(ports, "ports", "udp", SamplePreferences().udpPorts);
      QTest::newRow("ports") << "ports"
                             << "ports" << dumpOf(ports);
    }
    {
      Dump d;
      Put(d, "prefs", "datasources/asn", "1");
      QTest::newRow("datasources") << "datasources"
                                   << "prefs" << dumpOf(d);
    }
    {
      Dump d;
      Put(d, "prefs", "geo/enabled", "0");
      Put(d, "prefs", "geo/datasource", "0");
      QTest::newRow("geo") << "geo"
                           << "prefs" << dumpOf(d);
    }
    {
      Dump d;
      PutColors(d, "colors", SamplePreferences().colors);
      QTest::newRow("display") << "display"
                               << "colors" << dumpOf(d);
    }
    QTest::newRow("reportcols") << "reportcols"
                                << "columns" << dumpOf(Describe(ReadBackOfSampleColumns()));
    {
      Dump d;
      Put(d, "panel", "general/advoppdisable", "1");
      Put(d, "panel", "general/advoptdisable", "0");
      QTest::newRow("panel toggles") << "panels"
                                     << "panel" << dumpOf(d);
    }
  }
  // Write and dump run in two separate children, so the values must come from the file, not from
  // memory. The write child must print nothing, and only keys of the expected view are compared.
  void roundTripInAFreshProcess() {
    QFETCH(QString, group);
    QFETCH(QString, view);
    QFETCH(QVariant, expected);
    QCOMPARE(Child({"write", group}), QByteArray());
    QVERIFY(QFile::exists(SettingsFile()));
    const Dump d = ChildDump();
    const Dump want = expected.value<Dump>();
    QVERIFY(!want.isEmpty());
    for (auto it = want.begin(); it != want.end(); ++it) {
      QVERIFY2(it.key().startsWith(view + u':'), qPrintable(it.key()));
      QCOMPARE(d.value(it.key(), "missing"), it.value());
    }
  }

  // Written by the store, the file has the root group and integer booleans.
  void fileFormat() {
    // The inspectors write follows the general one, so the checks below also show that the second
    // write kept the first one's keys.
    QCOMPARE(Child({"write", "general"}), QByteArray());
    QCOMPARE(Child({"write", "inspectors"}), QByteArray());
    QFile file(SettingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.startsWith("[corvane]\n"));
    QVERIFY(!text.contains("%General"));
    // Inside the root group, keys appear with backslash separators and booleans as 0 or 1, never
    // as true or false.
    QVERIFY(text.contains("\ngeneral\\utctime=0\n"));
    QVERIFY(text.contains("\ngeneral\\stdoptstate=0\n"));
    QVERIFY(text.contains("\ninspectors\\pdetails\\tos=1\n"));
    QVERIFY(text.contains("\ninspectors\\pdetails\\randisn=0\n"));
    QVERIFY(!text.contains("true"));
    QVERIFY(!text.contains("false"));
  }

  // Without the root group Qt's INI format loses "general/..." keys at the next start.
  void plainGeneralGroupIsLost() {
    QCOMPARE(Child({"write", "plain-general"}), QByteArray());
    // The file exists, yet a plain read in a new process finds no value.
    QCOMPARE(ChildDump().value("plain:general/utctime"), QStringLiteral("absent"));
    QVERIFY(QFile::exists(SettingsFile()));
  }

  // Values written by hand: wrong kinds read as 0, ranges clamp, the protocol, log-level and
  // AS-source rules.
  void handWrittenValues_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("rawTcp");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char *name, const char *line, bool rawTcp, const char *entry,
                        const char *expected) {
      QTest::newRow(name) << QByteArray(line) << rawTcp << QString::fromLatin1(entry)
                          << QString::fromLatin1(expected);
    };
    row("loglevel 25 is 10", "general\\loglevel=25", true, "general:general/loglevel", "10");
    row("loglevel 11 is 10", "general\\loglevel=11", true, "prefs:general/loglevel", "10");
    row("loglevel -3 is 0", "general\\loglevel=-3", true, "general:general/loglevel", "0");
    row("loglevel 4 stays", "general\\loglevel=4", true, "general:general/loglevel", "4");
    row("loglevel text is 0", "general\\loglevel=verbose", true, "general:general/loglevel", "0");
    row("asn 2 is Team Cymru", "datasources\\asn=2", true, "general:datasources/asn", "2");
    row("asn 1 is Quillnet", "datasources\\asn=1", true, "general:datasources/asn", "1");
    // For the AS source, the general view reads any value other than 0, 1 and 2 as 0, negatives
    // included.
    row("asn 7 is RIPE RIS", "datasources\\asn=7", true, "general:datasources/asn", "0");
    row("asn -1 is RIPE RIS", "datasources\\asn=-1", true, "general:datasources/asn", "0");
    row("asn 2 as stored for the dialog", "datasources\\asn=2", true, "prefs:datasources/asn", "2");
    row("protocol TCP with raw TCP", "inspectors\\standard\\protocol=1", true,
        "inspector:inspectors/standard/protocol", "1");
    row("protocol NAT-friendly with raw TCP", "inspectors\\standard\\protocol=2", true,
        "inspector:inspectors/standard/protocol", "2");
    // Only protocols 1 and 2 fall back to 0 when raw TCP is not possible. Protocol 3 stays 3, and
    // with raw TCP even 9 is kept as stored.
    row("protocol TCP without raw TCP", "inspectors\\standard\\protocol=1", false,
        "inspector:inspectors/standard/protocol", "0");
    row("protocol NAT-friendly without raw TCP", "inspectors\\standard\\protocol=2", false,
        "inspector:inspectors/standard/protocol", "0");
    row("protocol UDP without raw TCP", "inspectors\\standard\\protocol=3", false,
        "inspector:inspectors/standard/protocol", "3");
    row("protocol 9 as stored", "inspectors\\standard\\protocol=9", true,
        "inspector:inspectors/standard/protocol", "9");
    // Text that is not a number reads as 0.
    row("protocol text is ICMP", "inspectors\\standard\\protocol=tcp", true,
        "inspector:inspectors/standard/protocol", "0");
    // Booleans are read as integers: any nonzero number is true, while the text true is not a
    // number and reads as false.
    row("boolean 2 is true", "inspectors\\pdetails\\tos=2", true,
        "inspector:inspectors/pdetails/tos", "1");
    row("boolean text true is false", "inspectors\\tdetails\\stoponicmp=true", true,
        "inspector:inspectors/tdetails/stoponicmp", "0");
    row("boolean 0", "general\\utctime=0", true, "general:general/utctime", "0");
    row("maxttl 300 is 255", "inspectors\\pdetails\\maxttl=300", true,
        "inspector:inspectors/pdetails/maxttl", "255");
    row("maxttl 0 is 1", "inspectors\\pdetails\\maxttl=0", true,
        "inspector:inspectors/pdetails/maxttl", "1");
    // 2.5 is not an integer, so it reads as 0, and the maxttl range of 1..255 then lifts it to 1.
    row("maxttl 2.5 is wrong kind, clamped to 1", "inspectors\\pdetails\\maxttl=2.5", true,
        "inspector:inspectors/pdetails/maxttl", "1");
    row("length 10000 is 9000", "inspectors\\pdetails\\lengthval=10000", true,
        "inspector:inspectors/pdetails/lengthval", "9000");
    row("length 20 is 64", "inspectors\\pdetails\\lengthval=20", true,
        "inspector:inspectors/pdetails/lengthval", "64");
    row("lifetime 50 is 100", "inspectors\\pdetails\\lifetime=50", true,
        "inspector:inspectors/pdetails/lifetime", "100");
    row("lifetime 200000 is 100000", "inspectors\\pdetails\\lifetime=200000", true,
        "inspector:inspectors/pdetails/lifetime", "100000");
    row("isn 0 is 1", "inspectors\\pdetails\\isnval=0", true,
        "inspector:inspectors/pdetails/isnval", "1");
    row("isn 70000 is 65535", "inspectors\\pdetails\\isnval=70000", true,
        "inspector:inspectors/pdetails/isnval", "65535");
    row("walimit 999 is 255", "inspectors\\tdetails\\walimit=999", true,
        "inspector:inspectors/tdetails/walimit", "255");
    row("scatter 0 is 1", "inspectors\\tdetails\\scatter=0", true,
        "inspector:inspectors/tdetails/scatter", "1");
    row("scatter 101 is 100", "inspectors\\tdetails\\scatter=101", true,
        "inspector:inspectors/tdetails/scatter", "100");
    row("minprobes 500 is 100", "inspectors\\tdetails\\minprobes=500", true,
        "inspector:inspectors/tdetails/minprobes", "100");
    row("maxprobes -4 is 1", "inspectors\\tdetails\\maxprobes=-4", true,
        "inspector:inspectors/tdetails/maxprobes", "1");
    row("tcp source 70000 is 65535", "ports\\tcp\\source=70000", true, "ports:ports/tcp/source",
        "65535");
    row("udp destination -1 is 0", "ports\\udp\\destination=-1", true,
        "ports:ports/udp/destination", "0");
    row("udp destination text is 0", "ports\\udp\\destination=dns", true,
        "prefs:ports/udp/destination", "0");
    row("primgraph r 300 is 255", "display\\primgraph\\r=300", true, "colors:display/primgraph/r",
        "255");
    row("neglected g -5 is 0", "display\\neglected\\g=-5", true, "colors:display/neglected/g", "0");
    row("bcdbug b list is 0", "display\\bcdbug\\b=1, 2", true, "prefs:display/bcdbug/b", "0");
    // Any geo source other than 0 reads as 1.
    row("geo datasource 5 is Quillnet", "geo\\datasource=5", true, "general:geo/datasource", "1");
    row("geo datasource 0 is CAIDA", "geo\\datasource=0", true, "general:geo/datasource", "0");
  }
  void handWrittenValues() {
    QFETCH(QByteArray, line);
    QFETCH(bool, rawTcp);
    QFETCH(QString, entry);
    QFETCH(QString, expected);
    // Each row writes a fresh file holding only the root group and its own line, so every other
    // key keeps its default.
    WriteIni("[corvane]\n" + line + "\n");
    QCOMPARE(ChildDump(rawTcp).value(entry, "missing"), expected);
  }

  void reportColumnLayouts_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("expected");
    // A 2.0 layout ignores the stored pos, vis and wid. Column 3 comes back at position 3,
    // visible, with its built-in width of 60.
    const QByteArray old =
        "reportcols\\version=2.0\nreportcols\\3\\pos=7\nreportcols\\3\\vis=0\n"
        "reportcols\\3\\wid=11\n";
    QTest::newRow("old layout: position ignored") << old << "columns:reportcols/3/pos"
                                                  << "3";
    QTest::newRow("old layout: visible") << old << "columns:reportcols/3/vis"
                                         << "1";
    QTest::newRow("old layout: built-in width") << old << "columns:reportcols/3/wid"
                                                << "60";
    // A 2.1 layout keeps stored values. A column without a vis key comes back hidden for 6 and 9
    // but shown for 5. A hidden column gets its built-in width even when 0 is stored, and a
    // missing width also falls back to the built-in one.
    const QByteArray saved =
        "reportcols\\version=2.1\nreportcols\\2\\vis=0\n"
        "reportcols\\2\\wid=0\nreportcols\\4\\pos=9\nreportcols\\4\\wid=200\n";
    QTest::newRow("2.1 without vis: 6 hidden") << saved << "columns:reportcols/6/vis"
                                               << "0";
    QTest::newRow("2.1 without vis: 9 hidden") << saved << "columns:reportcols/9/vis"
                                               << "0";
    QTest::newRow("2.1 without vis: 5 shown") << saved << "columns:reportcols/5/vis"
                                              << "1";
    QTest::newRow("2.1 hidden 6: built-in width") << saved << "columns:reportcols/6/wid"
                                                  << "70";
    QTest::newRow("2.1 hidden 2: built-in width") << saved << "columns:reportcols/2/wid"
                                                  << "153";
    QTest::newRow("2.1 position") << saved << "columns:reportcols/4/pos"
                                  << "9";
    QTest::newRow("2.1 width") << saved << "columns:reportcols/4/wid"
                               << "200";
    QTest::newRow("2.1 missing width") << saved << "columns:reportcols/1/wid"
                                       << "120";
    QTest::newRow("2.1 version") << saved << "columns:reportcols/version"
                                 << "2.1";
    // Positions are not range-checked: a stored 40 reads back as 40.
    const QByteArray odd = "reportcols\\version=2.1\nreportcols\\0\\pos=40\n";
    QTest::newRow("2.1 position out of range as stored") << odd << "columns:reportcols/0/pos"
                                                         << "40";
  }
  void reportColumnLayouts() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, entry);
    QFETCH(QString, expected);
    WriteIni("[corvane]\n" + ini);
    QCOMPARE(ChildDump().value(entry, "missing"), expected);
  }

  // Writes in this process, then reads in a child. The file must hold exactly the root group and
  // this one key, with nothing for the other panel.
  void panelToggleWritesOnlyItsKey() {
    WriteAdvancedPanelDisabled(AdvancedPanel::TracingDetails, true);
    const Dump d = ChildDump();
    QCOMPARE(d.value("panel:general/advoptdisable"), QStringLiteral("1"));
    QCOMPARE(d.value("panel:general/advoppdisable"), QStringLiteral("0"));
    QFile file(SettingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[corvane]\ngeneral\\advoptdisable=1\n"));
  }

  // Only 0, 1 and 2 are kept; every other stored value, negatives included, is used as 0.
  void normalizedAsnDataSource_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("used");
    QTest::newRow("0 RIPE RIS") << 0 << 0;
    QTest::newRow("1 Quillnet") << 1 << 1;
    QTest::newRow("2 Team Cymru") << 2 << 2;
    QTest::newRow("3") << 3 << 0;
    QTest::newRow("7") << 7 << 0;
    QTest::newRow("-2") << -2 << 0;
  }
  void normalizedAsnDataSource() {
    QFETCH(int, stored);
    QFETCH(int, used);
    QCOMPARE(NormalizedAsnDataSource(stored), used);
  }

  // Raw TCP probing must be reported possible where these tests run.
  void rawTcpOnLinux() { QVERIFY(RawTcpProbingPossible()); }
};

// With --settings-child the binary acts as the helper: a QCoreApplication is built and the
// arguments after the flag are passed to RunChild. Otherwise XDG_CONFIG_HOME is pointed at a
// temporary directory before the QApplication exists, and the children inherit it. The directory
// lives until main returns. Returns 3 if the directory cannot be made.
int main(int argc, char **argv) {
  if (argc >= 2 && QByteArray(argv[1]) == "--settings-child") {
    QCoreApplication app(argc, argv);
    return RunChild(app.arguments().mid(2));
  }
  QTemporaryDir config;
  if (!config.isValid()) return 3;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QApplication app(argc, argv);
  TestSettingsStore test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_settings_store.moc"
