// The preferences dialog: OK on a fresh store writes every key with its default, the form's
// names and texts, loading of stored values (AS source 2 included), the two "Restore Defaults"
// buttons acting on the main window at once and surviving Cancel, colour picks kept or
// dropped, the panels and the lookup sources applied at once, and each tab's controls round
// tripping through a fresh process, and Return meaning OK on every tab.
//
// The binary is its own helper: "--prefs-child" opens a fresh dialog without a window and
// prints one "name=value" line per control.
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>
#include <cstdio>

#include "app/application_setup.h"
#include "app/main_form.h"
#include "app/preferences_dialog.h"
#include "common/inspector_panel.h"
#include "common/log_writer.h"
#include "common/settings_store.h"
#include "report/control/report_tabs_frame.h"
#include "services/asn_resolver.h"
#include "tests/settings_sandbox.h"
#include "tests/window/modal_watcher.h"

namespace {

using Values = QMap<QString, QString>;

QString Rgb(const QColor &c) {
  return QStringLiteral("%1,%2,%3").arg(c.red()).arg(c.green()).arg(c.blue());
}

// Every control of the dialog as text, by object name.
Values Dump(const PreferencesDialog &d) {
  Values v;
  for (const QAbstractButton *b : d.findChildren<QAbstractButton *>()) {
    if (b->isCheckable()) v[b->objectName()] = b->isChecked() ? "1" : "0";
  }
  for (const QSpinBox *s : d.findChildren<QSpinBox *>())
    v[s->objectName()] = QString::number(s->value());
  for (const QLabel *l : {d.PrimGraphLabel, d.NeglectedLabel, d.InspFirewallLabel,
                          d.FilterFirewallLabel, d.BSDBugLabel})
    v[l->objectName()] = Rgb(LabelColor(l));
  return v;
}

int RunChild() {
  PreferencesDialog dialog(nullptr, nullptr);
  const Values v = Dump(dialog);
  for (auto it = v.begin(); it != v.end(); ++it)
    std::printf("%s=%s\n", qPrintable(it.key()), qPrintable(it.value()));
  return 0;
}

Values DumpInFreshProcess() {
  QProcess process;
  process.setProgram(QCoreApplication::applicationFilePath());
  process.setArguments({"--prefs-child"});
  process.start();
  if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
  Values v;
  for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
    const int eq = line.indexOf('=');
    if (eq > 0) v[QString::fromUtf8(line.left(eq))] = QString::fromUtf8(line.mid(eq + 1));
  }
  return v;
}

// The stored value of a key, or "absent".
QString Stored(const QString &key) {
  const SettingsStore store;
  return store.contains(key) ? QString::number(store.readInt(key, -1)) : QStringLiteral("absent");
}

// Picks color in the colour dialog the next click opens; an invalid color cancels it.
ModalWatcher *PickColor(const QColor &color) {
  return new ModalWatcher([color](QDialog *dialog) {
    auto *picker = qobject_cast<QColorDialog *>(dialog);
    if (!picker || !color.isValid()) {
      dialog->reject();
      return;
    }
    picker->setCurrentColor(color);
    picker->accept();
  });
}

}  // namespace

class TstPreferencesDialog : public QObject {
  Q_OBJECT

 private slots:
  void init() { ClearStore(); }

