// The main window traces the network lab. Each case runs this program again as a child inside
// the lab's tracer namespace (`ip netns exec`, so the lab's resolver applies): the child opens
// a real main window on the offscreen platform, sets the protocol, target and trace style,
// clicks Trace, answers the dialogs that come up, and prints the report tree and what else the
// case looks at; the test compares that with the lab and with the system's traceroute.
//
// Child options: --protocol icmp|udp|tcp|adaptive, --target TEXT, --port N (the Smart box
// off), --trace-style 0|1|2, --timed-seconds N (the timed trace's dialog answer), --lifetime MS,
// --stop-after N (Stop once N passes have ended), --stop-when-named (Stop once every hop row
// shows a host name), --stop-pending (Stop after the running pass has ended, before its exit
// event is handled), --limit MS, --screenshot PATH (1100 by 700, after the trace).
//
// Child lines, tab-separated, the first field naming the line:
//   row KIND HOP ADDRESS HOST ANOMALY LASTTTL     top-level row of the report tree
//   child KIND HOP ADDRESS HOST ANOMALY LASTTTL   its child rows follow it
//   exit SESSID STOPPED     an exit event reached the window (STOPPED: after Stop was clicked)
//   dialog CLASS TITLE TEXT
//   stop SESSID LASTID TRACING   the window's and the process's session ids when Stop was
//                                clicked, and whether the engine was tracing then
//   after SESSID LASTID     the same a second after Stop
//   state IDLE TRACING BUTTON   ids BEFORE AFTER   status TEXT   elapsed MS   timeout
//   screenshot WIDTH HEIGHT
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <cstdio>

#include "app/application_setup.h"
#include "app/main_form.h"
#include "child_checks.h"
#include "lab.h"
#include "lookup_lab.h"
#include "modal_watcher.h"
#include "report/control/report_tabs_frame.h"
#include "report/control/time_type_dialog.h"
#include "report/tree/report_tree_rows.h"
#include "services/anomaly_kind.h"
#include "services/engine_events.h"
#include "services/vkt_thread.h"
#include "tests/settings_sandbox.h"
#include "traceroute_output.h"
#include "whois_lab.h"
#include "window_test_main.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The child: one window, one trace.

struct ChildOptions {
  QString protocol = QStringLiteral("icmp");  // icmp, udp, tcp, adaptive
  QString target;
  int port = -1;  // -1: the Smart box decides
  int style = 0;  // 0 one-time, 1 timed, 2 continuous
  int timedSeconds = 0;
  int lifetimeMs = 0;  // 0: the window's default
  int stopAfter = 0;   // continuous: Stop once this many passes have ended
  bool stopWhenNamed = false;
  bool stopPending = false;  // Stop once the running pass has ended but its exit is not handled
  int limitMs = 30000;
  QString screenshot;
};

bool ParseChildOptions(const QStringList &args, ChildOptions *o) {
  for (int i = 0; i < args.size(); ++i) {
    const QString &a = args[i];
    const QString v = args.value(i + 1);
    if (a == QLatin1String("--stop-when-named") || a == QLatin1String("--stop-pending")) {
      (a == QLatin1String("--stop-when-named") ? o->stopWhenNamed : o->stopPending) = true;
      continue;
    }
    ++i;
    if (a == QLatin1String("--protocol"))
      o->protocol = v;
    else if (a == QLatin1String("--target"))
      o->target = v;
    else if (a == QLatin1String("--port"))
      o->port = v.toInt();
    else if (a == QLatin1String("--trace-style"))
      o->style = v.toInt();
    else if (a == QLatin1String("--timed-seconds"))
      o->timedSeconds = v.toInt();
    else if (a == QLatin1String("--lifetime"))
      o->lifetimeMs = v.toInt();
    else if (a == QLatin1String("--stop-after"))
      o->stopAfter = v.toInt();
    else if (a == QLatin1String("--limit"))
      o->limitMs = v.toInt();
    else if (a == QLatin1String("--screenshot"))
      o->screenshot = v;
    else
      return false;
  }
  return true;
}

QString Field(QString text) {
  return text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), "\\n");
}

