/*
 * Drives one window scenario in a child process. Parse turns the arguments into Options, Configure
 * sets the window's controls from them, and RunWindowChild presses Trace and runs the event loop.
 * During the loop a 10 ms poll timer decides, from the elapsed time and the ExitCounter's count of
 * exit events, when to stop, close or finish. finish prints the longest pause of a 20 ms ticker
 * and the results from PrintResults, all as tab-separated lines through Line, then quits the loop.
 * After exec returns, the windows opened with File > New are deleted, then the first window.
 */
#include "window_child.h"

#include <time.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <functional>

#include "app/main_form.h"
#include "engine/session.h"
#include "modal_watcher.h"
#include "report/control/report_tabs_frame.h"
#include "report/tree/report_tree_rows.h"
#include "services/engine_events.h"
#include "services/vkt_thread.h"

namespace {

struct Options {
  QString protocol = QStringLiteral("icmp");
  QString target;
  int port = -1;  // -1: leave the port box and Smart as they are
  bool smart = false;
  int style = 0;
  int lifetimeMs = 0;
  int packetLength = 0;
  int maxTtl = 0;
  int stopAfterPasses = 0;
  int stopAtMs = -1;
  bool clickAgain = false;
  int closeAfterPasses = 0;
  int closeAtMs = -1;
  bool newWindow = false;
  bool quitOnLastClose = false;
  int settleMs = 1000;
  int limitMs = 30000;
};

// Four flags stand alone; every other option takes the next argument. --protocol and --target
// accept any text, and the rest must parse as integers. For example "--port 80 --target x" gives
// port 80 and target x, while "--port abc" or an unknown option fails the whole parse.
bool Parse(const QStringList &args, Options *o) {
  for (int i = 0; i < args.size(); ++i) {
    const QString &a = args[i];
    if (a == QLatin1String("--smart")) {
      o->smart = true;
      continue;
    }
    if (a == QLatin1String("--click-again")) {
      o->clickAgain = true;
      continue;
    }
    if (a == QLatin1String("--new-window")) {
      o->newWindow = true;
      continue;
    }
    if (a == QLatin1String("--quit-on-last-close")) {
      o->quitOnLastClose = true;
      continue;
    }
    // A value option given as the last argument has no value, so the parse fails.
    if (i + 1 >= args.size()) return false;
    const QString v = args[++i];
    bool number = true;
    const int n = v.toInt(&number);
    if (a == QLatin1String("--protocol"))
      o->protocol = v;
    else if (a == QLatin1String("--target"))
      o->target = v;
    else if (!number)
      return false;
    else if (a == QLatin1String("--port"))
      o->port = n;
    else if (a == QLatin1String("--trace-style"))
      o->style = n;
    else if (a == QLatin1String("--lifetime"))
      o->lifetimeMs = n;
    else if (a == QLatin1String("--packet-length"))
      o->packetLength = n;
    else if (a == QLatin1String("--max-ttl"))
      o->maxTtl = n;
    else if (a == QLatin1String("--stop-after-passes"))
      o->stopAfterPasses = n;
    else if (a == QLatin1String("--stop-at-ms"))
      o->stopAtMs = n;
    else if (a == QLatin1String("--close-after-passes"))
      o->closeAfterPasses = n;
    else if (a == QLatin1String("--close-at-ms"))
      o->closeAtMs = n;
    else if (a == QLatin1String("--settle-ms"))
      o->settleMs = n;
    else if (a == QLatin1String("--limit"))
      o->limitMs = n;
    else
      return false;
  }
  // A target is required; without one, the child exits with code 2.
  return !o->target.isEmpty();
}

// Keeps each value inside one field of one line, so that the test can split the output by newline
// and then by tab. Tabs become spaces, and newlines become a literal backslash-n.
QString Field(QString text) {
  return text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), "\\n");
}

void Line(const QString &text) {
  std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
  std::fflush(stdout);  // a line printed just before the process ends must not be lost
}

// Counts the exit events before the window handles them. The ended session is still the
// engine's then, its ports as the pass left them.
class ExitCounter : public QObject {
 public:
  explicit ExitCounter(const MainForm *window) : window(window) {}
  int count = 0;
  // Returns false so the window still receives and handles every event after it has been counted.
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == VKTExitEventType) {
      const auto *exit = static_cast<VKTExitEvent *>(e);
      // When the engine has no session, -1 is printed as the port.
      const VKTSession *session = window->engineThread->session;
      Line(QStringLiteral("exit\t%1\t%2\t%3")
               .arg(exit->sessId)
               .arg(exit->errorCode)
               .arg(session ? session->dport : -1));
      ++count;
    }
    return false;
  }

 private:
  const MainForm *window;
};