  void form() {
    MainForm window;
    PreferencesDialog d(&window, &window);
    QCOMPARE(d.objectName(), QStringLiteral("PreferencesDialogClass"));
    QCOMPARE(d.windowTitle(), QStringLiteral("Preferences"));
    // 450 by 244, at least 450 by 200 and at most 450 by 270, unless the fonts need more room:
    // then the dialog is just large enough for every tab's contents.
    const QSize needed = d.layout()->minimumSize();
    QCOMPARE(d.minimumSize(), QSize(qMax(450, needed.width()), qMax(200, needed.height())));
    QCOMPARE(d.maximumSize(), QSize(qMax(450, needed.width()), qMax(270, needed.height())));
    QVERIFY(d.width() >= needed.width() && d.height() >= needed.height());
    QVERIFY(d.TimeGroupBox->minimumSizeHint().height() > 0);
    QCOMPARE(d.parentWidget(), static_cast<QWidget *>(&window));
    QStringList tabs;
    for (int i = 0; i < d.tabWidget->count(); ++i)
      tabs << d.tabWidget->widget(i)->objectName() + ":" + d.tabWidget->tabText(i);
    QCOMPARE(tabs, (QStringList{"GeneralTab:General", "PortsTab:Ports", "DisplayTab:Display",
                                "GeoTab:Geo", "DataSourcesTab:Data Sources"}));
    QCOMPARE(d.EnableChkUpdCheckBox->text(),
             QStringLiteral("Enable automatic update check at startup"));
    QCOMPARE(d.LogLevelSpinBox->maximum(), 10);
    QCOMPARE(d.UDPDstSpinBox->maximum(), 65535);
    QCOMPARE(d.RIPERadioButton->text(), QStringLiteral("RIPE NCC"));
    QCOMPARE(d.BSDBugLabel->text(), QStringLiteral("Gateway may errantly reply with reused TTLs"));
    const QMetaObject *meta = d.metaObject();
    QStringList slotNames;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
      slotNames << QString::fromLatin1(meta->method(i).methodSignature());
    QCOMPARE(slotNames,
             (QStringList{"savesettings()", "changprimgraphcolor()", "changeanomalycolor1()",
                          "changeanomalycolor2()", "changeanomalycolor3()", "changeanomalycolor4()",
                          "on_AdvTResetButton_clicked()", "on_AdvPResetButton_clicked()"}));
    // The random-source boxes disable their spin boxes.
    d.RandomTCPSrcCheckBox->setChecked(true);
    QVERIFY(!d.TCPSrcSpinBox->isEnabled());
    d.RandomUDPSrcCheckBox->setChecked(true);
    QVERIFY(!d.UDPSrcSpinBox->isEnabled());
  }

  void okOnFreshStoreWritesDefaults() {
    MainForm window;
    QCOMPARE(Stored("general/chkupddisable"), QStringLiteral("absent"));
    PreferencesDialog d(&window, &window);
    QVERIFY(d.UTCRadioButton->isChecked());
    QVERIFY(d.RIPERadioButton->isChecked());
    QVERIFY(d.rb_geodsQuillnet->isChecked());
    d.OkButton->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    const QList<std::pair<const char *, int>> expected = {
        {"geo/enabled", 1},
        {"geo/datasource", 1},
        {"general/utctime", 1},
        {"general/advoppdisable", 0},
        {"general/advoptdisable", 0},
        {"general/chkupddisable", 0},
        {"general/loglevel", 0},
        {"ports/tcp/source", 53},
        {"ports/tcp/randomsrc", 0},
        {"ports/tcp/destination", 80},
        {"ports/udp/source", 53},
        {"ports/udp/randomsrc", 0},
        {"ports/udp/destination", 53},
        {"datasources/asn", 0},
        {"display/primgraph/r", 0},
        {"display/primgraph/g", 255},
        {"display/primgraph/b", 0},
        {"display/neglected/r", 255},
        {"display/neglected/g", 0},
        {"display/neglected/b", 0},
        {"display/inspfirewall/r", 0},
        {"display/inspfirewall/g", 255},
        {"display/inspfirewall/b", 0},
        {"display/filtfirewall/r", 0},
        {"display/filtfirewall/g", 0},
        {"display/filtfirewall/b", 255},
        {"display/bcdbug/r", 100},
        {"display/bcdbug/g", 0},
        {"display/bcdbug/b", 100},
    };
    for (const auto &[key, value] : expected) QVERIFY2(Stored(key) == QString::number(value), key);
  }

  // Enter on the dialog accepts it the same way as OK: one road, so it saves too.
  void acceptSavesWhateverTheRoad() {
    MainForm window;
    PreferencesDialog d(&window, &window);
    d.LogLevelSpinBox->setValue(4);
    d.accept();
    QCOMPARE(Stored("general/loglevel"), QStringLiteral("4"));
  }