// Sees the exit events before the window handles them.
class ExitWatcher : public QObject {
 public:
  struct Exit {
    int sessId;
    bool afterStop;
  };
  QList<Exit> exits;
  bool stopped = false;

  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == VKTExitEventType)
      exits << Exit{static_cast<VKTExitEvent *>(e)->sessId, stopped};
    return false;
  }
  int passesBeforeStop() const {
    int n = 0;
    for (const Exit &e : exits) n += e.afterStop ? 0 : 1;
    return n;
  }
};

void SelectProtocol(MainForm &w, const QString &protocol) {
  if (protocol == QLatin1String("udp")) {
    w.form.UDPRadioButton->setChecked(true);
  } else if (protocol == QLatin1String("icmp")) {
    w.form.ICMPRadioButton->setChecked(true);
  } else {
    w.form.TCPRadioButton->setChecked(true);
    w.form.BasicTCPCheckBox->setChecked(false);
    (protocol == QLatin1String("adaptive") ? w.form.TModeAdaptRadioButton
                                           : w.form.TModeNoneRadioButton)
        ->setChecked(true);
  }
}

// Every hop row shows a host name that is not its address.
bool AllHopsNamed(const QTreeWidget *tree) {
  bool any = false;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem *row = tree->topLevelItem(i);
    if (row->data(HopColumn, RowKindRole).toInt() != HopRowKind) continue;
    any = true;
    const QString host = row->text(HostNameColumn);
    if (host.isEmpty() || host == row->text(AddressColumn)) return false;
  }
  return any;
}

void PrintRow(QTextStream &out, const char *what, const QTreeWidgetItem *row) {
  out << what << '\t' << row->data(HopColumn, RowKindRole).toInt() << '\t'
      << Field(row->text(HopColumn)) << '\t' << Field(row->text(AddressColumn)) << '\t'
      << Field(row->text(HostNameColumn)) << '\t' << row->data(HopColumn, AnomalyRole).toInt()
      << '\t' << row->data(HopColumn, LastTtlRole).toInt() << '\n';
}

int RunChild(const QStringList &args) {
  ChildOptions o;
  if (!ParseChildOptions(args, &o)) {
    std::fprintf(stderr, "unknown child options: %s\n", qPrintable(args.join(' ')));
    return 2;
  }
  QTextStream out(stdout);
  MainForm w;
  ReportTabsFrame *frame = w.form.ReportFrame;
  w.show();
  if (!QTest::qWaitForWindowExposed(&w, 5000)) {
    std::fprintf(stderr, "the window was never exposed\n");
    return 3;
  }

  SelectProtocol(w, o.protocol);
  if (o.lifetimeMs > 0) {
    w.TogglePDOptions(true);
    w.form.LifetimeSpinBox->setValue(o.lifetimeMs);
  }
  if (o.port >= 0) {
    frame->form.SmartTargetCheckBox->setChecked(false);
    frame->form.TargetPortSpinBox->setValue(o.port);
  }
  frame->form.TraceStyleComboBox->setCurrentIndex(o.style);
  frame->form.TargetAddrComboBox->setEditText(o.target);

  ModalWatcher watcher([&o](QDialog *d) {
    if (auto *time = qobject_cast<TimeTypeDialog *>(d)) {
      time->HourSpinBox->setValue(o.timedSeconds / 3600);
      time->MinSpinBox->setValue(o.timedSeconds / 60 % 60);
      time->SecSpinBox->setValue(o.timedSeconds % 60);
      time->OkButton->click();
    } else if (auto *box = qobject_cast<QMessageBox *>(d)) {
      box->done(QMessageBox::Ok);
    } else {
      d->reject();
    }
  });
  ExitWatcher exits;
  w.installEventFilter(&exits);

  QTreeWidget *tree = frame->form.TraceReportTree;
  const int idsBefore = MainForm::LastSessionId();
  QElapsedTimer timer;
  timer.start();
  frame->form.RunStopButton->click();
  bool timedOut = false;
  // The target's name resolves off the GUI thread before the trace starts.
  while (frame->IsRunning() || frame->IsResolving()) {
    if (timer.elapsed() > o.limitMs) {
      timedOut = true;
      break;
    }
    const int passes = exits.passesBeforeStop();
    const bool stop = (o.stopAfter > 0 && passes >= o.stopAfter) ||
                      (o.stopWhenNamed && passes >= 1 && AllHopsNamed(tree));
    if (stop) {
      // Without the event loop the pass's exit event stays queued until after the click.
      if (o.stopPending) w.engineThread->waitForTrace(o.limitMs);
      out << "stop\t" << w.sessId << '\t' << MainForm::LastSessionId() << '\t'
          << int(w.engineThread->isTracing()) << '\n';
      exits.stopped = true;
      frame->form.RunStopButton->click();
      // An exit event of the stopped pass may still be on its way: it must not start a pass.
      QTest::qWait(1000);
      out << "after\t" << w.sessId << '\t' << MainForm::LastSessionId() << '\n';
      break;
    }
    QTest::qWait(10);
  }
  const qint64 elapsed = timer.elapsed();
  // The event of the pass that ended last is handled before the tree is read.
  QCoreApplication::processEvents();
  if (timedOut) {
    out << "timeout\n";
    // The limit passed: stop, so the window goes away cleanly.
    if (frame->IsRunning()) frame->form.RunStopButton->click();
  }

  for (const ExitWatcher::Exit &e : exits.exits)
    out << "exit\t" << e.sessId << '\t' << int(e.afterStop) << '\n';
  for (const SeenDialog &d : watcher.seen)
    out << "dialog\t" << d.className << '\t' << Field(d.title) << '\t' << Field(d.text) << '\n';
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem *row = tree->topLevelItem(i);
    PrintRow(out, "row", row);
    for (int c = 0; c < row->childCount(); ++c) PrintRow(out, "child", row->child(c));
  }
  out << "state\t" << int(!frame->IsRunning()) << '\t' << int(w.engineThread->isTracing()) << '\t'
      << frame->form.RunStopButton->text() << '\n';
  out << "ids\t" << idsBefore << '\t' << MainForm::LastSessionId() << '\n';
  out << "status\t" << Field(w.statusText->text()) << '\n';
  out << "elapsed\t" << elapsed << '\n';

  if (!o.screenshot.isEmpty()) {
    w.resize(1100, 700);
    QTest::qWait(50);
    const QPixmap shot = w.grab();
    if (!shot.save(o.screenshot)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(o.screenshot));
      return 4;
    }
    out << "screenshot\t" << shot.width() << '\t' << shot.height() << '\n';
  }
  out.flush();
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The test side.

