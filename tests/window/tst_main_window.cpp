// The main window: object names and the values of the option widgets on a first run, actions,
// menus and toolbar, the enabling rules, the toolbar text toggle, Hide Options, an options pane
// that never scrolls sideways with any font, the port loading rules, the raw-TCP gate both ways,
// first activation, closing, File > New sharing the lookup object, and settings round trips through
// the widgets in fresh processes.
//
// The binary is its own helper: "--window-child write SCENARIO" opens a window, sets the
// scenario's widget values and closes it; "--window-child dump" opens a window, activates it
// and prints one "name=value" line per observed value. The store lives in a temporary
// XDG_CONFIG_HOME that the children inherit.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>
#include <cstdio>

#include "app/application_setup.h"
#include "app/main_form.h"
#include "common/animation_frame.h"
#include "common/inspector_panel.h"
#include "common/log_writer.h"
#include "common/settings_store.h"
#include "engine/session.h"
#include "report/control/report_tabs_frame.h"
#include "report/graph/latency_graph_view.h"
#include "services/asn_resolver.h"
#include "services/vkt_thread.h"
#include "tests/settings_sandbox.h"
#include "tests/window/layout_checks.h"

namespace {

using Values = QMap<QString, QString>;

// Shows the window and delivers its first activation.
void Activate(MainForm &window) {
  // Shows the window, asks for activation and waits up to 2 s for it. Where the platform never
  // activates it (an offscreen or busy display), or activation came but the form still reports
  // firstActivation, a WindowActivate event is sent by hand. Either way the first-activation work
  // has run once this returns, which firstRunStore checks through !firstActivation.
  window.show();
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window, 2000) || window.firstActivation) {
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &activate);
  }
}

// Gives a widget's value as the Values maps and the dump lines hold it: a spin box as its number,
// any checkable button (radio or check box) as "1" or "0". Anything else gives "?", and so does a
// null pointer from a failed findChild, because qobject_cast of null is null. A renamed widget
// then shows up as a mismatch, not a crash.
QString ValueOf(QObject *object) {
  if (auto *spin = qobject_cast<QSpinBox *>(object)) return QString::number(spin->value());
  if (auto *button = qobject_cast<QAbstractButton *>(object))
    return button->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
  return QStringLiteral("?");
}

// The widgets whose values the inspector settings carry, in the order they are applied.
const char *const kInspectorWidgets[] = {
    "ICMPRadioButton",      "TCPRadioButton",        "UDPRadioButton",      "BasicTCPCheckBox",
    "TModeNoneRadioButton", "TModeAdaptRadioButton", "TModeFINRadioButton", "SmartLengthCheckBox",
    "PLengthSpinBox",       "LifetimeSpinBox",       "NoneTosRadioButton",  "MinDelayRadioButton",
    "MaxTTLSpinBox",        "RandomISeqNumCheckBox", "InitSeqNumSpinBox",   "WAheadLimitSpinBox",
    "MinScatterSpinBox",    "MinPpTTLSpinBox",       "MaxPpTTLSpinBox",     "StopICMPCheckBox",
    "LabelsCheckBox",       "StairsRadioButton",     "BarsRadioButton",     "CandlesRadioButton",
    "MirroredCheckBox"};

// One named set of widget values for "--window-child write NAME", together with the store keys
// that roundTrip expects that write to leave behind.
struct Scenario {
  const char *name;
  Values widgets;  // widget name = value ("1"/"0" for buttons)
  Values stored;   // settings keys expected in the store afterwards
};

// The position in this list is the roundTrip data row, so reordering renames nothing but shifts
// indices. The stored codes line up with the other tables: protocol 1 is TCP, 2 NAT-friendly TCP
// and 3 UDP (as in rawTcpGate). tmode 0, 1 and 2 are Default, Adaptive and FIN. kindofchart 0, 1
// and 2 are Stairs, Bars and Candles (as in graphSettings). "window" cannot be used as a scenario
// name, because RunChild checks for it first.
QList<Scenario> Scenarios() {
  return {
      {"udp",
       {{"UDPRadioButton", "1"},
        {"TModeFINRadioButton", "1"},
        {"SmartLengthCheckBox", "0"},
        {"PLengthSpinBox", "1500"},
        {"LifetimeSpinBox", "2500"},
        {"MinDelayRadioButton", "1"},
        {"MaxTTLSpinBox", "64"},
        {"RandomISeqNumCheckBox", "0"},
        {"InitSeqNumSpinBox", "4242"},
        {"WAheadLimitSpinBox", "9"},
        {"MinScatterSpinBox", "55"},
        {"MinPpTTLSpinBox", "3"},
        {"MaxPpTTLSpinBox", "12"},
        {"StopICMPCheckBox", "0"},
        {"LabelsCheckBox", "1"},
        {"CandlesRadioButton", "1"},
        {"MirroredCheckBox", "0"}},
       {{"inspectors/standard/protocol", "3"},
        {"inspectors/standard/tmode", "2"},
        {"inspectors/pdetails/smartlength", "0"},
        {"inspectors/pdetails/tos", "1"},
        {"inspectors/pdetails/randisn", "0"},
        {"inspectors/tdetails/stoponicmp", "0"},
        {"charts/showlabels", "1"},
        {"charts/kindofchart", "2"},
        {"charts/mirrored", "0"}}},
      {"natfriendly",
       {{"TCPRadioButton", "1"},
        {"BasicTCPCheckBox", "1"},
        {"TModeAdaptRadioButton", "1"},
        {"SmartLengthCheckBox", "1"},
        {"PLengthSpinBox", "9000"},
        {"LifetimeSpinBox", "100"},
        {"NoneTosRadioButton", "1"},
        {"MaxTTLSpinBox", "255"},
        {"RandomISeqNumCheckBox", "1"},
        {"InitSeqNumSpinBox", "65535"},
        {"WAheadLimitSpinBox", "1"},
        {"MinScatterSpinBox", "100"},
        {"MinPpTTLSpinBox", "1"},
        {"MaxPpTTLSpinBox", "100"},
        {"StopICMPCheckBox", "1"},
        {"LabelsCheckBox", "0"},
        {"BarsRadioButton", "1"},
        {"MirroredCheckBox", "1"}},
       {{"inspectors/standard/protocol", "2"},
        {"inspectors/standard/tmode", "1"},
        {"inspectors/pdetails/smartlength", "1"},
        {"inspectors/pdetails/lengthval", "9000"},
        {"charts/kindofchart", "1"},
        {"charts/mirrored", "1"}}},
      {"tcp",
       {{"TCPRadioButton", "1"},
        {"BasicTCPCheckBox", "0"},
        {"TModeNoneRadioButton", "1"},
        {"MaxTTLSpinBox", "1"},
        {"StairsRadioButton", "1"}},
       {{"inspectors/standard/protocol", "1"},
        {"inspectors/standard/tmode", "0"},
        {"inspectors/pdetails/maxttl", "1"},
        {"charts/kindofchart", "0"}}},
  };
}

// The values a first run shows (the form's values, which the key table's defaults repeat).
Values FirstRunValues() {
  // The base that roundTrip and firstRunInFreshProcess compare against. It has to agree with the
  // value column of optionWidgets_data, for example PLengthSpinBox 64, LifetimeSpinBox 800 and
  // MaxTTLSpinBox 30.
  return {
      {"ICMPRadioButton", "1"},     {"TCPRadioButton", "0"},        {"UDPRadioButton", "0"},
      {"BasicTCPCheckBox", "0"},    {"TModeNoneRadioButton", "1"},  {"TModeAdaptRadioButton", "0"},
      {"TModeFINRadioButton", "0"}, {"SmartLengthCheckBox", "1"},   {"PLengthSpinBox", "64"},
      {"LifetimeSpinBox", "800"},   {"NoneTosRadioButton", "1"},    {"MinDelayRadioButton", "0"},
      {"MaxTTLSpinBox", "30"},      {"RandomISeqNumCheckBox", "1"}, {"InitSeqNumSpinBox", "1"},
      {"WAheadLimitSpinBox", "5"},  {"MinScatterSpinBox", "20"},    {"MinPpTTLSpinBox", "2"},
      {"MaxPpTTLSpinBox", "10"},    {"StopICMPCheckBox", "1"},      {"LabelsCheckBox", "0"},
      {"StairsRadioButton", "1"},   {"BarsRadioButton", "0"},       {"CandlesRadioButton", "0"},
      {"MirroredCheckBox", "0"}};
}

// Sets the named widgets through their own setters, so the form's toggled and valueChanged
// reactions run just as they would for a user.
void ApplyValues(MainForm &window, const Values &values) {
  // Protocol first: choosing TCP resets NAT-friendly, which comes after.
  QStringList order(std::begin(kInspectorWidgets), std::end(kInspectorWidgets));
  // The walk follows kInspectorWidgets, not the map. A QMap iterates its keys sorted, so
  // "BasicTCPCheckBox" would come before "TCPRadioButton", and the later TCP choice would reset
  // the NAT-friendly box that had just been set.
  for (const QString &name : order) {
    // Widgets the scenario leaves out keep whatever value the window started with.
    if (!values.contains(name)) continue;
    // The name is looked up anywhere under the window. If it is not found, both casts below fail
    // and the entry is skipped without a word.
    QObject *object = window.findChild<QObject *>(name);
    // QSpinBox::setValue clamps to the range, so the scenarios keep to the limits from
    // optionWidgets_data (PLengthSpinBox 9000 is its maximum, MaxTTLSpinBox 1 its minimum).
    // Checking a radio button clears the others of its exclusive group, which roundTrip allows
    // for.
    if (auto *spin = qobject_cast<QSpinBox *>(object))
      spin->setValue(values[name].toInt());
    else if (auto *button = qobject_cast<QAbstractButton *>(object))
      button->setChecked(values[name] == QLatin1String("1"));
  }
}

