// The update check from the window's side, the about box and the web pages: the manual check's
// dialog against our fake version service (newer, not newer, failed), the start-up check with
// its upgrade dialog and the Check for Updates action, OpenUrl's schemes, the Help menu's pages
// and the about box's link and end, and the room both dialogs give their widgets with any
// font. Web addresses are caught by URL handlers of the test, so no browser starts.
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QtTest>
#include <memory>

#include "app/about_dialog.h"
#include "app/application_setup.h"
#include "app/main_form.h"
#include "app/new_version_event.h"
#include "app/open_url.h"
#include "app/update_dialogs.h"
#include "common/settings_store.h"
#include "services/asn_resolver.h"
#include "services/product_web.h"
#include "services/version_checker.h"
#include "tests/services/fake_version_server.h"
#include "tests/settings_sandbox.h"
#include "tests/window/layout_checks.h"
#include "tests/window/modal_watcher.h"

namespace {

// Records the addresses handed to the desktop services.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  UrlRecorder() {
    for (const char *scheme : {"http", "https", "ftp", "file", "mailto"})
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
  }
  ~UrlRecorder() override {
    for (const char *scheme : {"http", "https", "ftp", "file", "mailto"})
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }
  Q_INVOKABLE void open(const QUrl &url) { opened << url.toString(); }

  QStringList opened;
};

// Clicks a button of a dialog once it shows.
void ClickWhenVisible(QDialog *dialog, QPushButton *button) {
  auto *timer = new QTimer(dialog);
  QObject::connect(timer, &QTimer::timeout, dialog, [button, timer] {
    if (!button->isVisible()) return;
    timer->stop();
    button->click();
  });
  timer->start(20);
}

const QString kFailedText = QStringLiteral(
    "You are running version 2.7 build 177.\nThe check for updates failed; please try again "
    "later.");
const QString kNotNewerText = QStringLiteral(
    "You are running version 2.7 build 177.\nNo newer version of the software was found.");

}  // namespace

class TstUpdateDialogs : public QObject {
  Q_OBJECT

 private slots:
  void init() { ClearStore(); }
  void cleanup() {
    VersionChecker::checkAddress = QString::fromLatin1(kVersionCheckUrl);
    VersionChecker::watchdogLimitMs = VersionChecker::kWatchdogMs;
  }

  void placeholderHosts() {
    for (const char *address : {kVersionCheckUrl, kHomePageUrl, kFeedbackPageUrl, kManualPageUrl,
                                kDownloadPageUrl, kUpgradePageUrl}) {
      const QUrl url(QString::fromLatin1(address));
      QVERIFY2(url.host().endsWith(QStringLiteral(".invalid")), address);
    }
    QCOMPARE(QUrl(QString::fromLatin1(kDownloadPageUrl)).scheme(), QStringLiteral("https"));
    QCOMPARE(QUrl(QString::fromLatin1(kUpgradePageUrl)).path(), QStringLiteral("/CRV/upgrade/"));
  }