struct TreeRow {
  int kind = -1;
  QString hop, address, host;
  int anomaly = 0;
  int lastTtl = 0;
  QList<TreeRow> children;
};

struct WindowRun {
  Lab::Outcome outcome;
  QList<TreeRow> rows;
  QList<QPair<int, bool>> exits;  // session id, after Stop
  QStringList dialogs;            // "CLASS|TITLE|TEXT"
  QMap<QString, QStringList> lines;

  bool ran() const {
    return outcome.finished && !outcome.crashed && outcome.exitCode == 0 &&
           !lines.contains(QStringLiteral("timeout"));
  }
  QStringList line(const QString &key) const { return lines.value(key); }
  int number(const QString &key, int index) const { return line(key).value(index).toInt(); }
  bool idle() const { return number("state", 0) == 1 && number("state", 1) == 0; }
  QString describe() const {
    return QStringLiteral("exit code %1%2\n--- child stdout\n%3--- child stderr\n%4")
        .arg(outcome.exitCode)
        .arg(outcome.finished ? QString() : QStringLiteral(", killed at the time limit"))
        .arg(outcome.out, outcome.err.right(6000));
  }
  // "KIND HOP ADDRESS" of the top-level rows.
  QStringList hopRows() const {
    QStringList out;
    for (const TreeRow &r : rows)
      out << QStringLiteral("%1 %2 %3").arg(r.kind).arg(r.hop, r.address);
    return out;
  }
  int passes() const {
    int n = 0;
    for (const auto &e : exits) n += e.second ? 0 : 1;
    return n;
  }
};

TreeRow ParseRow(const QStringList &f) {
  TreeRow r;
  r.kind = f.value(1).toInt();
  r.hop = f.value(2);
  r.address = f.value(3);
  r.host = f.value(4);
  r.anomaly = f.value(5).toInt();
  r.lastTtl = f.value(6).toInt();
  return r;
}