void Configure(MainForm &w, const Options &o) {
  if (o.protocol == QLatin1String("udp"))
    w.form.UDPRadioButton->setChecked(true);
  else if (o.protocol == QLatin1String("tcp"))
    w.form.TCPRadioButton->setChecked(true);
  else
    w.form.ICMPRadioButton->setChecked(true);
  // The options panel is opened only when one of its three values is to be set.
  if (o.lifetimeMs > 0 || o.packetLength > 0 || o.maxTtl > 0) w.TogglePDOptions(true);
  if (o.lifetimeMs > 0) w.form.LifetimeSpinBox->setValue(o.lifetimeMs);
  if (o.maxTtl > 0) w.form.MaxTTLSpinBox->setValue(o.maxTtl);
  // Smart length is turned off first, so that the packet length typed into the box is the one
  // used.
  if (o.packetLength > 0) {
    w.form.SmartLengthCheckBox->setChecked(false);
    w.form.PLengthSpinBox->setValue(o.packetLength);
  }
  ReportTabsFrame *frame = w.form.ReportFrame;
  if (o.smart) frame->form.SmartTargetCheckBox->setChecked(true);
  // This step runs after the --smart step, so --port wins when both options are given and leaves
  // Smart unchecked.
  if (o.port >= 0) {
    frame->form.SmartTargetCheckBox->setChecked(false);
    frame->form.TargetPortSpinBox->setValue(o.port);
  }
  frame->form.TraceStyleComboBox->setCurrentIndex(o.style);
  frame->form.TargetAddrComboBox->setEditText(o.target);
}

void PrintResults(MainForm &w, int idsBefore) {
  ReportTabsFrame *frame = w.form.ReportFrame;
  const QTreeWidget *tree = frame->form.TraceReportTree;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem *row = tree->topLevelItem(i);
    Line(QStringLiteral("row\t%1\t%2\t%3\t%4")
             .arg(row->text(HopColumn), row->text(AddressColumn), Field(row->text(HostNameColumn)),
                  row->text(LossColumn)));
  }
  // The "Vital Statistics" rows: Trace Began, Trace Ended.
  const QTreeWidget *vital = frame->form.SessionStatTreeWidget;
  // Columns 5 and 6 of each row hold the two texts printed for Trace Began and Trace Ended.
  for (int i = 0; i < vital->topLevelItemCount(); ++i)
    Line(QStringLiteral("vital\t%1\t%2")
             .arg(Field(vital->topLevelItem(i)->text(5)), Field(vital->topLevelItem(i)->text(6))));
  for (const QString &text : frame->form.LogTextBrowser->toPlainText().split(QLatin1Char('\n')))
    Line(QStringLiteral("log\t") + Field(text));
  Line(QStringLiteral("status\t") + Field(w.statusText->text()));
  // The first number is 1 only when nothing is running, resolving or waiting to stop. The second
  // is whether the engine thread still traces.
  Line(QStringLiteral("state\t%1\t%2")
           .arg(int(!frame->IsRunning() && !frame->IsResolving() && !w.StopPending()))
           .arg(int(w.engineThread->isTracing())));
  Line(QStringLiteral("ids\t%1\t%2").arg(idsBefore).arg(MainForm::LastSessionId()));
}

}  // namespace

