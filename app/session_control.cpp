// A main window's trace passes: the options become an engine session, the engine thread runs
// it, and the thread's events fill the logs and the report after each pass; a continuous or
// timed trace starts its next pass from here.
#include <arpa/inet.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>

#include "app/bounded_reverse_lookup.h"
#include "app/main_form.h"
#include "app/new_version_event.h"
#include "common/inspector_panel.h"
#include "common/log_writer.h"
#include "engine/session.h"
#include "engine/setters.h"
#include "report/control/report_tabs_frame.h"
#include "report/tree/report_tree_rows.h"
#include "services/engine_events.h"
#include "services/vkt_thread.h"

namespace {

// Shared by all windows, so passes of different windows never share an id.
int sessionIdCounter = 0;

// How long the session summary waits for the local host's name: a pass's end and a stop must
// not hold the window for longer than a moment, whatever the name server does.
constexpr int kLocalNameLimitMs = 150;

const QString kSeparator = QStringLiteral("----------------------------------------------------\n");

QString Dotted(uint32_t address) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = address;
  inet_ntop(AF_INET, &a, text, sizeof text);
  return QString::fromLatin1(text);
}

// Engine text is plain text: markup in a host or whois answer must stay text. A view that
// showed its last line keeps following the new ones.
void AppendParagraph(QTextEdit *view, const QString &text) {
  QScrollBar *bar = view->verticalScrollBar();
  const bool atEnd = bar->value() >= bar->maximum();
  QTextCursor cursor(view->document());
  cursor.movePosition(QTextCursor::End);
  if (!view->document()->isEmpty()) cursor.insertBlock();
  cursor.insertText(text);
  if (atEnd) bar->setValue(bar->maximum());
}

int EndPosition(const QTextEdit *view) {
  return view->document()->characterCount() - 1;
}

QPixmap Led(bool green) {
  return QPixmap(green ? QStringLiteral(":/new/leds/Resources/greenled.png")
                       : QStringLiteral(":/new/leds/Resources/redled.png"));
}

}  // namespace

int MainForm::LastSessionId() {
  return sessionIdCounter;
}

void MainForm::StartSession(const QString &target, int port) {
  WriteLog(2, QStringLiteral("Starting VKT"));
  if (engineThread->isTracing() || stopPending) return;
  ReportTabsFrame *frame = form.ReportFrame;
  frame->form.LogTextBrowser->clear();
  // A partial line of an earlier pass never leaks into this one.
  logLineBuffer.clear();
  WriteLog(5, QStringLiteral("Open VKT session"));
  VKTSession *s = vkt_session_new();
  if (!s) return;

  sessId = ++sessionIdCounter;
  engineThread->model.sessId = sessId;
  form.ReportFrame->form.MapFrame->sessId = sessId;

  ConfigureSession(s, target, port);

  WriteLog(5, QStringLiteral("Create VKT thread"));
  engineThread->setSession(this, s, lookupSession);
  s->verbosity = 3;
  statusLed->setPixmap(Led(false));
  statusText->setText(QCoreApplication::translate("MainFormClass", "No data"));
  WriteLog(5, QStringLiteral("Start VKT thread"));
  engineThread->startTrace();
}