// Runs the window in the tracer's namespace.
WindowRun RunWindow(ChainLab &chain, const QStringList &options, int timeoutMs = 60000) {
  WindowRun run;
  run.outcome = chain.lab().execOutcome(
      chain.tracer(),
      QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("--lab-child")} + options,
      timeoutMs);
  for (const QString &text : run.outcome.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList f = text.split(QLatin1Char('\t'));
    const QString &key = f.front();
    if (key == QLatin1String("row")) {
      run.rows << ParseRow(f);
    } else if (key == QLatin1String("child") && !run.rows.isEmpty()) {
      run.rows.back().children << ParseRow(f);
    } else if (key == QLatin1String("exit")) {
      run.exits << qMakePair(f.value(1).toInt(), f.value(2) == QLatin1String("1"));
    } else if (key == QLatin1String("dialog")) {
      run.dialogs << f.mid(1).join(QLatin1Char('|'));
    } else {
      run.lines.insert(key, f.mid(1));
    }
  }
  return run;
}

// The rows the report tree should have for a traceroute run: one hop row per answering TTL
// ("0 TTL ADDRESS"), one row per run of TTLs without an answer ("1 FIRST "), up to the target.
QStringList RowsOf(const TracerouteRun &reference) {
  QStringList rows;
  QString silentStart;
  for (int ttl = 1; ttl <= reference.lastTtl(); ++ttl) {
    const QString address = reference.firstAddress(ttl);
    if (address == QLatin1String("*")) {
      if (silentStart.isEmpty()) silentStart = QString::number(ttl);
      continue;
    }
    if (!silentStart.isEmpty()) rows << QStringLiteral("1 %1 ").arg(silentStart);
    silentStart.clear();
    rows << QStringLiteral("0 %1 %2").arg(ttl).arg(address);
  }
  if (!silentStart.isEmpty()) rows << QStringLiteral("1 %1 ").arg(silentStart);
  return rows;
}

// A short probe lifetime keeps the passes over silent hops short.
const QStringList QUICK{QStringLiteral("--lifetime"), QStringLiteral("300")};

}  // namespace