// Reads everything that the dump child prints: every inspector widget, then the window state that
// the "window" write changes. Each bool goes through QString::number and comes out as "1" or "0".
Values Observe(MainForm &window) {
  Values v;
  for (const char *name : kInspectorWidgets)
    v.insert(QString::fromLatin1(name), ValueOf(window.findChild<QObject *>(name)));
  v.insert("toolbarText", window.form.actionHideToolbarText->text());
  v.insert("toolbarHeight", QString::number(window.toolbarHeight));
  v.insert("toolbarStyle", QString::number(window.form.mainToolBar->toolButtonStyle()));
  v.insert("stdPanel", QString::number(window.form.StandartOptionsFrame->isExpanded()));
  v.insert("pdPanel", QString::number(window.form.AdvPDetailsFrame->isExpanded()));
  v.insert("tdPanel", QString::number(window.form.AdvTDetailsFrame->isExpanded()));
  v.insert("pdEnabled", QString::number(window.form.AdvPDetailsFrame->isEnabled()));
  v.insert("tdEnabled", QString::number(window.form.AdvTDetailsFrame->isEnabled()));
  v.insert("size", QStringLiteral("%1x%2").arg(window.width()).arg(window.height()));
  // The least width the options pane asks for. firstRunInFreshProcess compares it with 230 to
  // decide whether the window must stay 800 by 600.
  v.insert("optionsPaneNeeds", QString::number(window.form.OptionsScroll->minimumWidth()));
  // The splitter's first size is the options pane width. It is 0 after Hide Options, and
  // QList::value also returns 0 if the splitter reports no sizes.
  v.insert("optionsPane", QString::number(window.form.CentralSplitter->sizes().value(0)));
  v.insert("hideOptionsText", window.form.actionHideOptions->text());
  v.insert(
      "column3Hidden",
      QString::number(window.form.ReportFrame->form.TraceReportTree->header()->isSectionHidden(3)));
  // The port spin boxes: the source port on the form and the target port in the report frame's
  // bar.
  v.insert("sourcePort", QString::number(window.form.SPortSpinBox->value()));
  v.insert("targetPort", QString::number(window.form.ReportFrame->form.TargetPortSpinBox->value()));
  return v;
}

// The child side of the helper protocol. "write" changes state and then closes the window, and
// closingSavesState shows that closing is what writes the store. "dump" activates and prints. Any
// other mode, or an unknown scenario, exits with 2, which RunHelper reports as a failure.
int RunChild(const QStringList &args) {
  MainForm window;
  if (args.value(0) == QLatin1String("write")) {
    const QString name = args.value(1);
    if (name == QLatin1String("window")) {
      // Activation comes first, so the stored panel states that it applies (see
      // disabledPanelsAtActivation) are in place before the changes below, not laid over them.
      Activate(window);
      // windowStateInFreshProcess expects exactly this size back: "930x655".
      window.resize(930, 655);
      // One toggle from the first-run state: the action now reads "Show Toolbar Text" and the
      // height goes from 55 to 39.
      window.toggleToolbarText();
      // The standard and trace panels are collapsed and the probe panel is left expanded, so the
      // dump expects stdPanel 0, pdPanel 1 and tdPanel 0.
      window.form.StandartOptionsFrame->setExpanded(false);
      window.form.AdvTDetailsFrame->setExpanded(false);
      // Unchecking this column action is what makes column3Hidden come back as 1.
      window.form.ReportFrame->columnActions[3]->setChecked(false);
      // Takes the splitter's first size to 0 and the action text to "Show Options", as hideOptions
      // checks within one process.
      window.hideShowOptions();
    } else {
      bool found = false;
      // The loop has no break, so a duplicated name would be applied twice. found only tells the
      // caller whether any name matched.
      for (const Scenario &s : Scenarios()) {
        if (name == QLatin1String(s.name)) {
          ApplyValues(window, s.widgets);
          found = true;
        }
      }
      if (!found) return 2;
    }
    // A scenario write is never activated, so only the closing save stores its values.
    window.close();
    return 0;
  }
  // The dump activates first, so the panel states restored at first activation are the ones
  // observed.
  if (args.value(0) == QLatin1String("dump")) {
    Activate(window);
    // QTextStream buffers its output and flushes when it is destroyed, which happens at the return
    // below, before the process exits.
    QTextStream out(stdout);
    const Values v = Observe(window);
    // One "key=value" line per entry, in sorted key order. RunHelper splits each line at its first
    // '='.
    for (auto it = v.begin(); it != v.end(); ++it) out << it.key() << '=' << it.value() << '\n';
    return 0;
  }
  return 2;
}

// Runs this same binary with "--window-child" and the given arguments. QProcess passes on the
// parent's environment by default, so the child sees the sandboxed store. The result is false on a
// timeout, a crash or a nonzero exit, and the child's stderr is logged. With dump, its stdout is
// parsed into name/value pairs.
bool RunHelper(const QStringList &args, Values *dump = nullptr) {
  QProcess process;
  process.setProgram(QCoreApplication::applicationFilePath());
  process.setArguments(QStringList{"--window-child"} + args);
  process.start();
  // Gives up after two minutes. The QProcess destructor then kills a child that is still running.
  if (!process.waitForFinished(120000)) return false;
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    qWarning() << "child failed" << args << process.readAllStandardError();
    return false;
  }
  if (dump) {
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
    for (const QString &line : lines) {
      // Lines without '=' are dropped, and so is the empty piece after the last newline.
      // Everything after the first '=' is the value, so a value may itself contain '='.
      const int eq = line.indexOf('=');
      if (eq > 0) dump->insert(line.left(eq), line.mid(eq + 1));
    }
  }
  return true;
}

// Lists a menu's entries as texts, with "-" for each separator. A submenu shows up as its own menu
// action's text, which is how "&Columns" appears in the View menu.
QStringList MenuTexts(QMenu *menu) {
  QStringList texts;
  for (QAction *action : menu->actions())
    texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
  return texts;
}

}  // namespace

// Each test builds its own MainForm in the process, except where the store must be read by a
// window in a fresh process. Those cases go through RunHelper.
class TestMainWindow : public QObject {
  Q_OBJECT

 private slots:
  // Every test starts from an empty store. It also gets back the real raw-TCP check, which
  // rawTcpGate replaces with a lambda that returns a fixed answer.
  void init() {
    ClearStore();
    MainForm::rawTcpProbingPossible = RawTcpProbingPossible;
  }
  // Windows opened through File > New live outside the test's stack, so they are destroyed here.
  // After that the shared ASNResolver must be gone, meaning no window still holds a reference to
  // it.
  void cleanup() {
    MainForm::DestroyOpenedWindows();
    QCOMPARE(ASNResolver::instance, nullptr);
  }

  // The state of a window just after construction, before it is shown.
  void windowItself() {
    MainForm window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Corvane"));
    QCOMPARE(window.objectName(), QStringLiteral("MainFormClass"));
    QCOMPARE(window.size(), QSize(800, 600));
    QCOMPARE(window.sessId, -1);
    QVERIFY(window.engineThread && window.engineThread->isRunning());
    QVERIFY(window.lookupSession);
    QCOMPARE(window.lookupSession->owner, static_cast<void *>(&window));
    QVERIFY(window.printer);
    QCOMPARE(window.templateWindow, nullptr);
    QVERIFY(window.firstActivation);
    QVERIFY(!window.repeatTrace);
    QVERIFY(window.firstPass);
    QVERIFY(!window.loadingPorts);
    QVERIFY(!window.sourcePortEditedByUser);
    QVERIFY(window.useUtcTimes);
    QCOMPARE(window.form.ReportFrame->mainForm, &window);
    QVERIFY(ASNResolver::instance);
    // One window holds one reference. newWindowSharesLookups counts the references up to 3 and
    // back down.
    QCOMPARE(ASNResolver::instance->refCount, 1);
    QCOMPARE(ASNResolver::instance->asnSource.load(), 0);  // RIPE RIS on a fresh store
  }