void MainForm::ConfigureSession(VKTSession *s, const QString &target, int port) {
  ReportTabsFrame *frame = form.ReportFrame;
  if (useUtcTimes) vkt_use_utc_timestamps(s);
  s->timestamps = 1;

  if (form.UDPRadioButton->isChecked())
    vkt_set_udp(s);
  else if (form.ICMPRadioButton->isChecked())
    s->protocol = VKT_PROTO_ICMP;
  else if (form.BasicTCPCheckBox->isChecked())
    s->protocol = VKT_PROTO_TCP_PORTS;

  if (form.RandomSPortCheckBox->isChecked()) {
    s->random_sport = 1;
    s->sport = int32_t(QRandomGenerator::global()->bounded(32525u)) + 32525;
  } else {
    vkt_set_sport(s, form.SPortSpinBox->value());
  }

  if (form.TCPRadioButton->isChecked()) {
    if (form.TModeAdaptRadioButton->isChecked())
      vkt_set_adaptive(s);
    else if (form.TModeFINRadioButton->isChecked())
      vkt_set_fin_only(s);
  }

  if (form.AdvPDetailsFrame->isEnabled()) {
    if (!form.SmartLengthCheckBox->isChecked())
      vkt_set_packet_length(s, form.PLengthSpinBox->value());
    s->timeout_ms = form.LifetimeSpinBox->value();
    s->low_delay = form.MinDelayRadioButton->isChecked() ? 1 : 0;
    s->max_ttl = form.MaxTTLSpinBox->value();
    if (!form.RandomISeqNumCheckBox->isChecked()) s->isn = form.InitSeqNumSpinBox->value();
  }
  if (form.AdvTDetailsFrame->isEnabled()) {
    s->ahead_limit = form.WAheadLimitSpinBox->value();
    s->send_interval_ms = double(form.MinScatterSpinBox->value());
    s->stop_on_any_reply = form.StopICMPCheckBox->isChecked() ? 1 : 0;
    s->min_probes = form.MinPpTTLSpinBox->value();
    s->max_probes = form.MaxPpTTLSpinBox->value();
  }

  targetText = target.toLocal8Bit().left(255);
  s->target_name = targetText.toStdString();

  // The Smart choice of the trace, not the box, which shows Smart again right after the start.
  const bool smartPorts =
      frame->traceSmartPorts.value_or(frame->form.SmartTargetCheckBox->isChecked());
  if (!smartPorts) vkt_set_dport(s, std::to_string(port));
  if (s->dport != port) {
    const bool shifted = s->protocol == VKT_PROTO_UDP || s->protocol == VKT_PROTO_TCP_PORTS;
    frame->form.TargetPortSpinBox->setValue(s->dport + (shifted ? 1 : 0));
  }

  // Hop names come from the lookup object, not from the engine.
  vkt_disable_name_resolution(s);
}

void MainForm::StopSession() {
  WriteLog(2, QStringLiteral("Stoping VKT"));
  if (engineThread->isTracing()) {
    // Waiting here would freeze the window for up to a probe lifetime, and the clicks made
    // meanwhile would be replayed afterwards. The stop ends when the run has returned.
    engineThread->requestStop();
    if (!stopPending) WriteLog(5, QStringLiteral("Wait termination of VKT body"));
    stopPending = true;
    form.ReportFrame->form.RunStopButton->setEnabled(false);
    return;
  }
  if (stopPending) {
    WriteLog(5, QStringLiteral("VKT thread is suspended"));
    stopPending = false;
    form.ReportFrame->form.RunStopButton->setEnabled(true);
  }
  CollectSummary();
}

void MainForm::CollectSummary() {
  const VKTSession *s = engineThread->session;
  if (!s) return;
  const QString utc = s->local_time == 0 ? QStringLiteral(" UTC") : QString();
  summary.sourceIp = Dotted(s->source_address);
  summary.sourcePort = s->sport;
  summary.target = QString::fromStdString(s->target_name);
  summary.targetIp = Dotted(s->target_address);
  summary.targetPort = s->dport;
  summary.protocol = s->protocol;
  summary.localHostName = ReverseLookupWithin(s->source_address, kLocalNameLimitMs);
  summary.deviceName = QString::fromStdString(s->device_name);
  // An empty time stays empty, so that the statistics show the start time in its place.
  const auto zoned = [&utc](const QString &time) { return time.isEmpty() ? time : time + utc; };
  summary.began = zoned(engineThread->startTimeText);
  summary.ended = zoned(engineThread->finishTimeText);
  WriteLog(5, QStringLiteral("Close VKT session"));
  engineThread->releaseSession();
}

void MainForm::EngineRunEnded() {
  // The signal of an earlier run: the current one is still going and will send its own.
  if (engineThread->isTracing()) return;
  if (stopPending) StopSession();
  if (pendingExit) {
    const std::unique_ptr<VKTExitEvent> exit = std::move(pendingExit);
    EndOfPass(*exit);
  }
}

void MainForm::customEvent(QEvent *e) {
  switch (int(e->type())) {
    case SimpleLogEventType: {
      const auto *log = static_cast<SimpleLogEvent *>(e);
      if (log->background)
        AppendBackgroundText(log->text);
      else
        AppendEngineText(log->text);
      break;
    }
    case VKTExitEventType: {
      const auto *exit = static_cast<VKTExitEvent *>(e);
      // Posted from inside the engine's last callback: until the run has returned, the session
      // is the engine thread's, so the pass ends when runEnded comes (right after this event).
      if (engineThread->isTracing())
        pendingExit = std::make_unique<VKTExitEvent>(*exit);
      else
        EndOfPass(*exit);
      break;
    }
    case BeginReportEventType:
      // The report of a pass older than the current one: a stopped pass's late event.
      if (const int pass = static_cast<BeginReportEvent *>(e)->sessId; pass >= 0 && pass != sessId)
        break;
      form.ReportFrame->StartNextPass();
      if (repeatTrace) firstPass = false;
      setCursor(Qt::WaitCursor);
      break;
    case NewVersionEvent::kType: ShowNewVersion(static_cast<NewVersionEvent *>(e)->version); break;
    default: QMainWindow::customEvent(e); break;
  }
}