class TestWindowLab : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QString why;
    if (!Lab::available(&why)) QFAIL(qPrintable(why));
    if (QStandardPaths::findExecutable(QStringLiteral("traceroute"), {"/usr/sbin", "/usr/bin"})
            .isEmpty())
      QFAIL("traceroute is missing (tools/install-deps.sh installs it)");
    if (const QString lookups = lookupLabProblem(); !lookups.isEmpty()) QFAIL(qPrintable(lookups));
  }

  // A one-time trace: the tree has a row per hop as traceroute sees it, silent TTLs merged
  // into one row, and nothing after the target.
  void hopsMatchTraceroute_data() {
    QTest::addColumn<int>("routers");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<int>("port");  // -1: none
    QTest::addColumn<QStringList>("traceroute");
    QTest::addColumn<QString>("silentRun");    // "FIRST-LAST" of the one silent run, or ""
    QTest::addColumn<QStringList>("flagged");  // "TTL ANOMALY" of the flagged responders
    QTest::addColumn<QString>("status");
    const QStringList icmp{"-I"}, udp{"-U", "-p", "33434"}, tcp{"-T", "-p", "80"};
    QTest::newRow("icmp") << 3 << "plain"
                          << "icmp" << -1 << icmp << "" << QStringList() << "TARGET CLOSED";
    QTest::newRow("udp") << 3 << "plain"
                         << "udp" << 33434 << udp << "" << QStringList() << "port unreachable";
    QTest::newRow("tcp") << 3 << "plain"
                         << "tcp" << 80 << tcp << "" << QStringList() << "TARGET CLOSED";
    QTest::newRow("silent router, icmp")
        << 3 << "silent:2"
        << "icmp" << -1 << icmp << "2-2" << QStringList() << "TARGET CLOSED";
    QTest::newRow("silent router, udp")
        << 3 << "silent:2"
        << "udp" << 33434 << udp << "2-2" << QStringList() << "port unreachable";
    QTest::newRow("two silent routers, tcp")
        << 4 << "silent:2+silent:3"
        << "tcp" << 80 << tcp << "2-3" << QStringList() << "TARGET CLOSED";
    // An ordinary router answering after a long silent run is no reused-TTL stack: echo
    // probing flags only the target's own answers, as the other protocols do.
    QTest::newRow("two silent routers, icmp")
        << 4 << "silent:2+silent:3"
        << "icmp" << -1 << icmp << "2-3" << QStringList() << "TARGET CLOSED";
  }
  void hopsMatchTraceroute() {
    QFETCH(int, routers);
    QFETCH(QString, scenario);
    QFETCH(QString, protocol);
    QFETCH(int, port);
    QFETCH(QStringList, traceroute);
    QFETCH(QString, silentRun);
    QFETCH(QStringList, flagged);
    QFETCH(QString, status);
    ChainLab chain(QStringLiteral("whop"), routers);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QVERIFY2(chain.apply(scenario), qPrintable(chain.lab().lastError()));
    const TracerouteRun reference =
        runTraceroute(chain.lab(), chain.tracer(), QStringList{"-q", "1", "-w", "1"} + traceroute,
                      chain.targetAddress());
    QVERIFY2(reference.finished && reference.exitCode == 0, qPrintable(reference.text));
    QCOMPARE(reference.firstAddress(reference.lastTtl()), chain.targetAddress());

    QStringList options =
        QUICK + QStringList{"--protocol", protocol, "--target", chain.targetAddress()};
    if (port >= 0) options << "--port" << QString::number(port);
    const WindowRun run = RunWindow(chain, options);
    CHILD_VERIFY(run.ran(), run);
    CHILD_COMPARE(run.hopRows(), RowsOf(reference), run);
    // The last row is the target's.
    CHILD_COMPARE(run.rows.back().address, chain.targetAddress(), run);
    QStringList silent, flags;
    for (const TreeRow &row : run.rows) {
      if (row.kind == SilentRunRowKind) {
        silent << QStringLiteral("%1-%2").arg(row.hop).arg(row.lastTtl);
        CHILD_VERIFY(row.address.isEmpty() && row.host.isEmpty() && row.children.isEmpty(), run);
      }
      // A hop has child rows only for an anomaly: every hop here has one responder.
      for (const TreeRow &child : row.children) {
        CHILD_COMPARE(child.kind, int(FlaggedResponderRowKind), run);
        CHILD_COMPARE(child.address, row.address, run);
        flags << QStringLiteral("%1 %2").arg(row.hop).arg(child.anomaly);
      }
    }
    CHILD_COMPARE(silent, silentRun.isEmpty() ? QStringList() : QStringList{silentRun}, run);
    CHILD_COMPARE(flags, flagged, run);
    CHILD_VERIFY(run.idle(), run);
    CHILD_COMPARE(run.line("state").value(2), QStringLiteral("Trace"), run);
    CHILD_COMPARE(run.passes(), 1, run);
    CHILD_COMPARE(run.line("status").value(0), status, run);
    CHILD_VERIFY(run.dialogs.isEmpty(), run);
  }

  // A gateway that passes only some TCP flags: adaptive TCP probing flags the hop where the
  // probes change, and the hop row shows its responder as a flagged child row.
  void firewallAnomaly_data() {
    QTest::addColumn<int>("routers");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("flaggedTtl");
    QTest::addColumn<int>("anomaly");
    // FIN probes expire at the firewall (router 2) but never pass it; SYN probes do.
    QTest::newRow("stateful firewall") << 3 << "synonly:2" << 2 << int(AnomalyKind::inspfirewall);
    // The target drops FIN segments: only SYN probes get its answer, from the hop before it.
    QTest::newRow("flag-based filter") << 2 << "dropfin" << 2 << int(AnomalyKind::filtfirewall);
  }
  void firewallAnomaly() {
    QFETCH(int, routers);
    QFETCH(QString, scenario);
    QFETCH(int, flaggedTtl);
    QFETCH(int, anomaly);
    ChainLab chain(QStringLiteral("wfw"), routers);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QVERIFY2(chain.apply(scenario), qPrintable(chain.lab().lastError()));
    const WindowRun run =
        RunWindow(chain, QUICK + QStringList{"--protocol", "adaptive", "--port", "80", "--target",
                                             chain.targetAddress()});
    CHILD_VERIFY(run.ran(), run);
    QStringList flagged;
    for (const TreeRow &row : run.rows) {
      for (const TreeRow &child : row.children) {
        if (child.kind == FlaggedResponderRowKind)
          flagged << QStringLiteral("%1 %2 %3").arg(row.hop, child.address).arg(child.anomaly);
      }
    }
    CHILD_COMPARE(flagged,
                  QStringList{QStringLiteral("%1 %2 %3")
                                  .arg(flaggedTtl)
                                  .arg(chain.routerAddress(flaggedTtl))
                                  .arg(anomaly)},
                  run);
    // Whatever it says about them, the hops shown are the real ones, up to the target.
    for (const TreeRow &row : run.rows) {
      if (row.kind != HopRowKind) continue;
      const int ttl = row.hop.toInt();
      CHILD_COMPARE(row.address, ttl <= routers ? chain.routerAddress(ttl) : chain.targetAddress(),
                    run);
    }
    CHILD_COMPARE(run.rows.back().address, chain.targetAddress(), run);
    CHILD_VERIFY(run.idle(), run);
    CHILD_VERIFY(run.dialogs.isEmpty(), run);
  }

  // Continuous traces pass after pass, each pass with its own session id, until Stop; after
  // Stop the frame is idle and no pass starts, even from an exit event still on its way.
  void continuousUntilStop_data() {
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("exitPending");  // Stop after the pass ended, before its exit event
    QTest::newRow("icmp, stopped while tracing") << "icmp" << -1 << false;
    QTest::newRow("icmp, exit event pending") << "icmp" << -1 << true;
    QTest::newRow("tcp, stopped while tracing") << "tcp" << 80 << false;
    QTest::newRow("tcp, exit event pending") << "tcp" << 80 << true;
  }
  void continuousUntilStop() {
    QFETCH(QString, protocol);
    QFETCH(int, port);
    QFETCH(bool, exitPending);
    ChainLab chain(QStringLiteral("wcont"), 3);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QStringList options =
        QUICK + QStringList{"--protocol",   protocol, "--trace-style", "2",
                            "--stop-after", "3",      "--target",      chain.targetAddress()};
    if (port >= 0) options << "--port" << QString::number(port);
    if (exitPending) options << "--stop-pending";
    const WindowRun run = RunWindow(chain, options);
    CHILD_VERIFY(run.ran(), run);
    CHILD_VERIFY(run.lines.contains("stop") && run.lines.contains("after"), run);
    // Three passes ended before Stop, each with a new id.
    QList<int> ids, late;
    for (const auto &e : run.exits) (e.second ? late : ids) << e.first;
    CHILD_COMPARE(ids.size(), 3, run);
    for (int i = 1; i < ids.size(); ++i) CHILD_VERIFY(ids[i] > ids[i - 1], run);
    // The fourth pass was the current one when Stop came.
    const int stoppedId = run.number("stop", 0);
    CHILD_VERIFY(stoppedId > ids.back(), run);
    CHILD_COMPARE(run.number("stop", 1), stoppedId, run);
    CHILD_COMPARE(run.number("stop", 2), exitPending ? 0 : 1, run);  // the engine tracing
    // Its exit event came in after Stop and started nothing.
    if (exitPending) CHILD_COMPARE(late, QList<int>{stoppedId}, run);
    for (int id : late) CHILD_COMPARE(id, stoppedId, run);
    CHILD_COMPARE(run.number("after", 0), stoppedId, run);
    CHILD_COMPARE(run.number("after", 1), stoppedId, run);
    CHILD_COMPARE(run.number("ids", 1), stoppedId, run);
    CHILD_COMPARE(run.number("ids", 1) - run.number("ids", 0), 4, run);
    CHILD_VERIFY(run.idle(), run);
    CHILD_COMPARE(run.line("state").value(2), QStringLiteral("Trace"), run);
    // The tree still shows the whole road.
    QStringList expected;
    for (int ttl = 1; ttl <= chain.routers(); ++ttl)
      expected << QStringLiteral("0 %1 %2").arg(ttl).arg(chain.routerAddress(ttl));
    expected << QStringLiteral("0 %1 %2").arg(chain.routers() + 1).arg(chain.targetAddress());
    CHILD_COMPARE(run.hopRows(), expected, run);
    CHILD_VERIFY(run.dialogs.isEmpty(), run);
  }

  // A timed trace asks for its length, passes until the time is up and ends by itself.
  void timedTraceEndsByItself() {
    ChainLab chain(QStringLiteral("wtime"), 3);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    const int seconds = 2;
    const WindowRun run = RunWindow(
        chain, QUICK + QStringList{"--trace-style", "1", "--timed-seconds",
                                   QString::number(seconds), "--target", chain.targetAddress()});
    CHILD_VERIFY(run.ran(), run);
    CHILD_VERIFY(!run.lines.contains("stop"), run);
    CHILD_COMPARE(run.dialogs, QStringList{"TimeTypeDialog|Type time of trace|"}, run);
    CHILD_VERIFY(run.passes() > 1, run);
    CHILD_COMPARE(run.number("ids", 1) - run.number("ids", 0), run.passes(), run);
    CHILD_VERIFY(run.number("elapsed", 0) >= seconds * 1000, run);
    CHILD_VERIFY(run.idle(), run);
    CHILD_COMPARE(run.line("state").value(2), QStringLiteral("Trace"), run);
  }

  // Host names come from the lab's DNS: a name it does not know starts nothing; a name it
  // knows is traced to its address, and the rows get the reverse names of the hops.
  void hostNames_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("known");
    QTest::newRow("unknown name") << "nowhere.corvane-lab.test" << false;
    QTest::newRow("lab name") << "far-end.corvane-lab.test" << true;
  }
  void hostNames() {
    QFETCH(QString, target);
    QFETCH(bool, known);
    ChainLab chain(QStringLiteral("wdns"), 3);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    WhoisServices whois(chain.lab(), chain.tracer());
    LookupServices services(chain.lab(), whois, chain.tracer());
    QVERIFY2(whois.ok() && services.ok(), qPrintable(chain.lab().lastError()));
    QMap<QString, QString> names;  // address -> name
    for (int i = 1; i <= chain.routers(); ++i)
      names.insert(chain.routerAddress(i), QStringLiteral("r%1.corvane-lab.test").arg(i));
    names.insert(chain.targetAddress(), QStringLiteral("far-end.corvane-lab.test"));
    QStringList records;
    for (auto it = names.begin(); it != names.end(); ++it) records << it.value() + "," + it.key();
    QVERIFY2(services.startDns(records), qPrintable(chain.lab().lastError()));

    // Continuous, stopped once the rows have their names (or after six passes).
    const WindowRun run =
        RunWindow(chain, QUICK + QStringList{"--trace-style", "2", "--stop-when-named",
                                             "--stop-after", "6", "--target", target});
    CHILD_VERIFY(run.ran(), run);
    CHILD_VERIFY(run.idle(), run);
    if (!known) {
      CHILD_COMPARE(run.dialogs, QStringList{"QMessageBox|Corvane|Unknown host " + target}, run);
      CHILD_VERIFY(run.rows.isEmpty(), run);
      CHILD_VERIFY(run.exits.isEmpty(), run);
      CHILD_COMPARE(run.number("ids", 1), run.number("ids", 0), run);
      return;
    }
    CHILD_VERIFY(run.dialogs.isEmpty(), run);
    QStringList expected, seen;
    for (int ttl = 1; ttl <= chain.routers() + 1; ++ttl) {
      const QString address =
          ttl <= chain.routers() ? chain.routerAddress(ttl) : chain.targetAddress();
      expected << QStringLiteral("0 %1 %2 %3").arg(ttl).arg(address, names.value(address));
    }
    for (const TreeRow &row : run.rows)
      seen << QStringLiteral("%1 %2 %3 %4").arg(row.kind).arg(row.hop, row.address, row.host);
    CHILD_COMPARE(seen, expected, run);
    CHILD_VERIFY(run.passes() >= 1, run);  // the names may come with the first pass already
  }

  // A look at the window after a trace over a silent router.
  void screenshot() {
    ChainLab chain(QStringLiteral("wshot"), 3);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QVERIFY2(chain.apply("silent:2"), qPrintable(chain.lab().lastError()));
    QVERIFY(QDir().mkpath(QStringLiteral(CORVANE_ARTIFACT_DIR)));
    const QString path = QStringLiteral(CORVANE_ARTIFACT_DIR "/window_lab_trace.png");
    QFile::remove(path);
    const WindowRun run = RunWindow(
        chain, QUICK + QStringList{"--target", chain.targetAddress(), "--screenshot", path});
    CHILD_VERIFY(run.ran(), run);
    CHILD_COMPARE(run.line("screenshot"), (QStringList{"1100", "700"}), run);
    const QImage image(path);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(1100, 700));
    CHILD_VERIFY(run.hopRows().contains("1 2 "), run);
  }
};

WINDOW_TEST_MAIN(TestWindowLab, "--lab-child", RunChild)

#include "tst_window_lab.moc"