  // Return in a field of any tab is OK: the dialog saves and closes, and neither reset button
  // touches the main window's options.
  void returnIsOkOnEveryTab_data() {
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("field");
    QTest::newRow("General: log level") << "GeneralTab"
                                        << "LogLevelSpinBox";
    QTest::newRow("General: time zone") << "GeneralTab"
                                        << "LocalRadioButton";
    QTest::newRow("General: a reset button") << "GeneralTab"
                                             << "AdvPResetButton";
    QTest::newRow("Ports: TCP destination") << "PortsTab"
                                            << "TCPDstSpinBox";
    QTest::newRow("Ports: random UDP source") << "PortsTab"
                                              << "RandomUDPSrcCheckBox";
    QTest::newRow("Display: a colour button") << "DisplayTab"
                                              << "NeglectedColorButton";
    QTest::newRow("Geo: geocoding") << "GeoTab"
                                    << "cb_GeoEnable";
    QTest::newRow("Data Sources: RIPE NCC") << "DataSourcesTab"
                                            << "RIPERadioButton";
  }
  void returnIsOkOnEveryTab() {
    QFETCH(QString, tab);
    QFETCH(QString, field);
    MainForm window;
    Ui_MainFormClass &f = window.form;
    f.LifetimeSpinBox->setValue(1500);
    f.MaxTTLSpinBox->setValue(64);
    f.SmartLengthCheckBox->setChecked(false);
    f.MinScatterSpinBox->setValue(55);
    f.WAheadLimitSpinBox->setValue(9);
    f.StopICMPCheckBox->setChecked(false);

    PreferencesDialog d(&window, &window);
    d.LogLevelSpinBox->setValue(4);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.tabWidget->setCurrentWidget(d.findChild<QWidget *>(tab));
    auto *target = d.findChild<QWidget *>(field);
    QVERIFY(target);
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    // A spin box hands its keys to its line edit, which passes Return up.
    QWidget *receiver = QApplication::focusWidget();
    ModalWatcher noColourDialog;
    QTest::keyClick(receiver, Qt::Key_Return);

    QCOMPARE(f.LifetimeSpinBox->value(), 1500);
    QCOMPARE(f.MaxTTLSpinBox->value(), 64);
    QVERIFY(!f.SmartLengthCheckBox->isChecked());
    QCOMPARE(f.MinScatterSpinBox->value(), 55);
    QCOMPARE(f.WAheadLimitSpinBox->value(), 9);
    QVERIFY(!f.StopICMPCheckBox->isChecked());
    QVERIFY(noColourDialog.seen.isEmpty());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(!d.isVisible());
    QCOMPARE(Stored("general/loglevel"), QStringLiteral("4"));
  }

  void cancelWritesNothing() {
    MainForm window;
    PreferencesDialog d(&window, &window);
    d.LogLevelSpinBox->setValue(4);
    d.CancelButton->click();
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(Stored("general/loglevel"), QStringLiteral("absent"));
  }

  // The resets act on the main window at once, and Cancel keeps them.
  void resetsActAtOnceAndSurviveCancel() {
    MainForm window;
    Ui_MainFormClass &f = window.form;
    f.RandomISeqNumCheckBox->setChecked(false);
    f.InitSeqNumSpinBox->setValue(77);
    f.LifetimeSpinBox->setValue(3000);
    f.MaxTTLSpinBox->setValue(12);
    f.SmartLengthCheckBox->setChecked(false);
    f.PLengthSpinBox->setValue(1500);
    f.MinDelayRadioButton->setChecked(true);
    f.MinScatterSpinBox->setValue(55);
    f.MinPpTTLSpinBox->setValue(4);
    f.MaxPpTTLSpinBox->setValue(40);
    f.StopICMPCheckBox->setChecked(false);
    f.WAheadLimitSpinBox->setValue(9);

    PreferencesDialog d(&window, &window);
    d.AdvPResetButton->click();
    QCOMPARE(f.InitSeqNumSpinBox->value(), 1);
    QVERIFY(f.RandomISeqNumCheckBox->isChecked());
    QCOMPARE(f.LifetimeSpinBox->value(), 800);
    QCOMPARE(f.MaxTTLSpinBox->value(), 30);
    QCOMPARE(f.PLengthSpinBox->value(), 64);
    QVERIFY(f.SmartLengthCheckBox->isChecked());
    QVERIFY(f.NoneTosRadioButton->isChecked());
    // The tracing details are the other button's.
    QCOMPARE(f.MinScatterSpinBox->value(), 55);
    d.AdvTResetButton->click();
    QCOMPARE(f.MinScatterSpinBox->value(), 20);
    QCOMPARE(f.MinPpTTLSpinBox->value(), 2);
    QCOMPARE(f.MaxPpTTLSpinBox->value(), 10);
    QVERIFY(f.StopICMPCheckBox->isChecked());
    QCOMPARE(f.WAheadLimitSpinBox->value(), 5);
    d.CancelButton->click();
    QCOMPARE(f.InitSeqNumSpinBox->value(), 1);
    QCOMPARE(f.LifetimeSpinBox->value(), 800);
    QCOMPARE(f.WAheadLimitSpinBox->value(), 5);
  }

