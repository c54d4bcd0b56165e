// The main window's slots that open web pages and dialogs, and the answers of the start-up
// version check.
#include <QAction>
#include <QCoreApplication>
#include <QLabel>

#include "app/about_dialog.h"
#include "app/main_form.h"
#include "app/new_version_event.h"
#include "app/open_url.h"
#include "app/preferences_dialog.h"
#include "app/update_dialogs.h"
#include "services/product_web.h"
#include "services/version_checker.h"
#include "services/version_compare.h"

void MainForm::openpreferences() {
  PreferencesDialog dialog(this, this);
  dialog.exec();
}

void MainForm::openaboutdialog() {
  // Deletes itself when closed.
  auto *about = new AboutDialog(this);
  about->setModal(true);
  about->show();
}

void MainForm::openfeedback() {
  OpenUrl(QString::fromLatin1(kFeedbackPageUrl));
}

void MainForm::openhelp() {
  OpenUrl(QString::fromLatin1(kManualPageUrl));
}

void MainForm::opencheckforupdates() {
  CheckingUpdatesDialog dialog(this);
  if (dialog.exec() == QDialog::Accepted) OpenUrl(QString::fromLatin1(kDownloadPageUrl));
}

void MainForm::StartVersionCheck() {
  connect(versionChecker, &VersionChecker::VersionChecked, this, &MainForm::vercheckedhandler);
  connect(versionChecker, &VersionChecker::VersionCheckError, this, &MainForm::vercheckerrhandler);
  form.actionUpdate->setEnabled(false);
  versionChecker->checkVersion();
}

void MainForm::EndVersionCheck() {
  form.actionUpdate->setEnabled(true);
  // A check started from the menu has a checker of its own; nothing more comes from this one.
  versionChecker->disconnect(this);
}

void MainForm::vercheckedhandler(QString verstr, QString build) {
  if (const std::optional<QString> newer = NewerVersionOffered(verstr, build)) {
    auto *event = new NewVersionEvent();
    event->version = *newer;
    QCoreApplication::postEvent(this, event);
  }
  EndVersionCheck();
}

void MainForm::vercheckerrhandler() {
  EndVersionCheck();
}

void MainForm::ShowNewVersion(const QString &version) {
  UpgradeDialog dialog(this);
  // The version came from the network: shown as plain text.
  dialog.label->setTextFormat(Qt::PlainText);
  dialog.label->setText(
      QCoreApplication::translate("MainFormClass",
                                  "A newer version of CRV is available.\nDo you want to "
                                  "download version %1 ?")
          .arg(version));
  if (dialog.exec() == QDialog::Accepted) OpenUrl(QString::fromLatin1(kUpgradePageUrl));
}
