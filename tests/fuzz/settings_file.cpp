// The settings file as found on disk, whatever it holds: every reader of the store takes it
// and gives values within the ranges the key table promises (clamped numbers, normalised
// choices, the built-in column layout unless the saved one is marked current).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdlib>
#include <string>

#include "common/settings_store.h"
#include "fuzz_support.h"

namespace {

QString settingsPath;

bool inRange(int value, int low, int high) {
  return value >= low && value <= high;
}

void checkPorts(const PortDefaults &p) {
  FUZZ_CHECK(inRange(p.source, 0, 65535) && inRange(p.destination, 0, 65535));
}

void checkColors(const DisplayColors &c) {
  for (const RgbSetting *rgb :
       {&c.primaryGraph, &c.neglected, &c.inspFirewall, &c.filtFirewall, &c.bcdBug}) {
    FUZZ_CHECK(inRange(rgb->r, 0, 255) && inRange(rgb->g, 0, 255) && inRange(rgb->b, 0, 255));
  }
}

}  // namespace

// The store of this process lives in a folder of its own, never the user's. The program has
// its application object, as the window has: a stored value may name a picture type, which
// Qt makes only once there is one.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  char folder[] = "/tmp/corvane-fuzz-settings-XXXXXX";
  if (!mkdtemp(folder)) std::abort();
  setenv("XDG_CONFIG_HOME", folder, 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "fuzz_settings_file";
  static char *argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);  // lives as long as the process
  SettingsStore store;
  settingsPath = store.fileName();
  FUZZ_CHECK(settingsPath.startsWith(QString::fromLatin1(folder)));
  QDir().mkpath(QFileInfo(settingsPath).path());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  {
    QFile file(settingsPath);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
  }
  // A new time stamp every case, so the store reads the file again even at the same size.
  static long stamp = 1000000000;
  const timespec times[2] = {{++stamp, 0}, {stamp, 0}};
  utimensat(AT_FDCWD, QFile::encodeName(settingsPath).constData(), times, 0);

  for (const bool rawTcp : {false, true}) {
    const InspectorSettings v = ReadInspectorSettings(rawTcp);
    if (!rawTcp) FUZZ_CHECK(v.protocol != ProtocolTcp && v.protocol != ProtocolTcpNatFriendly);
    FUZZ_CHECK(inRange(v.packetLength, 64, 9000) && inRange(v.lifetime, 100, 100000));
    FUZZ_CHECK(inRange(v.maxTtl, 1, 255) && inRange(v.isn, 1, 65535));
    FUZZ_CHECK(inRange(v.workAheadLimit, 1, 255) && inRange(v.minScatter, 1, 100));
    FUZZ_CHECK(inRange(v.minProbes, 1, 100) && inRange(v.maxProbes, 1, 100));
  }
  checkPorts(ReadPortDefaults(PortProtocol::Tcp));
  checkPorts(ReadPortDefaults(PortProtocol::Udp));
  checkColors(ReadDisplayColors());

  const GeneralSettings general = ReadGeneralSettings();
  FUZZ_CHECK(inRange(general.logLevel, 0, 10));
  FUZZ_CHECK(inRange(general.asnDataSource, 0, 2));

  const Preferences preferences = ReadPreferences();
  FUZZ_CHECK(inRange(preferences.logLevel, 0, 10));
  checkPorts(preferences.tcpPorts);
  checkPorts(preferences.udpPorts);
  checkColors(preferences.colors);
  (void)ReadAdvancedPanelDisabled(AdvancedPanel::ProbeDetails);
  (void)ReadAdvancedPanelDisabled(AdvancedPanel::TracingDetails);
  (void)ReadUpdateCheckDisabled();
  (void)ReadWindowSettings();

  const ReportColumns columns = ReadReportColumns();
  if (!columns.usesSavedLayout()) {
    FUZZ_CHECK(columns.columns == ReportColumns::BuiltInLayout());
  } else {
    for (int n = 0; n < kReportColumnCount; ++n) {
      if (!columns.columns[size_t(n)].visible)
        FUZZ_CHECK(columns.columns[size_t(n)].width == kReportColumnWidths[size_t(n)]);
    }
  }
  return 0;
}