  void colourPicks() {
    MainForm window;
    PreferencesDialog d(&window, &window);
    const QColor before = LabelColor(d.NeglectedLabel);
    QCOMPARE(before, QColor(255, 0, 0));
    {
      std::unique_ptr<ModalWatcher> cancel(PickColor(QColor()));
      d.NeglectedColorButton->click();
      QCOMPARE(cancel->seen.size(), 1);
      QCOMPARE(cancel->seen.first().className, QStringLiteral("QColorDialog"));
    }
    QCOMPARE(LabelColor(d.NeglectedLabel), before);
    {
      std::unique_ptr<ModalWatcher> pick(PickColor(QColor(10, 20, 30)));
      d.NeglectedColorButton->click();
      QCOMPARE(pick->seen.size(), 1);
    }
    QCOMPARE(LabelColor(d.NeglectedLabel), QColor(10, 20, 30));
    // Cancel in the preferences drops the pick.
    d.CancelButton->click();
    QCOMPARE(ReadDisplayColors().neglected, (RgbSetting{255, 0, 0}));

    // Each button picks its own label's colour; OK stores them and the window uses them.
    PreferencesDialog again(&window, &window);
    const QList<std::pair<QPushButton *, QLabel *>> rows = {
        {again.PrimGraphColorButton, again.PrimGraphLabel},
        {again.NeglectedColorButton, again.NeglectedLabel},
        {again.InspFirewallColorButton, again.InspFirewallLabel},
        {again.FilterFirewallColorButton, again.FilterFirewallLabel},
        {again.BSDBugColorButton, again.BSDBugLabel}};
    int n = 0;
    for (const auto &[button, label] : rows) {
      ++n;
      std::unique_ptr<ModalWatcher> pick(PickColor(QColor(n, 2 * n, 3 * n)));
      button->click();
      QCOMPARE(LabelColor(label), QColor(n, 2 * n, 3 * n));
    }
    again.OkButton->click();
    const DisplayColors stored = ReadDisplayColors();
    QCOMPARE(stored.primaryGraph, (RgbSetting{1, 2, 3}));
    QCOMPARE(stored.neglected, (RgbSetting{2, 4, 6}));
    QCOMPARE(stored.inspFirewall, (RgbSetting{3, 6, 9}));
    QCOMPARE(stored.filtFirewall, (RgbSetting{4, 8, 12}));
    QCOMPARE(stored.bcdBug, (RgbSetting{5, 10, 15}));
    QCOMPARE(window.form.ReportFrame->PrimaryGraphColor(), QColor(1, 2, 3));
  }

  // Unchecking a panel's box and pressing OK folds and disables it at once; checking it again
  // brings it back.
  void panelsFollowAtOnce() {
    MainForm window;
    QInspectorPanel *panel = window.form.AdvPDetailsFrame;
    QVERIFY(panel->isEnabled());
    {
      PreferencesDialog d(&window, &window);
      d.EnableAdvPOptCheckBox->setChecked(false);
      d.OkButton->click();
    }
    QVERIFY(!panel->isEnabled());
    QVERIFY(!panel->isExpanded());
    QVERIFY(window.form.AdvTDetailsFrame->isEnabled());
    {
      PreferencesDialog d(&window, &window);
      QVERIFY(!d.EnableAdvPOptCheckBox->isChecked());
      d.EnableAdvPOptCheckBox->setChecked(true);
      d.OkButton->click();
    }
    QVERIFY(panel->isEnabled());
    QVERIFY(panel->isExpanded());
  }

  // The log level and the time zone apply at once.
  void logLevelAndTimeZoneAtOnce() {
    MainForm window;
    PreferencesDialog d(&window, &window);
    d.LogLevelSpinBox->setValue(6);
    d.LocalRadioButton->setChecked(true);
    d.OkButton->click();
    QCOMPARE(LogLevel(), 6);
    QVERIFY(!window.useUtcTimes);
    PreferencesDialog off(&window, &window);
    off.LogLevelSpinBox->setValue(0);
    off.OkButton->click();
    QCOMPARE(LogLevel(), 0);
  }

