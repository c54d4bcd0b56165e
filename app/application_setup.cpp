/*
 * Sets the names the settings are kept under, registers the image and map resources, then takes
 * the window icon from those resources.
 */
#include "app/application_setup.h"

#include <QApplication>
#include <QIcon>

#include "common/settings_store.h"
#include "resources/images_resources.h"

void InitMapResources();

void SetUpApplication() {
  QCoreApplication::setOrganizationName(QString::fromLatin1(kSettingsOrganization));
  QCoreApplication::setApplicationName(QString::fromLatin1(kSettingsApplication));
  InitImageResources();
  InitMapResources();
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/new/common/Resources/largecrvicon.png")));
}