void MainForm::AppendEngineText(const QString &text) {
  logLineBuffer += text;
  if (!logLineBuffer.endsWith(QLatin1Char('\n'))) return;
  logLineBuffer.chop(1);
  AppendParagraph(form.ReportFrame->form.LogTextBrowser, logLineBuffer);
  AppendParagraph(form.ReportFrame->form.SessionLogTextBrowser, logLineBuffer);
  logLineBuffer.clear();
}

void MainForm::AppendBackgroundText(const QString &text) {
  // Its own lines, whatever part of an engine line is waiting in logLineBuffer.
  QString lines = text;
  if (lines.endsWith(QLatin1Char('\n'))) lines.chop(1);
  if (lines.isEmpty()) return;
  AppendParagraph(form.ReportFrame->form.LogTextBrowser, lines);
  AppendParagraph(form.ReportFrame->form.SessionLogTextBrowser, lines);
}

void MainForm::TrimSessionLog() {
  QTextEdit *log = form.ReportFrame->form.SessionLogTextBrowser;
  if (sessionLogPassCount == int(sessionLogPassEnds.size())) {
    // The oldest pass goes, with the paragraph break that follows it.
    const int cut = std::min(sessionLogPassEnds[0] + 1, EndPosition(log));
    QTextCursor cursor(log->document());
    cursor.setPosition(0);
    cursor.setPosition(cut, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    for (int i = 1; i < sessionLogPassCount; ++i)
      sessionLogPassEnds[i - 1] = sessionLogPassEnds[i] - cut;
    sessionLogPassCount = int(sessionLogPassEnds.size()) - 1;
  }
  sessionLogPassEnds[sessionLogPassCount++] = EndPosition(log);
}

void MainForm::EndOfPass(const VKTExitEvent &exit) {
  // The exit of a pass older than the current one (stopped, then a new trace started before
  // its event came in) says nothing about the pass now running.
  if (exit.sessId >= 0 && exit.sessId != sessId) {
    WriteLog(5, QStringLiteral("Exit event of an earlier pass ignored"));
    return;
  }
  StopSession();
  ReportTabsFrame *frame = form.ReportFrame;
  AppendParagraph(frame->form.SessionLogTextBrowser, kSeparator);
  TrimSessionLog();
  unsetCursor();

  QTreeWidget *tree = frame->form.TraceReportTree;
  engineThread->model.FillReportTree(tree, frame->delegate, true);
  for (int row = 0; row < tree->topLevelItemCount(); ++row) {
    const QTreeWidgetItem *item = tree->topLevelItem(row);
    frame->CountRespondingHop(item->text(1));
    QString network;
    if (item->data(4, ReservedAddressRole).toBool())
      network = QStringLiteral("N/A");
    else if (!item->text(4).isEmpty())
      network = item->text(4);
    else if (const quint32 asn = item->text(3).toUInt(); asn != 0)
      network = QStringLiteral("AS%1").arg(asn);
    frame->AddNetworkName(network);
  }
  WriteLog(5, QStringLiteral("Update statistics"));
  frame->UpdateStatistics(summary);

  // Stop wins: once the user stopped the trace (the frame is idle), a late exit event never
  // starts another pass.
  if (exit.errorCode == 0 && frame->IsRunning() && frame->ContinueTracing())
    StartSession(frame->targetIp, frame->form.TargetPortSpinBox->value());
  else
    frame->SetIdleState();

  statusLed->setPixmap(Led(!frame->LastHopUnanswered() && exit.targetOpen));
  statusText->setText(exit.statusText);
  frame->ShowSynopsis(-1);

  if (exit.errorCode != 0) {
    QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("MainFormClass", "Corvane"),
                    exit.errorMessage, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);  // the engine's text, never markup
    box.exec();
  } else {
    frame->PlotRouteOnMap();
  }
}