  void openUrlSchemes_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    QTest::newRow("http") << "http://example.org/page" << true;
    QTest::newRow("https") << "https://example.org/" << true;
    QTest::newRow("HTTPS upper case") << "HTTPS://example.org/" << true;
    QTest::newRow("ftp") << "ftp://example.org/file" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("mailto") << "mailto:someone@example.org" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("no host") << "http:///path" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("a program") << "/usr/bin/xterm" << false;
  }
  void openUrlSchemes() {
    QFETCH(QString, address);
    QFETCH(bool, opened);
    UrlRecorder urls;
    QCOMPARE(OpenUrl(address), opened);
    QCOMPARE(urls.opened.size(), opened ? 1 : 0);
  }

  // The Help menu's pages and the toolbar's and menus' dialogs, through their actions.
  void actionsDoWhatTheySay() {
    VersionChecker::checkAddress = QStringLiteral("http://www.corvane.invalid/versioncheck/");
    MainForm window;
    UrlRecorder urls;
    window.form.actionFeedback->trigger();
    window.form.actionHelp->trigger();
    QCOMPARE(urls.opened, (QStringList{QString::fromLatin1(kFeedbackPageUrl),
                                       QString::fromLatin1(kManualPageUrl)}));
    ModalWatcher watcher;
    window.form.actionPreferences->trigger();
    window.form.actionUpdate->trigger();
    QStringList classes;
    for (const SeenDialog &d : watcher.seen) classes << d.className + ":" + d.title;
    QCOMPARE(classes, (QStringList{"PreferencesDialog:Preferences",
                                   "CheckingUpdatesDialog:Checking Updates"}));
    for (const SeenDialog &d : watcher.seen) QCOMPARE(d.parent, static_cast<QWidget *>(&window));
  }

  void checkingDialog_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("upgradeOffered");
    QTest::newRow("newer") << "/two"
                           << "A newer version of CRV is available.\nClick \"Upgrade\" if you "
                              "want to download version 2.8 ?"
                           << true;
    QTest::newRow("same version") << "/same" << kNotNewerText << false;
    QTest::newRow("404: failed") << "/missing" << kFailedText << false;
    QTest::newRow("empty: failed") << "/empty" << kFailedText << false;
    QTest::newRow("redirect loop: failed") << "/loop" << kFailedText << false;
    QTest::newRow("silence: failed") << "/silent" << kFailedText << false;
  }
  void checkingDialog() {
    QFETCH(QString, path);
    QFETCH(QString, text);
    QFETCH(bool, upgradeOffered);
    FakeVersionServer server;
    QVERIFY(server.ok());
    VersionChecker::checkAddress = server.url(path);
    VersionChecker::watchdogLimitMs = 700;
    CheckingUpdatesDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Checking Updates"));
    // 350 by 123 where the contents fit (checkingDialogFits); fixed.
    QVERIFY(dialog.width() >= 350 && dialog.height() >= 123);
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    // Checking: a busy bar, Cancel, no Upgrade.
    QCOMPARE(dialog.label->text(), QStringLiteral("Checking updates...."));
    QCOMPARE(dialog.progressBar->maximum(), 0);
    QCOMPARE(dialog.CancelButton->text(), QStringLiteral("Cancel"));
    QVERIFY(dialog.UpgradeButton->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(dialog.progressBar->isHidden(), 15000);
    QCOMPARE(dialog.label->text(), text);
    QCOMPARE(dialog.UpgradeButton->isHidden(), !upgradeOffered);
    QCOMPARE(dialog.CancelButton->text(),
             upgradeOffered ? QStringLiteral("Ignore") : QStringLiteral("OK"));
    QCOMPARE(dialog.progressBar->maximum(), 1);
  }

  // While the check runs and once the answer shows, every widget of the checking dialog has the
  // room it needs, with this system's fonts and others; where the contents fit, the dialog keeps
  // 350 by 123.
  void checkingDialogFits_data() {
    QTest::addColumn<qreal>("fontScale");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("partSize");
    QTest::newRow("small font, nothing newer") << 0.6 << "2.7" << true;
    QTest::newRow("small font, newer") << 0.6 << "2.8" << true;
    QTest::newRow("this system's font, nothing newer") << 1.0 << "2.7" << false;
    QTest::newRow("this system's font, newer") << 1.0 << "2.8" << false;
    QTest::newRow("this system's font, failed") << 1.0 << "" << false;
    QTest::newRow("large font, newer") << 1.6 << "2.8" << false;
  }
  void checkingDialogFits() {
    QFETCH(qreal, fontScale);
    QFETCH(QString, answer);
    QFETCH(bool, partSize);
    ScaledAppFont font(fontScale);
    FakeVersionServer server;
    QVERIFY(server.ok());
    // The answer comes from the test, when the checking state has been looked at.
    VersionChecker::checkAddress = server.url(QStringLiteral("/silent"));
    CheckingUpdatesDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const auto fits = [&dialog, partSize](const char *state) {
      QCoreApplication::processEvents();  // the layouts' posted requests
      const QStringList squeezed = SqueezedWidgets(&dialog);
      QVERIFY2(squeezed.isEmpty(),
               qPrintable(state + QStringLiteral(": ") + squeezed.join(QStringLiteral("; "))));
      QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
      QVERIFY(dialog.width() >= 350 && dialog.height() >= 123);
      if (partSize) QCOMPARE(dialog.size(), QSize(350, 123));
    };
    QVERIFY(dialog.progressBar->isVisible());
    fits("checking");
    if (QTest::currentTestFailed()) return;
    if (answer.isEmpty())
      dialog.vercheckerrhandler();
    else
      dialog.vercheckedhandler(answer + QStringLiteral("\r\n"), QStringLiteral("177"));
    QVERIFY(dialog.progressBar->isHidden());
    QCOMPARE(dialog.UpgradeButton->isHidden(), answer != QStringLiteral("2.8"));
    fits("answered");
  }

  // Check for Updates: Upgrade opens the download page; Cancel during the check opens nothing
  // and drops the checker.
  void manualCheckFromTheWindow() {
    FakeVersionServer server;
    QVERIFY(server.ok());
    VersionChecker::checkAddress = QStringLiteral("http://www.corvane.invalid/versioncheck/");
    MainForm window;
    VersionChecker::checkAddress = server.url(QStringLiteral("/two"));
    UrlRecorder urls;
    {
      ModalWatcher upgrade([](QDialog *d) {
        ClickWhenVisible(d, static_cast<CheckingUpdatesDialog *>(d)->UpgradeButton);
      });
      window.opencheckforupdates();
    }
    QCOMPARE(urls.opened, QStringList{QString::fromLatin1(kDownloadPageUrl)});

    VersionChecker::checkAddress = server.url(QStringLiteral("/silent"));
    {
      ModalWatcher cancel([](QDialog *d) { static_cast<CheckingUpdatesDialog *>(d)->reject(); });
      window.opencheckforupdates();
      QCOMPARE(cancel.seen.size(), 1);
    }
    QTest::qWait(100);
    QCOMPARE(urls.opened.size(), 1);
    QVERIFY(window.findChildren<CheckingUpdatesDialog *>().isEmpty());
  }

  // The start-up check: the action is off while it runs; a newer version asks through the
  // upgrade dialog, whose Upgrade opens the upgrade page; every ending turns the action on again
  // and leaves the window's slots disconnected.
  void startupCheck_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");  // empty: no dialog
    QTest::newRow("newer") << "/two"
                           << "A newer version of CRV is available.\nDo you want to download "
                              "version 2.8 ?";
    QTest::newRow("one line, 3.0") << "/one"
                                   << "A newer version of CRV is available.\nDo you want to "
                                      "download version 3.0 ?";
    QTest::newRow("same") << "/same"
                          << "";
    QTest::newRow("404") << "/missing"
                         << "";
    QTest::newRow("redirect loop") << "/loop"
                                   << "";
    QTest::newRow("silence") << "/silent"
                             << "";
  }
  void startupCheck() {
    QFETCH(QString, path);
    QFETCH(QString, message);
    FakeVersionServer server;
    QVERIFY(server.ok());
    VersionChecker::checkAddress = server.url(path);
    VersionChecker::watchdogLimitMs = 700;
    UrlRecorder urls;
    QStringList texts;
    ModalWatcher watcher([&texts](QDialog *d) {
      auto *upgrade = qobject_cast<UpgradeDialog *>(d);
      if (!upgrade) return d->reject();
      texts << upgrade->label->text();
      upgrade->UpgradeButton->click();
    });
    MainForm window;
    QVERIFY(!window.form.actionUpdate->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(window.form.actionUpdate->isEnabled(), 15000);
    QTest::qWait(200);  // the posted NewVersionEvent and its dialog
    QCOMPARE(texts, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(urls.opened,
             message.isEmpty() ? QStringList() : QStringList{QString::fromLatin1(kUpgradePageUrl)});
    QCOMPARE(server.requests().isEmpty(), false);
    // Nothing more reaches the window from its checker.
    emit window.versionChecker->VersionChecked(QStringLiteral("9.9"), QString());
    QTest::qWait(100);
    QCOMPARE(texts.size(), message.isEmpty() ? 0 : 1);
  }

  // Switched off, or a window opened from another: no check, the action stays on.
  void noStartupCheck() {
    FakeVersionServer server;
    QVERIFY(server.ok());
    VersionChecker::checkAddress = server.url(QStringLiteral("/two"));
    SettingsStore().writeInt(settings_keys::kUpdateCheckDisabled, 1);
    MainForm window;
    QVERIFY(window.form.actionUpdate->isEnabled());
    ClearStore();
    MainForm child(nullptr, {}, &window);
    QVERIFY(child.form.actionUpdate->isEnabled());
    QTest::qWait(300);
    QVERIFY(server.requests().isEmpty());
  }

  // The Ignore button says no; the upgrade message shows the version without its line end.
  void upgradeDialog() {
    VersionChecker::checkAddress = QStringLiteral("http://www.corvane.invalid/versioncheck/");
    MainForm window;
    UpgradeDialog dialog(&window);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Corvane 2.0"));
    QCOMPARE(dialog.size(), QSize(350, 100));
    QVERIFY(dialog.UpgradeButton->isDefault());
    dialog.IgnoreButton->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));

    UrlRecorder urls;
    QStringList texts;
    ModalWatcher ignore([&texts](QDialog *d) {
      texts << static_cast<UpgradeDialog *>(d)->label->text();
      static_cast<UpgradeDialog *>(d)->IgnoreButton->click();
    });
    window.vercheckedhandler(QStringLiteral("2.9 \r\n"), QString());
    QTRY_COMPARE(texts.size(), 1);
    QCOMPARE(texts.first(),
             QStringLiteral("A newer version of CRV is available.\nDo you want to download "
                            "version 2.9 ?"));
    QVERIFY(urls.opened.isEmpty());
    QVERIFY(window.form.actionUpdate->isEnabled());
  }

  // The about box: modal, fixed, its texts; the home page button opens the page and leaves the
  // box open; OK closes and deletes it; a link of the credits opens in the browser.
  void aboutDialog() {
    VersionChecker::checkAddress = QStringLiteral("http://www.corvane.invalid/versioncheck/");
    MainForm window;
    UrlRecorder urls;
    window.form.actionAbout->trigger();
    const QList<AboutDialog *> boxes = window.findChildren<AboutDialog *>();
    QCOMPARE(boxes.size(), 1);
    QPointer<AboutDialog> about = boxes.first();
    QVERIFY(about->isVisible());
    QVERIFY(about->isModal());
    QCOMPARE(about->windowTitle(), QStringLiteral("About Corvane"));
    // 400 by 320 where the contents fit (aboutBoxFits); fixed.
    QCOMPARE(about->minimumSize(), about->maximumSize());
    QVERIFY(about->width() >= 400 && about->height() >= 320);
    QCOMPARE(about->label_2->text(), QStringLiteral("Corvane"));
    QCOMPARE(about->label_3->text(), QStringLiteral("Version 2.7 build 177"));
    QVERIFY(!about->label->pixmap().isNull());
    QVERIFY(about->OkButton->isDefault());
    QCOMPARE(about->OkButton->text(), QStringLiteral("OK"));
    QVERIFY(about->label_4->wordWrap());  // its sentence does not fit the fixed width

    about->pushButton->click();
    QCOMPARE(urls.opened, QStringList{QString::fromLatin1(kHomePageUrl)});
    QVERIFY(about->isVisible());

    emit about->textBrowser->anchorClicked(QUrl(QStringLiteral("https://www.geonames.org/")));
    emit about->textBrowser->anchorClicked(QUrl(QStringLiteral("#local")));
    QCOMPARE(urls.opened.size(), 2);
    QCOMPARE(urls.opened.last(), QStringLiteral("https://www.geonames.org/"));
    QVERIFY(about->textBrowser->toHtml().contains(QStringLiteral("geonames.org")));

    about->OkButton->click();
    QTRY_VERIFY(about.isNull());
  }

  // On opening, every widget of the about box has the room it needs, the whole icon shows and
  // the credits need no scroll bar, with this system's fonts and others. The box keeps 400 by 320
  // where the contents fit, and grows no further than they need: its style sheets fix most of
  // its fonts' pixel sizes, so here its height grows with every application font, its width with
  // none.
  void aboutBoxFits_data() { AddFontScaleRows(); }
  void aboutBoxFits() {
    QFETCH(qreal, fontScale);
    ScaledAppFont font(fontScale);
    const std::unique_ptr<AboutDialog> about(new AboutDialog);
    about->show();
    QVERIFY(QTest::qWaitForWindowExposed(about.get()));
    QCoreApplication::processEvents();  // the layouts' posted requests
    const QStringList squeezed = SqueezedWidgets(about.get());
    QVERIFY2(squeezed.isEmpty(), qPrintable(squeezed.join(QStringLiteral("; "))));
    QCOMPARE(about->label->pixmap().size(), QSize(64, 64));
    const QRect icon = about->label->contentsRect();
    QVERIFY2(icon.width() >= 64 && icon.height() >= 64,
             qPrintable(QStringLiteral("%1x%2").arg(icon.width()).arg(icon.height())));
    QScrollBar *creditsBar = about->textBrowser->verticalScrollBar();
    QTRY_COMPARE(creditsBar->maximum(), 0);
    QVERIFY(!creditsBar->isVisible());
    QCOMPARE(about->minimumSize(), about->maximumSize());
    QCOMPARE(about->width(), 400);
    QVERIFY(about->height() >= 320);
    if (about->height() == 320) return;
    // One pixel less would not do.
    about->setFixedSize(400, about->height() - 1);
    QCoreApplication::processEvents();
    QTRY_VERIFY(!SqueezedWidgets(about.get()).isEmpty() || creditsBar->maximum() > 0);
  }

  // Two windows: a missing-position report of one window's pass warns in that window only,
  // once; a report of an earlier pass warns nowhere.
  void geoUnavailableOnlyInItsWindow() {
    VersionChecker::checkAddress = QStringLiteral("http://www.corvane.invalid/versioncheck/");
    MainForm first;
    MainForm second;
    first.sessId = 11;
    second.sessId = 12;
    ModalWatcher watcher;
    emit ASNResolver::instance->geounavailable(false, 12);
    emit ASNResolver::instance->geounavailable(true, 10);
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen.first().parent, static_cast<QWidget *>(&second));
    QCOMPARE(watcher.seen.first().title, QStringLiteral("Corvane"));
    QVERIFY(watcher.seen.first().text.startsWith(QStringLiteral("CAIDA did not return")));
  }

  // A NewVersionEvent carries its text to the upgrade dialog; its type is 3001.
  void newVersionEvent() {
    QCOMPARE(int(NewVersionEvent::kType), 3001);
    QVERIFY(NewVersionEvent().version.isEmpty());
  }
};

int main(int argc, char *argv[]) {
  SettingsSandbox settings;
  QApplication app(argc, argv);
  SetUpApplication();
  TstUpdateDialogs test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_update_dialogs.moc"
