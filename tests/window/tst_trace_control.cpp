// Trace control of a main window without sending probes: the target field's parsing with the
// Smart box and the port box, the start road's messages and cancel paths, the timed-trace
// dialog, the trace styles, the options copied into an engine session, and the handling of the
// engine thread's events (log lines, the session log's five passes, Stop against a late exit
// event, errors). Passes that really trace are in the lab tests.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QtTest>
#include <thread>

#include "app/application_setup.h"
#include "app/main_form.h"
#include "common/inspector_panel.h"
#include "engine/codes.h"
#include "engine/session.h"
#include "modal_watcher.h"
#include "report/control/report_tabs_frame.h"
#include "report/control/time_type_dialog.h"
#include "services/asn_resolver.h"
#include "services/engine_callbacks.h"
#include "services/engine_events.h"
#include "services/vkt_thread.h"
#include "tests/settings_sandbox.h"

namespace {

enum Protocol { Icmp, Udp, Tcp, TcpFin, TcpAdaptive, TcpNat };

void SelectProtocol(MainForm &w, Protocol p) {
  switch (p) {
    case Icmp: w.form.ICMPRadioButton->setChecked(true); break;
    case Udp: w.form.UDPRadioButton->setChecked(true); break;
    default:
      w.form.TCPRadioButton->setChecked(true);
      w.form.BasicTCPCheckBox->setChecked(p == TcpNat);
      (p == TcpFin        ? w.form.TModeFINRadioButton
       : p == TcpAdaptive ? w.form.TModeAdaptRadioButton
                          : w.form.TModeNoneRadioButton)
          ->setChecked(true);
      break;
  }
}

void PostLog(MainForm &w, const QString &text) {
  auto *e = new SimpleLogEvent();
  e->text = text;
  QCoreApplication::postEvent(&w, e);
  QCoreApplication::sendPostedEvents(&w);
}

void PostExit(MainForm &w, int errorCode = 0, const QString &message = QString(), int sessId = -1) {
  auto *e = new VKTExitEvent();
  e->errorCode = errorCode;
  e->errorMessage = message;
  e->statusText = QStringLiteral("status %1").arg(errorCode);
  e->sessId = sessId;
  QCoreApplication::postEvent(&w, e);
  QCoreApplication::sendPostedEvents(&w);
}

QStringList Paragraphs(QTextBrowser *view) {
  return view->toPlainText().split(QLatin1Char('\n'));
}

}  // namespace

class TestTraceControl : public QObject {
  Q_OBJECT

 private slots:
  void init() { ClearStore(); }