  // One data row per object name, with the class the object must inherit.
  void objectNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    const char *const rows[][2] = {
        {"centralWidget", "QWidget"},
        {"CentralSplitter", "QSplitter"},
        {"OptionsScroll", "QScrollArea"},
        {"OptionsFrame", "QFrame"},
        {"StandartOptionsFrame", "QInspectorPanel"},
        {"AdvPDetailsFrame", "QInspectorPanel"},
        {"AdvTDetailsFrame", "QInspectorPanel"},
        {"ReportFrame", "ReportTabsFrame"},
        {"menuBar", "QMenuBar"},
        {"menuFile", "QMenu"},
        {"menuView", "QMenu"},
        {"menuHelp", "QMenu"},
        {"mainToolBar", "QToolBar"},
        {"statusBar", "QStatusBar"},
        {"StatusBarProgress", "QProgressBar"},
        {"Animation", "AnimationFrame"},
        {"ProtocolGroupBox", "QGroupBox"},
        {"ICMPRadioButton", "QRadioButton"},
        {"TCPRadioButton", "QRadioButton"},
        {"BasicTCPCheckBox", "QCheckBox"},
        {"UDPRadioButton", "QRadioButton"},
        {"SourcePortGroupBox", "QGroupBox"},
        {"RandomSPortCheckBox", "QCheckBox"},
        {"SPortSpinBox", "QSpinBox"},
        {"TracingModeGroupBox", "QGroupBox"},
        {"TModeNoneRadioButton", "QRadioButton"},
        {"TModeAdaptRadioButton", "QRadioButton"},
        {"TModeFINRadioButton", "QRadioButton"},
        {"PLengthGroupBox", "QGroupBox"},
        {"SmartLengthCheckBox", "QCheckBox"},
        {"PLengthSpinBox", "QSpinBox"},
        {"LifetimeGroupBox", "QGroupBox"},
        {"LifetimeSpinBox", "QSpinBox"},
        {"ToSGroupBox", "QGroupBox"},
        {"NoneTosRadioButton", "QRadioButton"},
        {"MinDelayRadioButton", "QRadioButton"},
        {"MaxTTLGroupBox", "QGroupBox"},
        {"MaxTTLSpinBox", "QSpinBox"},
        {"InitSeqNumGroupBox", "QGroupBox"},
        {"RandomISeqNumCheckBox", "QCheckBox"},
        {"InitSeqNumSpinBox", "QSpinBox"},
        {"WAheadLimitGroupBox", "QGroupBox"},
        {"WAheadLimitSpinBox", "QSpinBox"},
        {"MinScatterGroupBox", "QGroupBox"},
        {"MinScatterSpinBox", "QSpinBox"},
        {"ProbesPerTTLGroupBox", "QGroupBox"},
        {"MinPpTTLLabel", "QLabel"},
        {"MinPpTTLSpinBox", "QSpinBox"},
        {"MaxPpTTLLabel", "QLabel"},
        {"MaxPpTTLSpinBox", "QSpinBox"},
        {"StopICMPCheckBox", "QCheckBox"},
    };
    // Each row is named after its widget, so a failure names the widget.
    for (const auto &row : rows) QTest::newRow(row[0]) << row[0] << row[1];
  }
  void objectNames() {
    QFETCH(QString, name);
    QFETCH(QString, className);
    MainForm window;
    // findChildren searches the whole tree. Requiring exactly one match catches a duplicated
    // object name, which findChild would hide by taking the first it finds.
    const QList<QObject *> found = window.findChildren<QObject *>(name);
    QCOMPARE(found.size(), 1);
    // inherits also accepts subclasses. On failure the message gives the actual class name.
    QVERIFY2(found.first()->inherits(className.toLatin1().constData()),
             found.first()->metaObject()->className());
  }

  // Texts, ranges and values of the option widgets on a first run.
  void optionWidgets_data() {
    // Only some columns apply to a given kind of widget. minimum and maximum are used only for
    // spin boxes, text is the title, label or button text, and value is used for buttons and spin
    // boxes.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("enabled");
    struct Row {
      const char *name, *text;
      int minimum, maximum;
      const char *value;
      bool enabled;
    };
    // The first-run picture is ICMP with smart length and a random sequence number. So the
    // TCP-only widgets are disabled, and so are PLengthSpinBox and InitSeqNumSpinBox, which those
    // two boxes govern. SPortSpinBox counts as disabled because its group box is.
    const Row rows[] = {
        {"ProtocolGroupBox", "Protocol", 0, 0, "", true},
        {"ICMPRadioButton", "ICMP", 0, 0, "1", true},
        {"TCPRadioButton", "TCP", 0, 0, "0", true},
        {"BasicTCPCheckBox", "NAT-friendly", 0, 0, "0", false},
        {"UDPRadioButton", "UDP", 0, 0, "0", true},
        {"SourcePortGroupBox", "Source Port", 0, 0, "", false},
        {"RandomSPortCheckBox", "Random", 0, 0, "0", false},
        {"SPortSpinBox", "", 0, 65535, "65535", false},
        {"TracingModeGroupBox", "Tracing Mode", 0, 0, "", false},
        {"TModeNoneRadioButton", "Default", 0, 0, "1", false},
        {"TModeAdaptRadioButton", "Adaptive", 0, 0, "0", false},
        {"TModeFINRadioButton", "FIN Packets Only", 0, 0, "0", false},
        {"PLengthGroupBox", "Length of packet", 0, 0, "", true},
        {"SmartLengthCheckBox", "Smart", 0, 0, "1", true},
        {"PLengthSpinBox", "", 64, 9000, "64", false},
        {"LifetimeGroupBox", "Lifetime", 0, 0, "", true},
        {"LifetimeSpinBox", "", 100, 100000, "800", true},
        {"ToSGroupBox", "Type-of-Service", 0, 0, "", true},
        {"NoneTosRadioButton", "Unspecified", 0, 0, "1", true},
        {"MinDelayRadioButton", "Minimize-Delay", 0, 0, "0", true},
        {"MaxTTLGroupBox", "Maximum TTL", 0, 0, "", true},
        {"MaxTTLSpinBox", "", 1, 255, "30", true},
        {"InitSeqNumGroupBox", "Initial Sequence Number", 0, 0, "", true},
        {"RandomISeqNumCheckBox", "Random", 0, 0, "1", true},
        {"InitSeqNumSpinBox", "", 1, 65535, "1", false},
        {"WAheadLimitGroupBox", "Work-ahead Limit", 0, 0, "", true},
        {"WAheadLimitSpinBox", "", 1, 255, "5", true},
        {"WAheadLimitUnitLabel", "TTLs", 0, 0, "", true},
        {"MinScatterGroupBox", "Minimum Scatter", 0, 0, "", true},
        {"MinScatterSpinBox", "", 1, 100, "20", true},
        {"MinScatterUnitLabel", "milliseconds", 0, 0, "", true},
        {"LifetimeUnitLabel", "milliseconds", 0, 0, "", true},
        {"ProbesPerTTLGroupBox", "Probes per TTL", 0, 0, "", true},
        {"MinPpTTLLabel", "Minimum:", 0, 0, "", true},
        {"MinPpTTLSpinBox", "", 1, 100, "2", true},
        {"MaxPpTTLLabel", "Maximum:", 0, 0, "", true},
        {"MaxPpTTLSpinBox", "", 1, 100, "10", true},
        {"StopICMPCheckBox", "Stop on control messages (ICMP)", 0, 0, "1", true},
    };
    for (const Row &r : rows)
      QTest::newRow(r.name) << r.name << r.text << r.minimum << r.maximum << r.value << r.enabled;
  }
  void optionWidgets() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(QString, value);
    QFETCH(bool, enabled);
    MainForm window;
    QWidget *widget = window.findChild<QWidget *>(name);
    // A renamed widget fails here, before any of the comparisons.
    QVERIFY(widget);
    // Enabled as shown: a widget in a disabled group box is disabled too.
    QCOMPARE(widget->isEnabled(), enabled);
    // Group boxes and labels are tried first. Check boxes and radio buttons both go through
    // QAbstractButton, and a spin box is none of these, so the order of the branches cannot send a
    // widget to the wrong one.
    if (auto *box = qobject_cast<QGroupBox *>(widget)) {
      QCOMPARE(box->title(), text);
    } else if (auto *label = qobject_cast<QLabel *>(widget)) {
      QCOMPARE(label->text(), text);
    } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
      QCOMPARE(button->text(), text);
      QCOMPARE(ValueOf(button), value);
    } else if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
      QCOMPARE(spin->minimum(), minimum);
      QCOMPARE(spin->maximum(), maximum);
      QCOMPARE(ValueOf(spin), value);
    } else {
      // A row whose widget is of some other class fails, and its table row then has to be
      // extended.
      QFAIL("unexpected widget kind");
    }
  }

  // The exact tooltip text of the NAT-friendly box.
  void natFriendlyToolTip() {
    MainForm window;
    QCOMPARE(window.form.BasicTCPCheckBox->toolTip(),
             QStringLiteral("NAT-friendly mode is slower, but more compatible with networks "
                            "whose NAT implementation is problematic."));
  }

  // One row per action: its object name, text, shortcut string and icon file, if any.
  void actions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("checkable");
    const char *const rows[][4] = {
        {"actionNew", "&New", "Ctrl+N", "new.png"},
        {"actionPage_Setup", "Page &Setup", "", "page setup.png"},
        {"actionPrint", "&Print", "Ctrl+P", "print.png"},
        {"actionExport", "&Export", "Ctrl+E", "export.png"},
        {"actionClose", "&Close", "Ctrl+W", "close.png"},
        {"actionPreferences", "&Preferences", "", "preferences.png"},
        {"actionHideToolbarText", "Hide Toolbar Text", "", ""},
        {"actionHideOptions", "Hide Options", "", ""},
        {"actionExport_KML", "Export KML", "", "exportKML.png"},
        {"actionAbout", "&About", "", "info.png"},
        {"actionHelp", "Help", "", "help.png"},
        {"actionUpdate", "Check for &Updates", "", "updates.png"},
        {"actionFeedback", "Provide &Feedback", "", ""},
        {"actionShowAdvPDetailsOpt", "Advanced probe details", "", ""},
        {"actionShowAdvTDetailsOpt", "Advanced trace details", "", ""},
    };
    // checkable is derived from the name, not listed in the table: only the two "actionShowAdv"
    // panel toggles are expected to be checkable.
    for (const auto &r : rows)
      QTest::newRow(r[0]) << r[0] << r[1] << r[2] << r[3]
                          << QByteArray(r[0]).startsWith("actionShowAdv");
  }
  void actions() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, shortcut);
    QFETCH(QString, icon);
    QFETCH(bool, checkable);
    MainForm window;
    auto *action = window.findChild<QAction *>(name);
    QVERIFY(action);
    QCOMPARE(action->text(), text);
    // QKeySequence::toString gives the portable form, such as "Ctrl+N", and an empty string when
    // there is no shortcut.
    QCOMPARE(action->shortcut().toString(), shortcut);
    QCOMPARE(action->isCheckable(), checkable);
    // An action with no icon in the table must have a null icon. Otherwise the resource file must
    // load as an image and the action must carry some icon. The file name may contain a space, as
    // in "page setup.png".
    if (icon.isEmpty()) {
      QVERIFY(action->icon().isNull());
    } else {
      const QImage image(QStringLiteral(":/new/MFTB/Resources/") + icon);
      QVERIFY2(!image.isNull(), qPrintable(icon));
      QVERIFY(!action->icon().isNull());
    }
  }

  // The menu bar, each menu's entries with their separators, the Columns submenu, and the
  // toolbar's contents and placement.
  void menusAndToolbar() {
    MainForm window;
    const QList<QAction *> bar = window.form.menuBar->actions();
    // Exactly three menus, so adding one means updating this test.
    QCOMPARE(bar.size(), 3);
    QCOMPARE(bar[0]->text(), QStringLiteral("&File"));
    QCOMPARE(bar[1]->text(), QStringLiteral("&View"));
    QCOMPARE(bar[2]->text(), QStringLiteral("&Help"));
    QCOMPARE(MenuTexts(window.form.menuFile),
             (QStringList{"&New", "-", "Page &Setup", "&Print", "-", "&Export", "-", "&Close"}));
    QCOMPARE(MenuTexts(window.form.menuView),
             (QStringList{"&Columns", "&Preferences", "Hide Toolbar Text", "Hide Options"}));
    QCOMPARE(MenuTexts(window.form.menuHelp),
             (QStringList{"&About", "Help", "Check for &Updates", "Provide &Feedback"}));
    // The ten column entries, a separator, then Show All.
    QCOMPARE(MenuTexts(window.columnsMenu),
             (QStringList{"IP Address", "Hostname", "ASN", "Network Name", "% Loss", "Min Latency",
                          "Latency Graph", "Avg Latency", "Max Latency", "Standard Deviation", "-",
                          "Show All"}));
    // The Columns entries are the report frame's own actions.
    QCOMPARE(window.columnsMenu->actions().first(), window.form.ReportFrame->columnActions[1]);
    // The last Columns entry is the report frame's Show All action itself.
    QCOMPARE(window.columnsMenu->actions().last(), window.form.ReportFrame->showAllAction);

    QToolBar *toolbar = window.form.mainToolBar;
    QStringList tools;
    // Toolbar entries are compared by object name, with "-" for separators, so changes to their
    // text do not affect this check.
    for (QAction *action : toolbar->actions())
      tools << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    QCOMPARE(tools, (QStringList{"actionNew", "actionClose", "-", "actionPreferences", "-",
                                 "actionPage_Setup", "actionPrint", "-", "actionExport",
                                 "actionExport_KML", "-", "actionUpdate", "actionHelp"}));
    // A fixed, horizontal toolbar of 32-pixel icons at the top of the window.
    QVERIFY(!toolbar->isMovable());
    QCOMPARE(toolbar->orientation(), Qt::Horizontal);
    QCOMPARE(toolbar->iconSize(), QSize(32, 32));
    QCOMPARE(window.toolBarArea(toolbar), Qt::TopToolBarArea);
  }

  // The splitter's two sides, the panel titles, the status bar pieces and their geometry, and the
  // busy indicator.
  void layoutAndStatusBar() {
    MainForm window;
    QCOMPARE(window.form.CentralSplitter->orientation(), Qt::Horizontal);
    // The options pane is splitter index 0 and the report is index 1. Pane 0 must be collapsible
    // for Hide Options to take its size to 0.
    QCOMPARE(window.form.CentralSplitter->widget(0),
             static_cast<QWidget *>(window.form.OptionsScroll));
    QCOMPARE(window.form.CentralSplitter->widget(1),
             static_cast<QWidget *>(window.form.ReportFrame));
    QVERIFY(window.form.CentralSplitter->isCollapsible(0));
    QCOMPARE(window.form.OptionsScroll->widget(), static_cast<QWidget *>(window.form.OptionsFrame));
    QVERIFY(window.form.OptionsScroll->widgetResizable());
    QCOMPARE(window.form.OptionsScroll->frameShape(), QFrame::NoFrame);
    QCOMPARE(window.form.StandartOptionsFrame->title(), QStringLiteral("Standard Options"));
    QCOMPARE(window.form.AdvPDetailsFrame->title(), QStringLiteral("Advanced Probe Details"));
    QCOMPARE(window.form.AdvTDetailsFrame->title(), QStringLiteral("Advanced Tracing Details"));

    // The status bar row: the caption covers x 0 to 79, the LED 81 to 96 and the text 108 to 319,
    // all 16 high, inside a 300 by 16 container.
    QCOMPARE(window.statusCaption->text(), QStringLiteral("  Target Port:"));
    QCOMPARE(window.statusCaption->geometry(), QRect(0, 0, 80, 16));
    QCOMPARE(window.statusCaption->styleSheet(), QStringLiteral("font-size:11px;"));
    QCOMPARE(window.statusLed->geometry(), QRect(81, 0, 16, 16));
    // Both sides pass through a pixmap: the platform may store it premultiplied, which rounds
    // faint pixels.
    QCOMPARE(window.statusLed->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
             QPixmap(":/new/leds/Resources/redled.png")
                 .toImage()
                 .convertToFormat(QImage::Format_ARGB32));
    QCOMPARE(window.statusText->text(), QStringLiteral("No data"));
    QCOMPARE(window.statusText->geometry(), QRect(108, 0, 212, 16));
    QCOMPARE(window.statusCaption->parentWidget()->size(), QSize(300, 16));
    // The progress bar is 100 by 16 and stays hidden while nothing runs.
    QCOMPARE(window.statusBarProgress->size(), QSize(100, 16));
    QVERIFY(window.statusBarProgress->isHidden());

    // The animation sits in the report frame's top bar and must be the last item of its row
    // layout.
    AnimationFrame *animation = window.animation;
    QCOMPARE(animation->size(), QSize(32, 18));
    QCOMPARE(animation->parentWidget(), window.form.ReportFrame->form.frame);
    const QLayout *bar = window.form.ReportFrame->form.hboxLayout;
    QCOMPARE(bar->itemAt(bar->count() - 1)->widget(), static_cast<QWidget *>(animation));
    // Twelve frames, indicator01 through indicator12, plus indicator00 shown when idle.
    QCOMPARE(animation->frameList().size(), 12);
    QCOMPARE(animation->frameList().first(),
             QStringLiteral(":/new/animat/Resources/indicator01.png"));
    QCOMPARE(animation->frameList().last(),
             QStringLiteral(":/new/animat/Resources/indicator12.png"));
    QCOMPARE(animation->idle(), QStringLiteral(":/new/animat/Resources/indicator00.png"));
    // Each frame path must load as an image, so a missing resource fails here.
    for (const QString &path : animation->frameList())
      QVERIFY2(!QImage(path).isNull(), qPrintable(path));
  }

  // methodOffset skips everything inherited from the base classes, so this is exactly MainForm's
  // own meta-methods in declaration order. Adding, removing or reordering a slot or signal changes
  // the list. autoconfiguredPorts calls setAutoconfiguredPorts by this name.
  void slotsInOrder() {
    MainForm window;
    const QMetaObject *meta = window.metaObject();
    QStringList actual;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
      actual << QString::fromLatin1(meta->method(i).methodSignature());
    QCOMPARE(actual, (QStringList{"GeoUnavailable(bool,int)",
                                  "openpreferences()",
                                  "openaboutdialog()",
                                  "loadprotocolports()",
                                  "newwindow()",
                                  "openfeedback()",
                                  "openhelp()",
                                  "opencheckforupdates()",
                                  "pagesetupactionhandler()",
                                  "TogglePDOptions(bool)",
                                  "ToggleTDOptions(bool)",
                                  "CheckTCPBasicState(bool)",
                                  "toggleToolbarText()",
                                  "hideShowOptions()",
                                  "splitterMoved()",
                                  "vercheckedhandler(QString,QString)",
                                  "vercheckerrhandler()",
                                  "on_SPortSpinBox_valueChanged(int)",
                                  "on_RandomSPortCheckBox_stateChanged(int)",
                                  "setAutoconfiguredPorts(int,int)"}));
  }

  // Which widgets are enabled after each protocol choice and option toggle.
  void enablingRules_data() {
    // Each row gives the steps, the widgets that must then be enabled and the widgets that must
    // then be disabled.
    QTest::addColumn<QStringList>("steps");  // "name" checks a button, "!name" unchecks it
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QStringList>("disabled");
    // On ICMP all the TCP-only and port widgets are off, but the sequence number group stays on.
    QTest::newRow("first run") << QStringList{} << QStringList{"InitSeqNumGroupBox"}
                               << QStringList{"TracingModeGroupBox", "BasicTCPCheckBox",
                                              "SourcePortGroupBox", "InitSeqNumSpinBox",
                                              "PLengthSpinBox"};
    QTest::newRow("tcp") << QStringList{"TCPRadioButton"}
                         << QStringList{"TracingModeGroupBox", "InitSeqNumGroupBox",
                                        "BasicTCPCheckBox", "SourcePortGroupBox"}
                         << QStringList{};
    // Turning on NAT-friendly disables the initial sequence number group and nothing else in the
    // table.
    QTest::newRow("tcp nat-friendly") << QStringList{"TCPRadioButton", "BasicTCPCheckBox"}
                                      << QStringList{"TracingModeGroupBox", "BasicTCPCheckBox"}
                                      << QStringList{"InitSeqNumGroupBox"};
    // Going to UDP after NAT-friendly keeps the source port available and turns the TCP-only
    // widgets off again.
    QTest::newRow("nat-friendly then udp")
        << QStringList{"TCPRadioButton", "BasicTCPCheckBox", "UDPRadioButton"}
        << QStringList{"SourcePortGroupBox"}
        << QStringList{"InitSeqNumGroupBox", "TracingModeGroupBox", "BasicTCPCheckBox"};
    QTest::newRow("udp then icmp")
        << QStringList{"UDPRadioButton", "ICMPRadioButton"} << QStringList{"InitSeqNumGroupBox"}
        << QStringList{"TracingModeGroupBox", "BasicTCPCheckBox", "SourcePortGroupBox"};
    // A random source port disables the port spin box while its group box stays enabled.
    QTest::newRow("random source port")
        << QStringList{"UDPRadioButton", "RandomSPortCheckBox"} << QStringList{"SourcePortGroupBox"}
        << QStringList{"SPortSpinBox"};
    QTest::newRow("fixed source port")
        << QStringList{"UDPRadioButton", "RandomSPortCheckBox", "!RandomSPortCheckBox"}
        << QStringList{"SPortSpinBox"} << QStringList{};
    QTest::newRow("packet length")
        << QStringList{"!SmartLengthCheckBox"} << QStringList{"PLengthSpinBox"} << QStringList{};
    QTest::newRow("sequence number") << QStringList{"!RandomISeqNumCheckBox"}
                                     << QStringList{"InitSeqNumSpinBox"} << QStringList{};
  }
  // Clicks through the steps, then checks the enabled state of each listed widget.
  void enablingRules() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, disabled);
    MainForm window;
    for (const QString &step : steps) {
      const bool uncheck = step.startsWith('!');
      // A leading '!' is stripped to get the object name and means the button is unchecked.
      auto *button = window.findChild<QAbstractButton *>(uncheck ? step.mid(1) : step);
      QVERIFY2(button, qPrintable(step));
      button->setChecked(!uncheck);
    }
    for (const QString &name : enabled)
      QVERIFY2(window.findChild<QWidget *>(name)->isEnabled(), qPrintable(name));
    for (const QString &name : disabled)
      QVERIFY2(!window.findChild<QWidget *>(name)->isEnabled(), qPrintable(name));
  }

  // Leaving TCP also clears NAT-friendly, so it is not still on the next time TCP is chosen.
  void tcpOffUnchecksNatFriendly() {
    MainForm window;
    window.form.TCPRadioButton->setChecked(true);
    window.form.BasicTCPCheckBox->setChecked(true);
    window.form.UDPRadioButton->setChecked(true);
    QVERIFY(!window.form.BasicTCPCheckBox->isChecked());
  }

  // Three states: the first is read without a trigger, and each later one follows one trigger.
  // Heights 55 and 39 go with text under icons and icons only. The toolbar spans the full width of
  // the window in every state.
  void toolbarText() {
    MainForm window;
    window.show();
    QToolBar *toolbar = window.form.mainToolBar;
    struct Expect {
      const char *text;
      int height;
      Qt::ToolButtonStyle style;
    };
    const Expect states[] = {{"Hide Toolbar Text", 55, Qt::ToolButtonTextUnderIcon},
                             {"Show Toolbar Text", 39, Qt::ToolButtonIconOnly},
                             {"Hide Toolbar Text", 55, Qt::ToolButtonTextUnderIcon}};
    // i == 0 is the state before any toggle.
    for (int i = 0; i < 3; ++i) {
      if (i > 0) window.form.actionHideToolbarText->trigger();
      QCOMPARE(window.form.actionHideToolbarText->text(), QString::fromLatin1(states[i].text));
      QCOMPARE(window.toolbarHeight, states[i].height);
      QCOMPARE(toolbar->toolButtonStyle(), states[i].style);
      QCOMPARE(toolbar->height(), states[i].height);
      QCOMPARE(toolbar->width(), window.width());
    }
    // After a resize, processEvents lets the layout run. The width then follows the window and the
    // height stays the 55 of the text state.
    window.resize(1000, 700);
    QCoreApplication::processEvents();
    QCOMPARE(toolbar->width(), 1000);
    QCOMPARE(toolbar->height(), 55);
  }

  // The window is shown and events are processed first, so the splitter has real sizes before the
  // first trigger.
  void hideOptions() {
    MainForm window;
    window.show();
    QCoreApplication::processEvents();
    window.form.actionHideOptions->trigger();
    QCOMPARE(window.form.CentralSplitter->sizes().value(0), 0);
    QCOMPARE(window.form.actionHideOptions->text(), QStringLiteral("Show Options"));
    window.form.actionHideOptions->trigger();
    QVERIFY(window.form.CentralSplitter->sizes().value(0) > 0);
    QCOMPARE(window.form.actionHideOptions->text(), QStringLiteral("Hide Options"));
    // Dragging the pane shut and open again.
    window.form.CentralSplitter->setSizes({0, 800});
    window.splitterMoved();
    QCOMPARE(window.form.actionHideOptions->text(), QStringLiteral("Show Options"));
    window.form.CentralSplitter->setSizes({150, 650});
    emit window.form.CentralSplitter->splitterMoved(150, 1);
    QCOMPARE(window.form.actionHideOptions->text(), QStringLiteral("Hide Options"));
  }

  // Tabbing through the option panels of a shown window, with this system's font and others:
  // the options never scroll sideways ("Lifetime" stays "Lifetime"), the pane is at least as
  // wide as their widest row, and the splitter's first size stays 230 where the rows fit.
  void optionsNeverScrollSideways_data() {
    // Three font scales. Only the small one is expected to keep the option rows within the pane's
    // 230 pixels.
    QTest::addColumn<qreal>("fontScale");
    QTest::addColumn<bool>("rowsFit230");
    QTest::newRow("small font") << 0.6 << true;
    QTest::newRow("this system's font") << 1.0 << false;
    QTest::newRow("large font") << 1.6 << false;
  }
  void optionsNeverScrollSideways() {
    QFETCH(qreal, fontScale);
    QFETCH(bool, rowsFit230);
    // The scaled font is in force for the whole function, including the construction of the
    // window.
    ScaledAppFont font(fontScale);
    MainForm window;
    Ui_MainFormClass &f = window.form;
    // Every spin box can take the focus.
    f.TCPRadioButton->setChecked(true);
    f.RandomSPortCheckBox->setChecked(false);
    f.SmartLengthCheckBox->setChecked(false);
    f.RandomISeqNumCheckBox->setChecked(false);
    Activate(window);
    QCoreApplication::processEvents();
    const QScrollArea *scroll = f.OptionsScroll;
    const QScrollBar *sideways = scroll->horizontalScrollBar();
    // The options frame's least width is the width of its widest row.
    const int rows = f.OptionsFrame->minimumSizeHint().width();
    if (rowsFit230) {
      // Only where the rows fit does the window keep its first-run size of 800 by 600.
      QCOMPARE(window.size(), QSize(800, 600));
      // The splitter shares its width 230 : 600, as the form sets it.
      const QList<int> sizes = f.CentralSplitter->sizes();
      // Allows one pixel of rounding. For example, sizes that add up to 790 give 790 * 230 / 830 =
      // 218.9, rounded to 219, so a first size of 218 to 220 passes.
      QVERIFY2(
          qAbs(sizes.value(0) - qRound((sizes.value(0) + sizes.value(1)) * 230.0 / 830)) <= 1,
          qPrintable(
              QStringLiteral("%1 of %2").arg(sizes.value(0)).arg(sizes.value(0) + sizes.value(1))));
    }
    // The viewport must hold the widest row. If it did not, a horizontal scroll range would open
    // up.
    QVERIFY2(
        scroll->viewport()->width() >= rows,
        qPrintable(
            QStringLiteral("viewport %1, rows %2").arg(scroll->viewport()->width()).arg(rows)));
    // The vertical bar must be visible; the panels are taller than the pane.
    QVERIFY(scroll->verticalScrollBar()->isVisible());  // the panels are taller than the pane

    QSet<QSpinBox *> spinBoxes;
    for (QSpinBox *spin : f.OptionsFrame->findChildren<QSpinBox *>()) {
      QVERIFY2(spin->isEnabled(), qPrintable(spin->objectName()));
      spinBoxes.insert(spin);
    }
    // The number of spin boxes in the pane. A spin box added to or removed from the options must
    // change this count.
    QCOMPARE(spinBoxes.size(), 9);
    // The tab walk starts from the protocol radio button.
    f.TCPRadioButton->setFocus(Qt::TabFocusReason);
    QSet<QSpinBox *> focused;
    // At most 100 tabs. The walk ends once every spin box has had the focus, or as soon as the
    // focus leaves the options frame.
    for (int step = 0; step < 100 && focused.size() < spinBoxes.size(); ++step) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget *now = QApplication::focusWidget();
      QVERIFY(now);
      if (!f.OptionsFrame->isAncestorOf(now)) break;
      // Climbs from the focused widget up through its parents, so focus on a spin box's own child
      // still counts for the spin box.
      for (QWidget *w = now; w; w = w->parentWidget()) {
        if (auto *spin = qobject_cast<QSpinBox *>(w)) focused.insert(spin);
      }
      // Tabbing to a child of a scroll area makes the area scroll to show it. Requiring both the
      // value and the maximum to be 0 after every step proves that there was never any room to
      // scroll sideways.
      QVERIFY2(sideways->value() == 0 && sideways->maximum() == 0,
               qPrintable(QStringLiteral("%1: scrolled %2 of %3")
                              .arg(now->objectName())
                              .arg(sideways->value())
                              .arg(sideways->maximum())));
    }
    // Every spin box must have been reached before the focus left the pane.
    QCOMPARE(focused, spinBoxes);

    // Show Options gives the pane its width back.
    f.actionHideOptions->trigger();
    f.actionHideOptions->trigger();
    QCoreApplication::processEvents();
    QVERIFY(scroll->viewport()->width() >= rows);
    QCOMPARE(sideways->maximum(), 0);
  }

  // The target bar above the report gives every one of its widgets its room, whatever the
  // font: before, its set least width let the busy indicator overlap the trace style box.
  void targetBarFits_data() { AddFontScaleRows(); }
  // SqueezedWidgets must find nothing in the bar. Then the visible widgets of its row must follow
  // one another with no overlap.
  void targetBarFits() {
    QFETCH(qreal, fontScale);
    ScaledAppFont font(fontScale);
    MainForm window;
    Activate(window);
    QCoreApplication::processEvents();
    const QFrame *bar = window.form.ReportFrame->form.frame;
    const QStringList squeezed = SqueezedWidgets(bar);
    QVERIFY2(squeezed.isEmpty(), qPrintable(squeezed.join("; ")));
    // Side by side, none over the next.
    const QLayout *row = bar->layout();
    // right is the last pixel column used so far. For example, a widget at x 0 with width 50 sets
    // it to 49, so the next one must start at 50 or later. Layout items that are not widgets, and
    // hidden widgets, are skipped.
    int right = -1;
    for (int i = 0; i < row->count(); ++i) {
      const QWidget *w = row->itemAt(i)->widget();
      if (!w || !w->isVisible()) continue;
      QVERIFY2(w->x() > right, qPrintable(w->objectName()));
      right = w->x() + w->width() - 1;
    }
    // The last widget must also end inside the bar.
    QVERIFY(right < bar->width());
  }

  // The store is read while the window still exists. The defaults of 7 make sure that the 0s come
  // from the store and not from a missing key.
  void firstRunStore() {
    {
      MainForm window;
      // The panel toggles store both keys during construction.
      SettingsStore store;
      QVERIFY(store.contains("general/advoppdisable"));
      QVERIFY(store.contains("general/advoptdisable"));
      QCOMPARE(store.readInt("general/advoppdisable", 7), 0);
      QCOMPARE(store.readInt("general/advoptdisable", 7), 0);
      QVERIFY(window.form.actionShowAdvPDetailsOpt->isChecked());
      QVERIFY(window.form.actionShowAdvTDetailsOpt->isChecked());
      // Activation clears firstActivation and leaves all three panels expanded and enabled.
      Activate(window);
      QVERIFY(!window.firstActivation);
      for (QInspectorPanel *panel : {window.form.StandartOptionsFrame, window.form.AdvPDetailsFrame,
                                     window.form.AdvTDetailsFrame}) {
        QVERIFY(panel->isExpanded());
        QVERIFY(panel->isEnabled());
      }
      QCOMPARE(window.toolbarHeight, 55);
      // Either a map rectangle was fitted, or the tree was too short for one. mapFit shows that a
      // height of 80 or less gives none.
      QVERIFY(window.mapFitRect.has_value() ||
              window.form.ReportFrame->form.TraceReportTree->height() <= 80);
    }
  }

  // Each panel toggle changes the panel and writes its key at once. The read defaults are the
  // opposite of the expected value, so a missing key fails the check.
  void panelToggles() {
    MainForm window;
    Activate(window);
    window.form.actionShowAdvPDetailsOpt->setChecked(false);
    QVERIFY(!window.form.AdvPDetailsFrame->isExpanded());
    QVERIFY(!window.form.AdvPDetailsFrame->isEnabled());
    QCOMPARE(SettingsStore().readInt("general/advoppdisable", 0), 1);
    window.form.actionShowAdvTDetailsOpt->setChecked(false);
    QVERIFY(!window.form.AdvTDetailsFrame->isEnabled());
    QCOMPARE(SettingsStore().readInt("general/advoptdisable", 0), 1);
    window.form.actionShowAdvPDetailsOpt->setChecked(true);
    QVERIFY(window.form.AdvPDetailsFrame->isExpanded());
    QVERIFY(window.form.AdvPDetailsFrame->isEnabled());
    QCOMPARE(SettingsStore().readInt("general/advoppdisable", 1), 0);
  }

  // The store is written in its own block, so it is gone before the window is built. The probe
  // panel is stored as disabled, and the trace and standard panels as collapsed.
  void disabledPanelsAtActivation() {
    {
      SettingsStore store;
      store.writeInt("general/advoppdisable", 1);
      store.writeInt("general/advoptstate", 0);
      store.writeInt("general/stdoptstate", 0);
    }
    MainForm window;
    // The action check states are already set at construction, while the collapsing shows only
    // after activation.
    QVERIFY(!window.form.actionShowAdvPDetailsOpt->isChecked());
    QVERIFY(window.form.actionShowAdvTDetailsOpt->isChecked());
    Activate(window);
    QVERIFY(!window.form.StandartOptionsFrame->isExpanded());
    QVERIFY(!window.form.AdvPDetailsFrame->isExpanded());
    QVERIFY(!window.form.AdvPDetailsFrame->isEnabled());
    QVERIFY(!window.form.AdvTDetailsFrame->isExpanded());
    QVERIFY(window.form.AdvTDetailsFrame->isEnabled());
  }

  // A value of -1 means the key is not written. The last row shows that an ASN source of 7 falls
  // back to 0 and a log level of 25 comes back as 10.
  void generalSettings_data() {
    QTest::addColumn<int>("asn");
    QTest::addColumn<int>("logLevel");
    QTest::addColumn<int>("geoSource");
    QTest::addColumn<int>("expectedAsn");
    QTest::addColumn<int>("expectedLogLevel");
    QTest::newRow("absent keys") << -1 << -1 << -1 << 0 << 0;
    QTest::newRow("quillnet") << 1 << 3 << 0 << 1 << 3;
    QTest::newRow("cymru by hand") << 2 << 10 << 1 << 2 << 10;
    QTest::newRow("unknown source") << 7 << 25 << 1 << 0 << 10;
  }
  void generalSettings() {
    QFETCH(int, asn);
    QFETCH(int, logLevel);
    QFETCH(int, geoSource);
    QFETCH(int, expectedAsn);
    QFETCH(int, expectedLogLevel);
    {
      SettingsStore store;
      if (asn >= 0) store.writeInt("datasources/asn", asn);
      if (logLevel >= 0) store.writeInt("general/loglevel", logLevel);
      if (geoSource >= 0) store.writeInt("geo/datasource", geoSource);
      // utctime is written as 0 in every row, so useUtcTimes must read false.
      store.writeInt("general/utctime", 0);
    }
    MainForm window;
    QCOMPARE(ASNResolver::instance->asnSource.load(), expectedAsn);
    QCOMPARE(LogLevel(), expectedLogLevel);
    // The geo flag is true for every value other than 0, including an absent key (-1).
    QCOMPARE(window.form.ReportFrame->geoDataSource, geoSource != 0);
    QCOMPARE(ASNResolver::instance->geoFromQuillnet.load(), geoSource != 0);
    QVERIFY(!window.useUtcTimes);
    // The log level is global, so it is put back to 0 to keep it from reaching later tests.
    SetLogLevel(0);
  }

  // The chart settings reach the Charts tab's graph through its buttons; the primary graph
  // colour reaches both graphs.
  void graphSettings_data() {
    // shownMirrored is true only for bars (kind 1). For other kinds, the stored mirroring is held
    // as the saved value, not shown.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<bool>("labels");
    QTest::addColumn<bool>("shownMirrored");
    QTest::newRow("mirrored bars with labels") << 1 << true << true << true;
    QTest::newRow("candles, mirroring kept for bars") << 2 << true << false << false;
    QTest::newRow("plain stairs") << 0 << false << false << false;
  }
  void graphSettings() {
    QFETCH(int, kind);
    QFETCH(bool, mirrored);
    QFETCH(bool, labels);
    QFETCH(bool, shownMirrored);
    {
      SettingsStore store;
      store.writeInt("charts/kindofchart", kind);
      store.writeInt("charts/mirrored", mirrored ? 1 : 0);
      store.writeInt("charts/showlabels", labels ? 1 : 0);
      store.writeInt("display/primgraph/r", 12);
      store.writeInt("display/primgraph/g", 34);
      store.writeInt("display/primgraph/b", 56);
    }
    MainForm window;
    LatencyGraphView *chart = window.form.ReportFrame->form.LatGraphView;
    LatencyGraphView *small = window.form.ReportFrame->form.SmallLatencyGraphView;
    QCOMPARE(chart->GraphStyleValue(), kind);
    QCOMPARE(chart->Mirrored(), shownMirrored);
    // For bars the live flag carries the stored value. For other kinds, SavedMirrored carries it.
    QCOMPARE(kind == 1 ? chart->Mirrored() : chart->SavedMirrored(), mirrored);
    QCOMPARE(chart->LabelsShown(), labels);
    QCOMPARE(chart->BarColor(), QColor(12, 34, 56));
    QCOMPARE(small->BarColor(), QColor(12, 34, 56));
    // The small graph draws stairs, whatever kind the Charts tab uses.
    QCOMPARE(small->GraphStyleValue(), int(StairsStyle));
  }

  // Each protocol stores its own source port, random flag and destination. Choosing a protocol
  // loads them into the widgets, and ICMP loads nothing.
  void protocolPorts() {
    {
      SettingsStore store;
      store.writeInt("ports/tcp/source", 1234);
      store.writeInt("ports/tcp/randomsrc", 0);
      store.writeInt("ports/tcp/destination", 8080);
      store.writeInt("ports/udp/source", 4321);
      store.writeInt("ports/udp/randomsrc", 1);
      store.writeInt("ports/udp/destination", 5353);
    }
    MainForm window;
    QSpinBox *source = window.form.SPortSpinBox;
    QSpinBox *target = window.form.ReportFrame->form.TargetPortSpinBox;
    // ICMP: no port widget changes.
    QCOMPARE(source->value(), 65535);
    QCOMPARE(target->value(), 65535);
    window.form.TCPRadioButton->setChecked(true);
    QCOMPARE(source->value(), 1234);
    QVERIFY(!window.form.RandomSPortCheckBox->isChecked());
    QCOMPARE(target->value(), 8080);
    window.form.UDPRadioButton->setChecked(true);
    QCOMPARE(source->value(), 4321);
    QVERIFY(window.form.RandomSPortCheckBox->isChecked());
    QCOMPARE(target->value(), 5353);
    QVERIFY(!window.sourcePortEditedByUser);
    QVERIFY(!window.form.ReportFrame->portEditedByUser);
    window.form.ICMPRadioButton->setChecked(true);
    // Going back to ICMP keeps the ports that UDP loaded.
    QCOMPARE(source->value(), 4321);
    QCOMPARE(target->value(), 5353);

    // The user's source port stays; the destination still follows until the user edits it.
    window.form.RandomSPortCheckBox->setChecked(false);
    // Setting the value, not only a click, marks the source port as edited by the user.
    source->setValue(999);
    QVERIFY(window.sourcePortEditedByUser);
    window.form.TCPRadioButton->setChecked(true);
    // The edited source port and its fixed setting survive the switch to TCP, while the
    // destination still loads TCP's 8080.
    QCOMPARE(source->value(), 999);
    QVERIFY(!window.form.RandomSPortCheckBox->isChecked());
    QCOMPARE(target->value(), 8080);
    // Once the user has edited the target port, the switch to UDP no longer replaces its 443 with
    // 5353.
    target->setValue(443);
    QVERIFY(window.form.ReportFrame->portEditedByUser);
    window.form.UDPRadioButton->setChecked(true);
    QCOMPARE(target->value(), 443);
    QCOMPARE(source->value(), 999);
  }

  // The slot is called by name through a queued call, the way a call from another thread arrives.
  // The values change only when the event loop runs: source 33434, target 25.
  void autoconfiguredPorts() {
    MainForm window;
    QVERIFY(QMetaObject::invokeMethod(&window, "setAutoconfiguredPorts", Qt::QueuedConnection,
                                      Q_ARG(int, 33434), Q_ARG(int, 25)));
    QCOMPARE(window.form.SPortSpinBox->value(), 65535);  // queued: not yet
    QCoreApplication::processEvents();
    QCOMPARE(window.form.SPortSpinBox->value(), 33434);
    QCOMPARE(window.form.ReportFrame->form.TargetPortSpinBox->value(), 25);
  }

  // The raw-TCP gate: without raw TCP a stored TCP choice loads as ICMP and TCP is not offered.
  void rawTcpGate_data() {
    // stored is the protocol code written before the window is built: 0 ICMP, 1 TCP, 2
    // NAT-friendly TCP, 3 UDP. savedProtocol is what closing writes back. A TCP code with no raw
    // TCP, and an out-of-range 9, both load and save as ICMP.
    QTest::addColumn<bool>("possible");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<bool>("natFriendly");
    QTest::addColumn<bool>("tcpEnabled");
    QTest::addColumn<int>("savedProtocol");
    QTest::newRow("possible, tcp") << true << 1 << "TCPRadioButton" << false << true << 1;
    QTest::newRow("possible, nat-friendly") << true << 2 << "TCPRadioButton" << true << true << 2;
    QTest::newRow("possible, udp") << true << 3 << "UDPRadioButton" << false << true << 3;
    QTest::newRow("possible, out of range") << true << 9 << "ICMPRadioButton" << false << true << 0;
    QTest::newRow("impossible, tcp") << false << 1 << "ICMPRadioButton" << false << false << 0;
    QTest::newRow("impossible, nat-friendly")
        << false << 2 << "ICMPRadioButton" << false << false << 0;
    QTest::newRow("impossible, udp") << false << 3 << "UDPRadioButton" << false << false << 3;
  }
  void rawTcpGate() {
    QFETCH(bool, possible);
    QFETCH(int, stored);
    QFETCH(QString, checked);
    QFETCH(bool, natFriendly);
    QFETCH(bool, tcpEnabled);
    QFETCH(int, savedProtocol);
    SettingsStore().writeInt("inspectors/standard/protocol", stored);
    MainForm::rawTcpProbingPossible = [possible] { return possible; };
    MainForm window;
    QVERIFY(window.findChild<QRadioButton *>(checked)->isChecked());
    QCOMPARE(window.form.BasicTCPCheckBox->isChecked(), natFriendly);
    QCOMPARE(window.form.TCPRadioButton->isEnabled(), tcpEnabled);
    // For example, TCP stored without raw TCP gives false, because it loaded as ICMP, while UDP
    // stored without raw TCP gives true.
    QCOMPARE(window.form.SourcePortGroupBox->isEnabled(),
             stored != 0 && (possible || stored == 3 || stored > 3));
    // Closing is what writes the protocol back to the store.
    window.close();
    QCOMPARE(SettingsStore().readInt("inspectors/standard/protocol", -1), savedProtocol);
  }

  // Closing writes the geometry, the layout, the toolbar text state, the three panel states, the
  // option values and the report column version.
  void closingSavesState() {
    MainForm window;
    Activate(window);
    window.form.AdvTDetailsFrame->setExpanded(false);
    window.toggleToolbarText();
    window.form.MaxTTLSpinBox->setValue(77);
    QVERIFY(window.close());
    QVERIFY(window.isHidden());
    SettingsStore store;
    QVERIFY(!store.readBytes("general/geometry").isEmpty());
    QVERIFY(!store.readBytes("general/layout").isEmpty());
    QCOMPARE(store.readInt("general/tbtextvisible", -1), 0);
    QCOMPARE(store.readInt("general/stdoptstate", -1), 1);
    QCOMPARE(store.readInt("general/advoppstate", -1), 1);
    QCOMPARE(store.readInt("general/advoptstate", -1), 0);
    QCOMPARE(store.readInt("inspectors/pdetails/maxttl", -1), 77);
    QCOMPARE(store.readText("reportcols/version", ""), QStringLiteral("2.1"));
    // Booleans are integers in the file.
    QSettings raw;
    // In the underlying QSettings the keys sit under "corvane/", and the toolbar flag is stored as
    // the integer 0, not as "false".
    QCOMPARE(raw.value("corvane/general/tbtextvisible").toString(), QStringLiteral("0"));
  }

  // The first window is never shown. New opens a second one that copies its size and toolbar state
  // and shares the one resolver, but has its own session and engine thread.
  void newWindowSharesLookups() {
    MainForm first;
    first.resize(910, 640);
    first.toggleToolbarText();
    ASNResolver *resolver = ASNResolver::instance;
    QVERIFY(resolver);
    first.form.actionNew->trigger();
    // Only the window that New opened is listed. The stack window is not in the list.
    QCOMPARE(MainForm::OpenedWindows().size(), 1);
    MainForm *second = MainForm::OpenedWindows().first();
    QVERIFY(second->isVisible());
    QCOMPARE(second->templateWindow, &first);
    QCOMPARE(ASNResolver::instance, resolver);
    QCOMPARE(resolver->refCount, 2);
    QCOMPARE(second->size(), QSize(910, 640));
    QCOMPARE(second->form.actionHideToolbarText->text(), QStringLiteral("Show Toolbar Text"));
    QCOMPARE(second->toolbarHeight, 39);
    QCOMPARE(second->form.mainToolBar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QVERIFY(second->lookupSession != first.lookupSession);
    QVERIFY(second->engineThread != first.engineThread);
    // Both windows hear the one lookup object.
    QVERIFY(QObject::disconnect(resolver, &ASNResolver::ipresolved, second->form.ReportFrame,
                                &ReportTabsFrame::IPResolved));
    QVERIFY(QObject::disconnect(resolver, &ASNResolver::ipresolved, first.form.ReportFrame,
                                &ReportTabsFrame::IPResolved));
    // New from the second window adds a third reference.
    second->form.actionNew->trigger();
    QCOMPARE(MainForm::OpenedWindows().size(), 2);
    QCOMPARE(resolver->refCount, 3);
    // Only the listed windows are destroyed. The stack window keeps the resolver alive with one
    // reference until the test function returns, and cleanup then checks that it is gone.
    MainForm::DestroyOpenedWindows();
    QCOMPARE(ASNResolver::instance, resolver);
    QCOMPARE(resolver->refCount, 1);
  }

  // Each row gives the tree rectangle, whether a map rectangle should come out, and which one. In
  // every fitting row it keeps the tree's top-left corner. Heights of 60 and 80, a 20 by 105 tree
  // and an empty rectangle all give none.
  void mapFit_data() {
    QTest::addColumn<QRect>("tree");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("wide report area") << QRect(0, 0, 1000, 700) << true << QRect(0, 0, 975, 620);
    QTest::newRow("tall report area") << QRect(5, 7, 400, 900) << true << QRect(5, 7, 400, 795);
    QTest::newRow("map proportions") << QRect(0, 0, 2549, 1734) << true << QRect(0, 0, 2549, 1654);
    QTest::newRow("shorter than the margin") << QRect(0, 0, 300, 60) << false << QRect();
    QTest::newRow("exactly the margin") << QRect(0, 0, 300, 80) << false << QRect();
    QTest::newRow("trimmed to nothing") << QRect(0, 0, 20, 105) << false << QRect();
    QTest::newRow("empty") << QRect() << false << QRect();
  }
  void mapFit() {
    QFETCH(QRect, tree);
    QFETCH(bool, fits);
    QFETCH(QRect, expected);
    // Tested directly on rectangles, with no window.
    const std::optional<QRect> fit = MapFitRectangle(tree);
    QCOMPARE(fit.has_value(), fits);
    if (fits) QCOMPARE(*fit, expected);
  }

  // Widget values written by one process come back in a fresh one.
  void roundTrip_data() {
    QTest::addColumn<int>("scenario");
    const QList<Scenario> all = Scenarios();
    for (int i = 0; i < all.size(); ++i) QTest::newRow(all[i].name) << i;
  }
  // The write happens in one child and the read in another, so the values can only pass through
  // the store that both children inherit.
  void roundTrip() {
    QFETCH(int, scenario);
    const Scenario s = Scenarios().at(scenario);
    QVERIFY(RunHelper({"write", QString::fromLatin1(s.name)}));
    Values dump;
    QVERIFY(RunHelper({"dump"}, &dump));
    // The expected values start from the first-run values. Each radio button the scenario checks
    // clears its whole group, and then the scenario's own values are laid over them. For "udp",
    // ICMP, TCP and UDP all become 0, then UDP is set back to 1.
    Values expected = FirstRunValues();
    // Choosing one radio button clears the others of its group.
    const QList<QStringList> groups = {
        {"ICMPRadioButton", "TCPRadioButton", "UDPRadioButton"},
        {"TModeNoneRadioButton", "TModeAdaptRadioButton", "TModeFINRadioButton"},
        {"NoneTosRadioButton", "MinDelayRadioButton"},
        {"StairsRadioButton", "BarsRadioButton", "CandlesRadioButton"}};
    for (auto it = s.widgets.begin(); it != s.widgets.end(); ++it) {
      for (const QStringList &group : groups) {
        if (group.contains(it.key()) && it.value() == QLatin1String("1"))
          for (const QString &other : group) expected[other] = QStringLiteral("0");
      }
    }
    for (auto it = s.widgets.begin(); it != s.widgets.end(); ++it) expected[it.key()] = it.value();
    // Each side has the key appended, so a failing comparison names the widget.
    for (auto it = expected.begin(); it != expected.end(); ++it)
      QCOMPARE(dump.value(it.key()) + " " + it.key(), it.value() + " " + it.key());
    SettingsStore store;
    // Missing keys read as -1, which no expected value equals.
    for (auto it = s.stored.begin(); it != s.stored.end(); ++it)
      QCOMPARE(QString::number(store.readInt(it.key(), -1)) + " " + it.key(),
               it.value() + " " + it.key());
  }

  // A dump from a fresh process with an empty store must show the first-run values and state.
  void firstRunInFreshProcess() {
    Values dump;
    QVERIFY(RunHelper({"dump"}, &dump));
    const Values expected = FirstRunValues();
    for (auto it = expected.begin(); it != expected.end(); ++it)
      QCOMPARE(dump.value(it.key()) + " " + it.key(), it.value() + " " + it.key());
    QCOMPARE(dump.value("toolbarText"), QStringLiteral("Hide Toolbar Text"));
    QCOMPARE(dump.value("toolbarHeight"), QStringLiteral("55"));
    QCOMPARE(dump.value("stdPanel"), QStringLiteral("1"));
    QCOMPARE(dump.value("pdPanel"), QStringLiteral("1"));
    QCOMPARE(dump.value("tdPanel"), QStringLiteral("1"));
    // 800 by 600 where the option rows fit the pane's 230 pixels; where the fonts make them
    // wider, the window may be wider too, for the report beside them.
    if (dump.value("optionsPaneNeeds").toInt() <= 230) {
      QCOMPARE(dump.value("size"), QStringLiteral("800x600"));
    } else {
      const QStringList size = dump.value("size").split(QLatin1Char('x'));
      QVERIFY2(size.value(0).toInt() >= 800, qPrintable(dump.value("size")));
      QCOMPARE(size.value(1), QStringLiteral("600"));
    }
    QCOMPARE(dump.value("hideOptionsText"), QStringLiteral("Hide Options"));
    QCOMPARE(dump.value("column3Hidden"), QStringLiteral("0"));
  }

  // The dump must show exactly what the "window" write changed, after a restart.
  void windowStateInFreshProcess() {
    QVERIFY(RunHelper({"write", "window"}));
    Values dump;
    QVERIFY(RunHelper({"dump"}, &dump));
    QCOMPARE(dump.value("toolbarText"), QStringLiteral("Show Toolbar Text"));
    QCOMPARE(dump.value("toolbarHeight"), QStringLiteral("39"));
    QCOMPARE(dump.value("toolbarStyle"), QString::number(Qt::ToolButtonIconOnly));
    QCOMPARE(dump.value("stdPanel"), QStringLiteral("0"));
    QCOMPARE(dump.value("pdPanel"), QStringLiteral("1"));
    QCOMPARE(dump.value("tdPanel"), QStringLiteral("0"));
    QCOMPARE(dump.value("size"), QStringLiteral("930x655"));
    QCOMPARE(dump.value("optionsPane"), QStringLiteral("0"));
    QCOMPARE(dump.value("hideOptionsText"), QStringLiteral("Show Options"));
    QCOMPARE(dump.value("column3Hidden"), QStringLiteral("1"));
  }

  // A look at the window as a new user sees it.
  void screenshot() {
    MainForm window;
    window.form.ReportFrame->form.TargetAddrComboBox->setEditText(QStringLiteral("example.net"));
    Activate(window);
    QCoreApplication::processEvents();
    const QPixmap shot = window.grab();
    QCOMPARE(shot.size(), window.size() * shot.devicePixelRatio());
    // mkpath also succeeds when the directory already exists.
    QVERIFY(QDir().mkpath(QStringLiteral(CORVANE_ARTIFACT_DIR)));
    const QString path = QStringLiteral(CORVANE_ARTIFACT_DIR "/main_window.png");
    QVERIFY(shot.save(path));
    QVERIFY(!QImage(path).isNull());
  }
};

int main(int argc, char *argv[]) {
  // Child mode is recognised only as the first argument. It skips the sandbox and the test runner,
  // and the remaining arguments go to RunChild after local 8-bit decoding.
  if (argc >= 2 && QByteArray(argv[1]) == "--window-child") {
    QApplication app(argc, argv);
    SetUpApplication();
    QStringList args;
    for (int i = 2; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    return RunChild(args);
  }
  // The sandbox is made before the QApplication and only in the parent. The children reach the
  // same store through the environment they inherit.
  SettingsSandbox settings;
  QApplication app(argc, argv);
  SetUpApplication();
  TestMainWindow test;
  // qExec gets the full argument list, so test function names and QtTest options on the command
  // line still work.
  return QTest::qExec(&test, argc, argv);
}

#include "tst_main_window.moc"