  // The lookup sources change on the one lookup object, so every window's next lookups use
  // them, without a restart.
  void lookupSourcesForEveryWindow() {
    MainForm first;
    MainForm second;
    QCOMPARE(ASNResolver::instance->asnSource.load(), int(AsnSourceRipeRis));
    QVERIFY(ASNResolver::instance->geoFromQuillnet.load());
    {
      PreferencesDialog d(&second, &second);
      d.QuillnetRadioButton->setChecked(true);
      d.rb_geodsCaida->setChecked(true);
      d.cb_GeoEnable->setChecked(false);
      d.OkButton->click();
    }
    QCOMPARE(ASNResolver::instance->asnSource.load(), int(AsnSourceQuillnet));
    QVERIFY(!ASNResolver::instance->geoFromQuillnet.load());
    QVERIFY(!ASNResolver::instance->geoEnabled.load());
    QCOMPARE(Stored("datasources/asn"), QStringLiteral("1"));
    QCOMPARE(Stored("geo/datasource"), QStringLiteral("0"));
    {
      PreferencesDialog d(&first, &first);
      QVERIFY(d.QuillnetRadioButton->isChecked());
      QVERIFY(d.rb_geodsCaida->isChecked());
      d.RIPERadioButton->setChecked(true);
      d.OkButton->click();
    }
    QCOMPARE(ASNResolver::instance->asnSource.load(), int(AsnSourceRipeRis));
  }

  // Values written outside the dialog: AS source 2 checks neither choice and OK stores 0; a log
  // level past 10 shows 10.
  void storedOddValues() {
    {
      SettingsStore store;
      store.writeInt(settings_keys::kAsnDataSource, 2);
      store.writeInt(settings_keys::kLogLevel, 99);
      store.writeInt(settings_keys::kUtcTime, 0);
    }
    PreferencesDialog d(nullptr, nullptr);
    QVERIFY(!d.QuillnetRadioButton->isChecked());
    QVERIFY(!d.RIPERadioButton->isChecked());
    QCOMPARE(d.LogLevelSpinBox->value(), 10);
    QVERIFY(d.LocalRadioButton->isChecked());
    d.OkButton->click();
    QCOMPARE(Stored("datasources/asn"), QStringLiteral("0"));
    QCOMPARE(Stored("general/utctime"), QStringLiteral("0"));
  }

  // Each tab's controls set to values other than the defaults come back in a fresh process.
  void roundTripThroughFreshProcess() {
    {
      PreferencesDialog d(nullptr, nullptr);
      d.LocalRadioButton->setChecked(true);
      d.EnableAdvPOptCheckBox->setChecked(false);
      d.EnableAdvTOptCheckBox->setChecked(false);
      d.EnableChkUpdCheckBox->setChecked(false);
      d.LogLevelSpinBox->setValue(7);
      d.TCPSrcSpinBox->setValue(1111);
      d.TCPDstSpinBox->setValue(2222);
      d.RandomTCPSrcCheckBox->setChecked(true);
      d.UDPSrcSpinBox->setValue(3333);
      d.UDPDstSpinBox->setValue(65535);
      d.RandomUDPSrcCheckBox->setChecked(true);
      SetLabelColor(d.PrimGraphLabel, QColor(1, 2, 3));
      SetLabelColor(d.NeglectedLabel, QColor(4, 5, 6));
      SetLabelColor(d.InspFirewallLabel, QColor(7, 8, 9));
      SetLabelColor(d.FilterFirewallLabel, QColor(10, 11, 12));
      SetLabelColor(d.BSDBugLabel, QColor(13, 14, 15));
      d.cb_GeoEnable->setChecked(false);
      d.rb_geodsCaida->setChecked(true);
      d.QuillnetRadioButton->setChecked(true);
      const Values set = Dump(d);
      d.OkButton->click();
      const Values fresh = DumpInFreshProcess();
      QVERIFY(!fresh.isEmpty());
      QCOMPARE(fresh, set);
    }
    // And the defaults come back as defaults.
    ClearStore();
    PreferencesDialog defaults(nullptr, nullptr);
    QCOMPARE(DumpInFreshProcess(), Dump(defaults));
  }
};

int main(int argc, char *argv[]) {
  if (argc >= 2 && QByteArray(argv[1]) == "--prefs-child") {
    QApplication app(argc, argv);
    SetUpApplication();
    return RunChild();
  }
  SettingsSandbox settings;
  QApplication app(argc, argv);
  SetUpApplication();
  TstPreferencesDialog test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_preferences_dialog.moc"