// Adds the seconds and nanoseconds into one count. For example, 2 s and 500 ns give 2000000500.
qint64 MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int RunWindowChild(const QStringList &args) {
  Options o;
  if (!Parse(args, &o)) {
    std::fprintf(stderr, "bad child options: %s\n", qPrintable(args.join(' ')));
    return 2;
  }
  auto *first = new MainForm;
  first->show();
  // Exit code 3 means that a window did not appear within 5 s.
  if (!QTest::qWaitForWindowExposed(first, 5000)) return 3;
  MainForm *w = first;
  if (o.newWindow) {
    first->newwindow();
    // The window traced in is the last entry of OpenedWindows after newwindow.
    w = MainForm::OpenedWindows().back();
    if (!QTest::qWaitForWindowExposed(w, 5000)) return 3;
  }
  Configure(*w, o);
  ReportTabsFrame *frame = w->form.ReportFrame;
  QPushButton *button = frame->form.RunStopButton;

  // Each modal dialog is logged and answered at once, so the event loop is never held by a dialog.
  // Message boxes get Ok; every other dialog is rejected.
  ModalWatcher watcher([](QDialog *d) {
    Line(QStringLiteral("dialog\t%1\t%2\t%3")
             .arg(QString::fromLatin1(d->metaObject()->className()), Field(d->windowTitle()),
                  Field(qobject_cast<QMessageBox *>(d) ? qobject_cast<QMessageBox *>(d)->text()
                                                       : QString())));
    if (auto *box = qobject_cast<QMessageBox *>(d))
      box->done(QMessageBox::Ok);
    else
      d->reject();
  });
  ExitCounter exits(w);
  w->installEventFilter(&exits);

  // A timer on the GUI thread: its longest pause is how long the window did not answer.
  QElapsedTimer sinceTick;
  qint64 maxGap = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout,
                   [&] { maxGap = std::max(maxGap, sinceTick.restart()); });

  const int idsBefore = MainForm::LastSessionId();
  QElapsedTimer clock;
  int lastPass = -1;
  bool stopped = false, closed = false, done = false;
  qint64 stopAt = 0, settleUntil = -1;

  // Sets done before printing, so later poll ticks return at once.
  const auto finish = [&] {
    done = true;
    Line(QStringLiteral("max-gap-ms\t%1").arg(maxGap));
    PrintResults(*w, idsBefore);
    QCoreApplication::quit();
  };

  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // Does nothing while a modal dialog is open, so no step runs in the middle of one.
    if (done || QApplication::activeModalWidget()) return;
    const qint64 now = clock.elapsed();
    // Prints a pass line once for each new sessId that the poll sees while a session exists. A
    // pass that begins and ends between two ticks is missed.
    if (w->engineThread->session && w->sessId != lastPass) {
      lastPass = w->sessId;
      Line(QStringLiteral("pass\t%1\t%2").arg(w->sessId).arg(w->engineThread->session->dport));
    }
    // The limit is checked before every other step, so a stuck scenario still prints its results.
    if (now > o.limitMs) {
      Line(QStringLiteral("timeout"));
      finish();
      return;
    }
    // Once a settle time is set, the poll only waits for it to pass and then finishes.
    if (settleUntil >= 0) {
      if (now >= settleUntil) finish();
      return;
    }
    if (stopped) {
      // Waits until the engine has returned and no stop is pending before it measures the time
      // from the Stop click.
      if (w->engineThread->isTracing() || w->StopPending()) return;
      Line(QStringLiteral("stopped-ms\t%1").arg(now - stopAt));
      settleUntil = now + o.settleMs;  // a late event must start nothing
      return;
    }
    // Either trigger is enough. A passes count of 0 and a negative millisecond value both turn
    // their trigger off.
    const bool stopNow = (o.stopAfterPasses > 0 && exits.count >= o.stopAfterPasses) ||
                         (o.stopAtMs >= 0 && now >= o.stopAtMs);
    if (stopNow) {
      stopped = true;
      stopAt = now;
      QElapsedTimer click;
      click.start();
      button->click();
      Line(QStringLiteral("stop-click-ms\t%1").arg(click.elapsed()));
      // The second click comes right after the first, before the stop has had time to complete.
      if (o.clickAgain) button->click();
      return;
    }
    const bool closeNow = (o.closeAfterPasses > 0 && exits.count >= o.closeAfterPasses) ||
                          (o.closeAtMs >= 0 && now >= o.closeAtMs);
    if (closeNow && !closed) {
      closed = true;
      Line(QStringLiteral("closed-at\t%1").arg(MonotonicNs()));
      w->close();
      if (o.quitOnLastClose) {
        if (w != first) first->close();
        // Once the last window is closed, lastWindowClosed (connected below) quits the loop. The
        // poll is marked done so it prints nothing more.
        done = true;  // the last window closed ends the event loop
        return;
      }
      // After a close, the window is watched for at least 1500 ms before the results are printed.
      settleUntil = now + std::max(o.settleMs, 1500);
      return;
    }
    // The scenario has ended only once at least one exit event or one dialog has been seen.
    // Without that check, the idle state before the trace starts would end it at once.
    const bool ended = !frame->IsRunning() && !frame->IsResolving() && !w->StopPending() &&
                       !w->engineThread->isTracing() &&
                       (exits.count > 0 || !watcher.seen.isEmpty());
    if (ended && !closed) finish();
  });

  if (o.quitOnLastClose)
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp, &QCoreApplication::quit);
  // The clocks start and Trace is clicked only once exec is running, so every time is measured
  // inside the event loop.
  QTimer::singleShot(0, [&] {
    clock.start();
    sinceTick.start();
    ticker.start(20);
    poll.start(10);
    button->click();
  });
  const int result = QApplication::exec();
  ticker.stop();
  poll.stop();
  if (o.quitOnLastClose) Line(QStringLiteral("exec-returned\t%1").arg(MonotonicNs()));
  // As main does: the windows of File > New first, then the first window.
  MainForm::DestroyOpenedWindows();
  delete first;
  return result;
}