  void parseTargetText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("smartAfter");
    QTest::addColumn<int>("portAfter");  // the box starts at 1234 with Smart checked
    QTest::newRow("plain name") << "www.example.org" << int(Icmp) << "www.example.org" << true
                                << 1234;
    // A bare ":port" suffix is enough to turn Smart off, whatever the protocol.
    QTest::newRow("name:8080") << "name:8080" << int(Icmp) << "name" << false << 8080;
    QTest::newRow("address:25") << "1.2.3.4:25" << int(Udp) << "1.2.3.4" << false << 25;
    QTest::newRow("user@host:25") << "user@host:25" << int(Tcp) << "user@host" << false << 25;
    // The mailto scheme is stripped without giving a port, so Smart and the box stay as they were.
    QTest::newRow("mailto") << "mailto:u@d" << int(Tcp) << "u@d" << true << 1234;
    QTest::newRow("http, TCP") << "http://host" << int(Tcp) << "host" << false << 80;
    QTest::newRow("http, NAT-friendly TCP")
        << "http://host" << int(TcpNat) << "host" << false << 80;
    // The services database names http for TCP only.
    QTest::newRow("http, UDP") << "http://host" << int(Udp) << "host" << true << 1234;
    QTest::newRow("http, ICMP") << "http://host" << int(Icmp) << "host" << true << 1234;
    QTest::newRow("domain, UDP") << "domain://ns.example" << int(Udp) << "ns.example" << false
                                 << 53;
    QTest::newRow("URL with port")
        << "http://host:8080/a/b.html" << int(Icmp) << "host" << false << 8080;
    QTest::newRow("colon in path") << "http://h/a:b" << int(Tcp) << "h" << false << 80;
    // Port 0 counts as no port: the text is cut at the colon but the boxes keep their state.
    QTest::newRow("host:0") << "host:0" << int(Icmp) << "host" << true << 1234;
    QTest::newRow("host:99999") << "host:99999" << int(Icmp) << "host" << false << 65535;
    QTest::newRow("blanks") << "   " << int(Icmp) << "" << true << 1234;
    QTest::newRow("blanks around") << " 1.2.3.4:25 " << int(Icmp) << "1.2.3.4" << false << 25;
    // An out-of-range URL port is not clamped the way "host:99999" is; the scheme's port 80 is
    // used instead.
    QTest::newRow("URL, port out of range")
        << "http://host:99999" << int(Tcp) << "host" << false << 80;
    // A port after a mailto address does apply: the host keeps its "@" part and the box takes 25.
    QTest::newRow("mailto with port") << "mailto:u@d:25" << int(Tcp) << "u@d" << false << 25;
  }
  // Smart and the port box are set before the text, so every row starts from Smart on and 1234
  // whatever the protocol selection did.
  void parseTargetText() {
    QFETCH(QString, text);
    QFETCH(int, protocol);
    MainForm w;
    SelectProtocol(w, Protocol(protocol));
    ReportTabsFrame *frame = w.form.ReportFrame;
    frame->form.SmartTargetCheckBox->setChecked(true);
    frame->form.TargetPortSpinBox->setValue(1234);
    frame->form.TargetAddrComboBox->setEditText(text);
    // The same "host" column is compared with the returned value here and with the combo's edit
    // text below, so parsing also writes the bare host back into the field.
    QTEST(frame->ParseTargetText(), "host");
    QTEST(frame->form.SmartTargetCheckBox->isChecked(), "smartAfter");
    QTEST(frame->form.TargetPortSpinBox->value(), "portAfter");
    QTEST(frame->form.TargetAddrComboBox->currentText(), "host");
    // Without Smart the port box is live.
    QCOMPARE(frame->form.TargetPortSpinBox->isEnabled(),
             !frame->form.SmartTargetCheckBox->isChecked());
  }

  // A parsed text that is an item of the list selects that item.
  void parseSelectsListItem() {
    // Cutting ":8080" leaves "beta", which matches list item 1, so the parse moves the combo's
    // current index there and does not keep the edited text apart from the list.
    MainForm w;
    QComboBox *box = w.form.ReportFrame->form.TargetAddrComboBox;
    box->addItems({"alpha", "beta"});
    box->setEditText("beta:8080");
    QCOMPARE(w.form.ReportFrame->ParseTargetText(), QString("beta"));
    QCOMPARE(box->currentIndex(), 1);
  }

  // Start attempts that end before a pass: the message (if any), and nothing started.
  void startRoadStops_data() {
    // Style indexes follow continueTracing_data: 0 one-time, 1 timed, 2 continuous.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("message");  // empty: ends silently
    QTest::newRow("empty target") << "" << 0 << "You must enter a target\nfor the trace.";
    QTest::newRow("empty target, timed") << "" << 1 << "You must enter a target\nfor the trace.";
    // With a target present, the timed style opens its dialog, which the watcher cancels; no
    // message box follows.
    QTest::newRow("timed trace cancelled") << "127.0.0.1" << 1 << "";
    // Blanks are not empty text, so they get past the empty-target message and fail later with the
    // unknown-host text instead.
    QTest::newRow("blanks only") << "   " << 0 << "Unknown host ";
  }
  // The style is set before the text, and the session id counter is read before the click, so the
  // last checks can prove no pass drew an id.
  void startRoadStops() {
    QFETCH(QString, text);
    QFETCH(int, style);
    QFETCH(QString, message);
    MainForm w;
    ReportTabsFrame *frame = w.form.ReportFrame;
    frame->form.TraceStyleComboBox->setCurrentIndex(style);
    frame->form.TargetAddrComboBox->setEditText(text);
    const int sessIdBefore = MainForm::LastSessionId();
    ModalWatcher watcher;  // message boxes answered with OK, the timed dialog cancelled
    frame->RunStopClick();
    QStringList texts;
    for (const SeenDialog &d : watcher.seen)
      if (d.className == "QMessageBox") texts << d.text;
    QCOMPARE(texts, message.isEmpty() ? QStringList() : QStringList{message});
    // Rows with an empty target stop at the message before the timed dialog could open, so only
    // the timed row with text checks the dialog.
    if (style == 1 && !text.isEmpty()) {
      // A count of one shows the cancelled dialog was the only modal window: no message box came
      // after the cancel.
      QCOMPARE(watcher.seen.size(), 1);
      QCOMPARE(watcher.seen[0].className, QString("TimeTypeDialog"));
      QCOMPARE(watcher.seen[0].title, QString("Type time of trace"));
      // The dialog hangs off the frame as a sheet, not off the main window.
      QCOMPARE(watcher.seen[0].parent, static_cast<QWidget *>(frame));
      QVERIFY(watcher.seen[0].flags.testFlag(Qt::Sheet));
    }
    for (const SeenDialog &d : watcher.seen) {
      if (d.className != "QMessageBox") continue;
      QCOMPARE(d.title, QString("Corvane"));
      QVERIFY(d.plainText);  // the text may carry what the user typed
    }
    // Four separate signs that nothing started: the frame is idle, the button still reads Trace,
    // no session id was drawn, and the engine thread is not tracing.
    QVERIFY(!frame->IsRunning());
    QCOMPARE(frame->form.RunStopButton->text(), QString("Trace"));
    QCOMPARE(MainForm::LastSessionId(), sessIdBefore);
    QVERIFY(!w.engineThread->isTracing());
  }

  // A negative hour marks rows that leave the dialog at its start values 0:10:0, so 10 × 60 = 600
  // s. The 0:60:60 row gives 60 × 60 + 60 = 3660 s. The 25-hour row gives 90000 s, allowed because
  // the hour box goes up to 1000.
  void timedTraceDialog_data() {
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<qint64>("expectedSecs");
    QTest::newRow("defaults") << -1 << -1 << -1 << qint64(600);
    QTest::newRow("0:0:0") << 0 << 0 << 0 << qint64(0);
    QTest::newRow("25:00:00") << 25 << 0 << 0 << qint64(25 * 3600);
    QTest::newRow("0:60:60") << 0 << 60 << 60 << qint64(3660);
  }
  // The watcher's callback runs while the dialog is modal. A failed QVERIFY inside the lambda only
  // leaves the lambda, so checkedForm stays false and the check after the call stops the test.
  void timedTraceDialog() {
    QFETCH(int, hours);
    QFETCH(int, minutes);
    QFETCH(int, seconds);
    QFETCH(qint64, expectedSecs);
    MainForm w;
    ReportTabsFrame *frame = w.form.ReportFrame;
    bool checkedForm = false;
    ModalWatcher watcher([&](QDialog *d) {
      auto *dialog = qobject_cast<TimeTypeDialog *>(d);
      QVERIFY(dialog);
      // A new dialog each time, at its start values and fixed size.
      QCOMPARE(dialog->HourSpinBox->value(), 0);
      QCOMPARE(dialog->MinSpinBox->value(), 10);
      QCOMPARE(dialog->SecSpinBox->value(), 0);
      QCOMPARE(dialog->HourSpinBox->maximum(), 1000);
      QCOMPARE(dialog->MinSpinBox->maximum(), 60);
      QCOMPARE(dialog->SecSpinBox->maximum(), 60);
      QCOMPARE(dialog->minimumSize(), QSize(220, 120));
      QCOMPARE(dialog->maximumSize(), QSize(220, 120));
      QCOMPARE(dialog->OkButton->text(), QString("Accept"));
      QVERIFY(dialog->OkButton->isDefault());
      if (hours >= 0) {
        dialog->HourSpinBox->setValue(hours);
        dialog->MinSpinBox->setValue(minutes);
        dialog->SecSpinBox->setValue(seconds);
      }
      checkedForm = true;
      dialog->OkButton->click();
    });
    QDateTime end;
    // The end is taken from the clock at some moment inside AskTimedTraceEnd, so it is bracketed
    // between readings taken before and after the call, not compared exactly.
    const QDateTime before = QDateTime::currentDateTime();
    QVERIFY(frame->AskTimedTraceEnd(end));
    const QDateTime after = QDateTime::currentDateTime();
    QVERIFY(checkedForm);
    QVERIFY(end >= before.addSecs(expectedSecs));
    QVERIFY(end <= after.addSecs(expectedSecs));

    // The end only counts between passes: a timed trace continues until it is reached.
    frame->form.TraceStyleComboBox->setCurrentIndex(1);
    frame->timedTraceEnd = end;
    // The expected seconds are either 0 or at least 600. The threshold only separates the zero
    // row, whose end has already been reached when ContinueTracing reads the clock.
    QCOMPARE(frame->ContinueTracing(), expectedSecs > 2);
  }

  // Two row traces. A one-time trace with its end an hour ahead still stops, so the end only
  // matters in the timed style. A continuous trace with its end an hour past still continues. In
  // the timed style an end equal to now counts as reached.
  void continueTracing_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<qint64>("endFromNowSecs");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<bool>("continues");
    QTest::newRow("one-time") << 0 << qint64(3600) << false << false;
    QTest::newRow("continuous") << 2 << qint64(-3600) << true << true;
    QTest::newRow("timed, before the end") << 1 << qint64(3600) << true << true;
    QTest::newRow("timed, at the end") << 1 << qint64(0) << true << false;
    QTest::newRow("timed, after the end") << 1 << qint64(-1) << true << false;
  }
  void continueTracing() {
    QFETCH(int, style);
    QFETCH(qint64, endFromNowSecs);
    MainForm w;
    ReportTabsFrame *frame = w.form.ReportFrame;
    frame->form.TraceStyleComboBox->setCurrentIndex(style);
    // Only the style change sets repeatTrace: it is true for the timed and continuous styles and
    // false for one-time.
    QTEST(w.repeatTrace, "repeat");
    frame->timedTraceEnd = QDateTime::currentDateTime().addSecs(endFromNowSecs);
    QTEST(frame->ContinueTracing(), "continues");
  }

  // The options become the session exactly as a pass starts.
  void configureSession_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<bool>("smart");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("sessionProtocol");
    QTest::addColumn<int>("dport");
    QTest::addColumn<int>("portBox");
    QTest::addColumn<int>("finOnly");
    QTest::addColumn<int>("adaptive");
    QTest::newRow("ICMP") << int(Icmp) << false << 80 << 2 << 80 << 80 << 0 << 0;
    QTest::newRow("TCP 443") << int(Tcp) << false << 443 << 0 << 443 << 443 << 0 << 0;
    QTest::newRow("UDP 53") << int(Udp) << false << 53 << 1 << 52 << 53 << 0 << 0;
    QTest::newRow("UDP, Smart") << int(Udp) << true << 53 << 1 << 33433 << 33434 << 0 << 0;
    QTest::newRow("TCP, Smart") << int(Tcp) << true << 443 << 0 << 80 << 80 << 0 << 0;
    QTest::newRow("ICMP, Smart") << int(Icmp) << true << 443 << 2 << 80 << 80 << 0 << 0;
    QTest::newRow("FIN, Smart") << int(TcpFin) << true << 443 << 0 << 25000 << 25000 << 1 << 0;
    QTest::newRow("FIN 8080") << int(TcpFin) << false << 8080 << 0 << 8080 << 8080 << 1 << 0;
    QTest::newRow("adaptive") << int(TcpAdaptive) << false << 22 << 0 << 22 << 22 << 0 << 1;
    QTest::newRow("NAT-friendly, Smart") << int(TcpNat) << true << 443 << 4 << 80 << 81 << 0 << 0;
  }
  // The test owns the session: it is made with vkt_session_new and released with vkt_session_free.
  void configureSession() {
    QFETCH(int, protocol);
    QFETCH(bool, smart);
    QFETCH(int, port);
    MainForm w;
    SelectProtocol(w, Protocol(protocol));
    ReportTabsFrame *frame = w.form.ReportFrame;
    frame->form.SmartTargetCheckBox->setChecked(smart);
    frame->form.TargetPortSpinBox->setValue(port);
    VKTSession *s = vkt_session_new();
    w.ConfigureSession(s, "198.18.2.2", port);
    QTEST(int(s->protocol), "sessionProtocol");
    QTEST(int(s->dport), "dport");
    QTEST(frame->form.TargetPortSpinBox->value(), "portBox");
    QTEST(int(s->fin_only), "finOnly");
    QTEST(int(s->adaptive), "adaptive");
    // Whatever else changes, the target name is copied as given and timestamps are on in every
    // row.
    QCOMPARE(QString::fromStdString(s->target_name), QString("198.18.2.2"));
    QCOMPARE(int(s->timestamps), 1);
    vkt_session_free(s);
  }

  // The advanced panels: their values when enabled, the engine's defaults when disabled.
  void configureAdvancedPanels_data() {
    QTest::addColumn<bool>("probePanel");
    QTest::addColumn<bool>("tracingPanel");
    QTest::newRow("both enabled") << true << true;
    QTest::newRow("probe details disabled") << false << true;
    QTest::newRow("tracing details disabled") << true << false;
    QTest::newRow("both disabled") << false << false;
  }
  // All widgets are set before the panels are toggled. A disabled panel therefore still holds
  // values that should not reach the session, which shows ConfigureSession skips the panel rather
  // than reading widgets that were never changed.
  void configureAdvancedPanels() {
    QFETCH(bool, probePanel);
    QFETCH(bool, tracingPanel);
    MainForm w;
    SelectProtocol(w, Tcp);
    // With Smart length off, the packet length comes from the spin box's 100.
    w.form.SmartLengthCheckBox->setChecked(false);
    w.form.PLengthSpinBox->setValue(100);
    w.form.LifetimeSpinBox->setValue(1500);
    w.form.MinDelayRadioButton->setChecked(true);
    w.form.MaxTTLSpinBox->setValue(12);
    // Random initial sequence numbers are turned off, so the fixed 4242 reaches the session's isn
    // field.
    w.form.RandomISeqNumCheckBox->setChecked(false);
    w.form.InitSeqNumSpinBox->setValue(4242);
    w.form.WAheadLimitSpinBox->setValue(3);
    w.form.MinScatterSpinBox->setValue(35);
    w.form.StopICMPCheckBox->setChecked(false);
    w.form.MinPpTTLSpinBox->setValue(3);
    w.form.MaxPpTTLSpinBox->setValue(4);
    w.TogglePDOptions(probePanel);
    w.ToggleTDOptions(tracingPanel);
    // A fresh session gives the engine's defaults to compare against when a panel is disabled.
    VKTSession *defaults = vkt_session_new();
    VKTSession *s = vkt_session_new();
    w.ConfigureSession(s, "198.18.2.2", 80);
    if (probePanel) {
      QCOMPARE(int(s->packet_length), 100);
      QCOMPARE(int(s->timeout_ms), 1500);
      QCOMPARE(int(s->low_delay), 1);
      QCOMPARE(int(s->max_ttl), 12);
      QCOMPARE(int(s->isn), 4242);
    } else {
      QCOMPARE(int(s->packet_length), int(defaults->packet_length));
      // Here timeout and maximum TTL are compared with fixed numbers, not with the fresh session's
      // fields, so the window writes its own values for these two even with the panel disabled.
      QCOMPARE(int(s->timeout_ms), 800);
      QCOMPARE(int(s->low_delay), int(defaults->low_delay));
      QCOMPARE(int(s->max_ttl), 30);
      QCOMPARE(int(s->isn), int(defaults->isn));
    }
    if (tracingPanel) {
      QCOMPARE(int(s->ahead_limit), 3);
      // The scatter box's integer 35 arrives as the double send interval 35.0.
      QCOMPARE(s->send_interval_ms, 35.0);
      QCOMPARE(int(s->stop_on_any_reply), 0);
      QCOMPARE(int(s->min_probes), 3);
      QCOMPARE(int(s->max_probes), 4);
    } else {
      QCOMPARE(int(s->ahead_limit), int(defaults->ahead_limit));
      QCOMPARE(s->send_interval_ms, defaults->send_interval_ms);
      QCOMPARE(int(s->stop_on_any_reply), int(defaults->stop_on_any_reply));
      QCOMPARE(int(s->min_probes), int(defaults->min_probes));
      QCOMPARE(int(s->max_probes), int(defaults->max_probes));
    }
    vkt_session_free(s);
    vkt_session_free(defaults);
  }

  // Part one fixes the source port through the check box. Part two draws 200 random ports and
  // expects each inside 32525..65049 and more than 100 distinct values. Part three checks that
  // local_time is the inverse of useUtcTimes.
  void configureSourcePort() {
    MainForm w;
    SelectProtocol(w, Tcp);
    w.form.RandomSPortCheckBox->setChecked(false);
    w.form.SPortSpinBox->setValue(4321);
    VKTSession *fixed = vkt_session_new();
    w.ConfigureSession(fixed, "198.18.2.2", 80);
    QCOMPARE(int(fixed->sport), 4321);
    QCOMPARE(int(fixed->random_sport), 0);
    vkt_session_free(fixed);

    w.form.RandomSPortCheckBox->setChecked(true);
    QSet<int> ports;
    for (int i = 0; i < 200; ++i) {
      VKTSession *s = vkt_session_new();
      w.ConfigureSession(s, "198.18.2.2", 80);
      QCOMPARE(int(s->random_sport), 1);
      QVERIFY2(s->sport >= 32525 && s->sport <= 65049, qPrintable(QString::number(s->sport)));
      ports.insert(s->sport);
      vkt_session_free(s);
    }
    QVERIFY(ports.size() > 100);  // a new draw every pass

    // Times in UTC unless local times are chosen.
    for (bool utc : {true, false}) {
      w.useUtcTimes = utc;
      VKTSession *s = vkt_session_new();
      w.ConfigureSession(s, "198.18.2.2", 80);
      QCOMPARE(int(s->local_time), utc ? 0 : 1);
      vkt_session_free(s);
    }
  }

  // Engine output becomes lines of the pass log and the session log: pieces join until a line
  // feed, a final piece without one is never shown, and markup stays text.
  void logLines() {
    // Trace of the pieces. "Tracing " is held until "route to <b>x</b>\n" ends the line. "hop
    // 1\nhop 2\n" gives two lines. "partial" has no line feed and stays in logLineBuffer. The bold
    // tags appear in the plain text, so they were inserted as text.
    MainForm w;
    ReportTabsFrame *frame = w.form.ReportFrame;
    PostLog(w, "Tracing ");
    PostLog(w, "route to <b>x</b>\n");
    PostLog(w, "hop 1\nhop 2\n");
    PostLog(w, "partial");
    QCOMPARE(Paragraphs(frame->form.LogTextBrowser),
             (QStringList{"Tracing route to <b>x</b>", "hop 1\nhop 2"}.join('\n').split('\n')));
    // The session log holds the same three lines with no separator, because no exit event has
    // closed a pass yet.
    QCOMPARE(frame->form.SessionLogTextBrowser->toPlainText(),
             QString("Tracing route to <b>x</b>\nhop 1\nhop 2"));
    QCOMPARE(w.logLineBuffer, QString("partial"));
  }

  // A failed AS lookup reports through the engine's error callback from the bulk resolver's
  // thread while an engine line is half assembled: it shows as a line of its own, and the
  // engine line reads whole.
  void backgroundLineKeepsEngineLinesWhole_data() {
    // The failure line goes in before the engine line that was being built, never inside it. When
    // the failure comes between whole lines, it sits between them.
    QTest::addColumn<QStringList>("before");  // engine pieces before the failure
    QTest::addColumn<QStringList>("after");   // engine pieces after it
    QTest::addColumn<QStringList>("lines");
    const QString failure = "The RIPE NCC RIS lookup failed.";
    QTest::newRow("between two pieces") << QStringList{" 3"} << QStringList{" 198.18.2.2 0.3ms\n"}
                                        << QStringList{failure, " 3 198.18.2.2 0.3ms"};
    QTest::newRow("between lines") << QStringList{"hop 2\n"} << QStringList{"hop 3\n"}
                                   << QStringList{"hop 2", failure, "hop 3"};
    QTest::newRow("among many pieces")
        << QStringList{" 4", " [target]"} << QStringList{" 198.18.3.2", " 0.5ms\n"}
        << QStringList{failure, " 4 [target] 198.18.3.2 0.5ms"};
  }
  // The error handler runs on its own std::thread, as a background resolver's thread would. It is
  // joined before sendPostedEvents, so anything it posted to the window is already queued when it
  // is delivered.
  void backgroundLineKeepsEngineLinesWhole() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QStringList, lines);
    MainForm w;
    ReportTabsFrame *frame = w.form.ReportFrame;
    for (const QString &piece : before) PostLog(w, piece);
    VKTSession *s = vkt_session_new();
    // The session's owner is the window, which the test expects to receive the failure line.
    s->owner = &w;
    s->use_ris = 1;
    std::thread([s] { engineErrorHandler(s, ERR_ASN_LOOKUP_FAILED, nullptr); }).join();
    QCoreApplication::sendPostedEvents(&w);
    vkt_session_free(s);
    for (const QString &piece : after) PostLog(w, piece);
    QCOMPARE(Paragraphs(frame->form.LogTextBrowser), lines);
    QCOMPARE(Paragraphs(frame->form.SessionLogTextBrowser), lines);
    // Each row's last engine piece ends in a line feed, so nothing is left half assembled.
    QVERIFY(w.logLineBuffer.isEmpty());
  }

  // A log showing its last line follows the new ones; one scrolled up stays where it is.
  void logsFollowNewLines() {
    // The window is resized, shown and put on the log tab so the browser gets real geometry. 200
    // lines then overflow it and give the scroll bar a range.
    MainForm w;
    w.resize(900, 600);
    w.show();
    ReportTabsFrame *frame = w.form.ReportFrame;
    frame->form.ReportTabs->setCurrentWidget(frame->form.TraceLogTab);
    QTextBrowser *log = frame->form.LogTextBrowser;
    for (int i = 0; i < 200; ++i) PostLog(w, QStringLiteral("line %1\n").arg(i));
    QScrollBar *bar = log->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    // Once the view is scrolled to the top, a new line must not pull it back down to the end.
    bar->setValue(0);
    PostLog(w, "one more\n");
    QCOMPARE(bar->value(), 0);
  }

  // The report of a pass older than the current one (a stopped pass's late event) leaves the
  // current pass's counters alone.
  void lateBeginReportIgnored() {
    // One hop is counted, then begin reports for passes 8 and 9 arrive in that order. The stale
    // pass 8 leaves the count at 1, and the current pass 9 resets it to 0. The reverse order would
    // reset first and prove nothing about pass 8.
    MainForm w;
    ReportTabsFrame *frame = w.form.ReportFrame;
    w.sessId = 9;
    frame->CountRespondingHop("198.18.0.2");
    for (int pass : {8, 9}) {
      auto *e = new BeginReportEvent();
      e->sessId = pass;
      QCoreApplication::postEvent(&w, e);
      QCoreApplication::sendPostedEvents(&w);
      QCOMPARE(frame->respondingHops, pass == 8 ? 1 : 0);
    }
  }

  // The session log keeps the current pass and the four before it.
  void sessionLogKeepsFivePasses() {
    // Each pass adds two lines, a 52-dash separator and an empty paragraph, the last from the
    // trailing line feed. Trace for pass 6: kept passes run from max(1, 6 − 4) = 2 to 6, and the
    // counter stays at min(6, 5) = 5.
    MainForm w;
    QTextBrowser *session = w.form.ReportFrame->form.SessionLogTextBrowser;
    const QString separator(52, QLatin1Char('-'));
    for (int pass = 1; pass <= 8; ++pass) {
      PostLog(w, QStringLiteral("pass %1 line a\npass %1 line b\n").arg(pass));
      PostExit(w);
      QStringList expected;
      for (int kept = std::max(1, pass - 4); kept <= pass; ++kept)
        expected << QStringLiteral("pass %1 line a").arg(kept)
                 << QStringLiteral("pass %1 line b").arg(kept) << separator << QString();
      QCOMPARE(Paragraphs(session), expected);
      QCOMPARE(w.sessionLogPassCount, std::min(pass, 5));
    }
  }

  // After Stop the frame is idle: an exit event that still comes in rebuilds the report but
  // never starts another pass; an exit event of an earlier pass is ignored.
  void lateExitEventAfterStop() {
    // The continuous style makes a normal exit start another pass. SetTracingState marks the frame
    // as running without starting an engine, so the next RunStopClick acts as Stop.
    MainForm w;
    ReportTabsFrame *frame = w.form.ReportFrame;
    frame->form.TraceStyleComboBox->setCurrentIndex(2);
    frame->SetTracingState();
    frame->targetIp = "198.18.2.2";
    frame->RunStopClick();  // Stop
    QVERIFY(!frame->IsRunning());
    const int ids = MainForm::LastSessionId();
    // The exit carries the current pass's id. Its status text reaches the label, yet no id is
    // drawn, so it was handled without a new pass.
    PostExit(w, 0, QString(), w.sessId);
    QCOMPARE(MainForm::LastSessionId(), ids);
    QVERIFY(!w.engineThread->isTracing());
    QVERIFY(!frame->IsRunning());
    QCOMPARE(w.statusText->text(), QString("status 0"));

    // Of an earlier pass: nothing at all happens.
    w.sessId = 77;
    w.statusText->setText("unchanged");
    // The exit names pass 76 while the window is on 77. The label keeps its text, and the pass
    // count stays at the 1 from the first exit.
    PostExit(w, 0, QString(), 76);
    QCOMPARE(w.statusText->text(), QString("unchanged"));
    QCOMPARE(w.sessionLogPassCount, 1);
  }

  // A pass that ended with an engine error: no further pass, the error in a message box.
  void engineErrorEndsTheTrace() {
    // The continuous style would normally go on after an exit, so stopping here is due to the
    // nonzero error code alone.
    MainForm w;
    ReportTabsFrame *frame = w.form.ReportFrame;
    frame->form.TraceStyleComboBox->setCurrentIndex(2);
    frame->SetTracingState();
    const int ids = MainForm::LastSessionId();
    ModalWatcher watcher;
    PostExit(w, -24, "sendto: <i>Network is unreachable</i>");
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen[0].title, QString("Corvane"));
    // The message box shows the engine's error text word for word, tags included, because it is
    // shown as plain text.
    QCOMPARE(watcher.seen[0].text, QString("sendto: <i>Network is unreachable</i>"));
    QVERIFY(watcher.seen[0].plainText);
    QVERIFY(!frame->IsRunning());
    QCOMPARE(MainForm::LastSessionId(), ids);
  }

  // The running state disables the target bar and records the panels; idle restores them.
  void runningAndIdleStates() {
    // The probe panel is disabled before the run starts. The frame records that state, and the
    // later changes to both panels are undone when the frame goes idle.
    MainForm w;
    ReportTabsFrame *frame = w.form.ReportFrame;
    w.TogglePDOptions(false);
    frame->SetTracingState();
    QCOMPARE(frame->form.RunStopButton->text(), QString("Stop"));
    for (QWidget *widget : std::initializer_list<QWidget *>{
             frame->form.TraceStyleComboBox, frame->form.TargetAddrComboBox,
             frame->form.TargetPortSpinBox, frame->form.SmartTargetCheckBox})
      QVERIFY(!widget->isEnabled());
    QVERIFY(w.statusBarProgress->isVisibleTo(&w));
    // A range of 0 to 0 makes a QProgressBar show a busy indicator rather than a percentage; idle
    // sets the maximum back to 1.
    QCOMPARE(w.statusBarProgress->maximum(), 0);
    // Changed while the trace runs, restored when it ends.
    w.form.AdvPDetailsFrame->setEnabled(true);
    w.form.AdvTDetailsFrame->setEnabled(false);
    // With Smart unchecked while running, the idle state enables the port box again.
    frame->form.SmartTargetCheckBox->setChecked(false);
    frame->SetIdleState();
    QVERIFY(!w.form.AdvPDetailsFrame->isEnabled());
    QVERIFY(w.form.AdvTDetailsFrame->isEnabled());
    QCOMPARE(frame->form.RunStopButton->text(), QString("Trace"));
    QVERIFY(frame->form.TargetPortSpinBox->isEnabled());
    QVERIFY(!w.statusBarProgress->isVisibleTo(&w));
    QCOMPARE(w.statusBarProgress->maximum(), 1);
  }

  // Of five names, the empty one is skipped. The count takes the other four, repeats included,
  // while the list holds three distinct names and treats case as different. The empty hop address
  // is not counted, which leaves 2. StartNextPass clears all three.
  void passCounters() {
    MainForm w;
    ReportTabsFrame *frame = w.form.ReportFrame;
    for (const char *name : {"GEANT", "GEANT", "geant", "", "AS3320"}) frame->AddNetworkName(name);
    for (const char *ip : {"1.2.3.4", "", "5.6.7.8"}) frame->CountRespondingHop(ip);
    QCOMPARE(frame->networkCount, 4);
    QCOMPARE(frame->networkList, (QStringList{"GEANT", "geant", "AS3320"}));
    QCOMPARE(frame->respondingHops, 2);
    frame->StartNextPass();
    QCOMPARE(frame->networkCount, 0);
    QVERIFY(frame->networkList.isEmpty());
    QCOMPARE(frame->respondingHops, 0);
  }

  // Late answers of the lookup object fill the rows already shown: a hop row and a responder
  // row under another hop with the same address both get the answer.
  void lookupAnswersFillRows_data() {
    // The cells are columns 2, 3 and 4 of a row: host name, AS number, network name. A name of "
    // Null " leaves the network cell empty and lists "AS" plus the number. An address in no row
    // fills no cell but is still listed as a network.
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("asn");
    QTest::addColumn<QString>("netName");
    QTest::addColumn<QStringList>("cells");  // hop 1 "col2|col3|col4", its child, hop 2
    QTest::addColumn<QStringList>("networks");
    QTest::newRow("hop and child")
        << "62.40.98.1" << 20965 << "GEANT"
        << QStringList{"geant-host|20965|GEANT", "||", "geant-host|20965|GEANT"}
        << QStringList{"GEANT"};
    QTest::newRow("null name") << "62.40.98.1" << 20965 << " Null "
                               << QStringList{"geant-host|20965|", "||", "geant-host|20965|"}
                               << QStringList{"AS20965"};
    QTest::newRow("in no row") << "80.146.191.1" << 3320 << "DTAG" << QStringList{"||", "||", "||"}
                               << QStringList{"DTAG"};
  }
  // The tree has hop 1 with the address, a child of hop 1 with another address, and hop 2 with its
  // own address and a child carrying hop 1's address.
  void lookupAnswersFillRows() {
    QFETCH(QString, ip);
    QFETCH(int, asn);
    QFETCH(QString, netName);
    MainForm w;
    ReportTabsFrame *frame = w.form.ReportFrame;
    QTreeWidget *tree = frame->form.TraceReportTree;
    auto *hop1 = new QTreeWidgetItem(tree, QStringList{"1", "62.40.98.1"});
    auto *child = new QTreeWidgetItem(hop1, QStringList{"", "193.0.6.139"});
    auto *hop2 = new QTreeWidgetItem(tree, QStringList{"2", "10.0.0.1"});
    new QTreeWidgetItem(hop2, QStringList{"", "62.40.98.1"});
    ASNResolver *resolver = ASNResolver::instance;
    QVERIFY(resolver);
    HostNameRecord name;
    name.ip = ip;
    name.hostName = ip == "62.40.98.1" ? "geant-host" : "other-host";
    // The host name event is posted before the AS record, so a single sendPostedEvents delivers
    // both, in that order.
    QCoreApplication::postEvent(resolver, new HostNameAcquiredEvent(name));
    AsnRecord record;
    record.ip = ip;
    record.asn = asn;
    record.netName = netName;
    // The record carries the window's session id and lookup session, which tie the answer to this
    // window's rows.
    record.sessId = w.sessId;
    record.session = w.lookupSession;
    QCoreApplication::postEvent(resolver, new ResolvedEvent(record));
    QCoreApplication::sendPostedEvents(resolver);
    const auto cells = [](QTreeWidgetItem *row) {
      return row->text(2) + "|" + row->text(3) + "|" + row->text(4);
    };
    QTEST((QStringList{cells(hop1), cells(child), cells(hop2->child(0))}), "cells");
    // Hop 2's own row keeps an empty host cell; only its child with the matching address is
    // filled.
    QCOMPARE(hop2->text(2), QString());
    QTEST(frame->networkList, "networks");
    QCOMPARE(frame->networkCount, 1);
  }

  // A missing position is reported by the window whose pass asked for it.
  void geolocationUnavailable_data() {
    QTest::addColumn<bool>("quillnet");
    QTest::addColumn<int>("reportSessId");
    QTest::addColumn<QString>("message");  // empty: no box
    QTest::newRow("Quillnet, this pass")
        << true << 5
        << "Quillnet did not return geocoding data.\nPlease try again later or select "
           "an\nalternative geocoding data source.";
    QTest::newRow("CAIDA, this pass")
        << false << 5
        << "CAIDA did not return geocoding data.\nPlease try again later or select "
           "an\nalternative geocoding data source.";
    QTest::newRow("another pass") << true << 4 << "";
  }
  // The window is on pass 5. A report for pass 4 shows no box. A report for pass 5 shows the
  // message, and the flag picks which of the two sources it names.
  void geolocationUnavailable() {
    QFETCH(bool, quillnet);
    QFETCH(int, reportSessId);
    QFETCH(QString, message);
    MainForm w;
    w.sessId = 5;
    ModalWatcher watcher;
    emit ASNResolver::instance->geounavailable(quillnet, reportSessId);
    QStringList texts;
    for (const SeenDialog &d : watcher.seen) texts << d.text;
    QCOMPARE(texts, message.isEmpty() ? QStringList() : QStringList{message});
  }

  void lastHopUnanswered() {
    MainForm w;
    ReportTabsFrame *frame = w.form.ReportFrame;
    // An empty tree counts as an unanswered last hop. After that, only the last top-level row's
    // address column decides.
    QVERIFY(frame->LastHopUnanswered());
    QTreeWidget *tree = frame->form.TraceReportTree;
    auto *hop = new QTreeWidgetItem(tree);
    hop->setText(0, "1");
    hop->setText(1, "198.18.0.2");
    QVERIFY(!frame->LastHopUnanswered());
    auto *silent = new QTreeWidgetItem(tree);
    silent->setText(0, "2");
    QVERIFY(frame->LastHopUnanswered());
  }

  // Every pass of any window draws the next id; Stop collects the pass's summary. The passes
  // trace the loopback address.
  void sessionIdsAndSummary() {
    // Both windows draw from the same counter, so b gets the id after a's. Each engine thread's
    // model receives the id of its own window's pass.
    MainForm a, b;
    SelectProtocol(a, Icmp);
    SelectProtocol(b, Icmp);
    a.useUtcTimes = true;
    b.useUtcTimes = false;
    a.StartSession("127.0.0.1", 80);
    b.StartSession("127.0.0.1", 80);
    const int first = a.sessId;
    QVERIFY(first > 0);
    QCOMPARE(b.sessId, first + 1);
    QCOMPARE(a.engineThread->model.sessId, first);
    QCOMPARE(b.engineThread->model.sessId, first + 1);
    // Stopped after the pass has ended (a pass stopped before the engine resolved its target
    // has no addresses to collect).
    QVERIFY(a.engineThread->waitForTrace(20000));
    QVERIFY(b.engineThread->waitForTrace(20000));
    a.StopSession();
    b.StopSession();
    QVERIFY(!a.engineThread->session);
    for (MainForm *w : {&a, &b}) {
      // The summary protocol 2 for ICMP matches the session protocol code that
      // configureSession_data expects for ICMP.
      QCOMPARE(w->summary.protocol, 2);
      QCOMPARE(w->summary.target, QString("127.0.0.1"));
      QCOMPARE(w->summary.targetIp, QString("127.0.0.1"));
      QCOMPARE(w->summary.sourceIp, QString("127.0.0.1"));
      QCOMPARE(w->summary.targetPort, 80);
      QVERIFY(!w->summary.began.isEmpty());
      QVERIFY(!w->summary.ended.isEmpty());
    }
    // Only the window set to UTC marks its start time with " UTC".
    QVERIFY(a.summary.began.endsWith(" UTC"));
    QVERIFY(!b.summary.began.endsWith(" UTC"));
    // Stop again: nothing bound, the summary stays.
    a.StopSession();
    QCOMPARE(a.summary.targetIp, QString("127.0.0.1"));
    // The restart gets first + 2, because b took first + 1 from the shared counter.
    a.StartSession("127.0.0.1", 80);
    QCOMPARE(a.sessId, first + 2);
    a.StopSession();
  }
};

// The settings sandbox is declared before the QApplication, so it is created first and destroyed
// last. SetUpApplication runs once the application exists and before qExec runs any test slot.
int main(int argc, char *argv[]) {
  SettingsSandbox settings;
  QApplication app(argc, argv);
  SetUpApplication();
  TestTraceControl test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_trace_control.moc"
