#pragma once
// A test process's own settings store: a fresh folder as XDG_CONFIG_HOME, set before the
// application object exists and inherited by the process's children, so tests never read or
// write the user's settings.
#include <QSettings>
#include <QTemporaryDir>

class SettingsSandbox {
 public:
  SettingsSandbox() { qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit()); }

 private:
  QTemporaryDir folder;
};

// Empties the store (of the application's names) between test functions.
inline void ClearStore() {
  QSettings settings;
  settings.clear();
  settings.sync();
}
