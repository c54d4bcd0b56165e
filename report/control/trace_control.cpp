// The Trace/Stop button of the report tabs frame, the frame's running and idle states and the
// trace styles: one-time, timed (passes until a set end) and continuous (passes until Stop).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextBrowser>
#include <QTreeWidget>

#include "report/control/mail_target.h"
#include "report/control/report_tabs_frame.h"
#include "report/control/target_resolver.h"
#include "report/control/target_text.h"
#include "report/control/time_type_dialog.h"
#include "report/graph/latency_graph_view.h"
#include "services/asn_resolver.h"
#include "services/synopsis_generator.h"
#include "services/vkt_thread.h"

namespace {

QString Tr(const char *text) {
  return QCoreApplication::translate("ReportTabsFrame", text);
}

// The texts may carry what the user typed: shown as plain text, never as markup.
void Inform(const QString &text) {
  QMessageBox box(QMessageBox::Information, Tr("Corvane"), text, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

bool ReportTabsFrame::IsRunning() const {
  return !form.TraceStyleComboBox->isEnabled();
}

bool ReportTabsFrame::IsResolving() const {
  return targetResolver->busy();
}

void ReportTabsFrame::CancelTargetResolution() {
  if (!IsResolving()) return;
  targetResolver->cancel();
  SetTargetEntryEnabled(true);
  form.RunStopButton->setText(Tr("Trace"));
  if (mainForm) mainForm->Widget()->unsetCursor();
}

// While the target's name is looked up, the target, port and Smart choices that the trace will
// take stay as they were when Trace was pressed.
void ReportTabsFrame::SetTargetEntryEnabled(bool enabled) {
  for (QWidget *w : std::initializer_list<QWidget *>{
           form.TargetAddrComboBox, form.TargetPortSpinBox, form.SmartTargetCheckBox})
    w->setEnabled(enabled);
}

void ReportTabsFrame::RunStopClick() {
  // Stop while the target's name is looked up: no trace starts.
  if (IsResolving()) {
    CancelTargetResolution();
    return;
  }
  if (IsRunning()) {
    if (mainForm) mainForm->StopSession();
    SetIdleState();
    return;
  }
  // The last trace is still stopping: a click made meanwhile starts nothing.
  if (mainForm && mainForm->StopPending()) return;
  const bool smartBefore = form.SmartTargetCheckBox->isChecked();
  if (form.TargetAddrComboBox->currentText().isEmpty()) {
    Inform(Tr("You must enter a target\nfor the trace."));
    return;
  }
  if (form.TraceStyleComboBox->currentIndex() == 1 && !AskTimedTraceEnd(timedTraceEnd)) return;

  QString target = ParseTargetText();
  if (target.contains(QLatin1Char('@'))) {
    // An e-mail address is traced at its domain's best mail exchanger. The DNS dialog's wait
    // runs the event loop, so the frame may be gone when it returns.
    const QPointer<ReportTabsFrame> self(this);
    const std::optional<QString> host = AcquireMailTarget(
        target, mainForm ? mainForm->Widget() : this, form.TargetAddrComboBox, synopsisGenerator);
    if (!self || !host) return;
    target = *host;
  } else if (synopsisGenerator) {
    synopsisGenerator->emailMode = false;
  }
  // A dead name server holds the resolver for seconds: the window stays responsive meanwhile,
  // with the busy cursor, and the button stops the wait.
  smartBeforeStart = smartBefore;
  SetTargetEntryEnabled(false);
  form.RunStopButton->setText(Tr("Stop"));
  if (mainForm) mainForm->Widget()->setCursor(Qt::WaitCursor);
  targetResolver->start(target);
}

void ReportTabsFrame::TargetResolved(const QString &target, const QString &address) {
  SetTargetEntryEnabled(true);
  form.RunStopButton->setText(Tr("Trace"));
  if (mainForm) mainForm->Widget()->unsetCursor();
  if (address.isEmpty()) {
    Inform(Tr("Unknown host ") + target);
    return;
  }
  targetIp = address;
  currentSynopsis = -1;
  if (SynopsisGenerator *synopsis = synopsisGenerator) {
    synopsis->analysedHost = target;
    synopsis->asnSourceIsQuillnet =
        ASNResolver::instance && ASNResolver::instance->asnSource == AsnSourceQuillnet;
    synopsis->generate();
  }
  SetTracingState();
  // An explicit port in the target text unchecked Smart: it holds for every pass.
  traceSmartPorts = form.SmartTargetCheckBox->isChecked();
  if (mainForm) {
    mainForm->MarkFirstPass();
    mainForm->ReportModel().Clear();
    mainForm->StartSession(targetIp, form.TargetPortSpinBox->value());
  }
  form.SmartTargetCheckBox->setChecked(smartBeforeStart);
}

QString ReportTabsFrame::ParseTargetText() {
  const TargetText parsed = SplitTargetText(form.TargetAddrComboBox->currentText());
  const char *protocol = mainForm ? mainForm->ProbeProtocol() : "icmp";
  if (parsed.port > 0) {
    SetExplicitPort(parsed.port);
  } else if (!parsed.scheme.isEmpty()) {
    if (const std::optional<int> port = ServicePort(parsed.scheme, protocol))
      SetExplicitPort(*port);
  }
  SelectTarget(parsed.host);
  return parsed.host;
}

void ReportTabsFrame::SetExplicitPort(int port) {
  if (form.SmartTargetCheckBox->isChecked()) form.SmartTargetCheckBox->setChecked(false);
  form.TargetPortSpinBox->setValue(port);  // the box keeps 0 to 65535
}

void ReportTabsFrame::SelectTarget(const QString &text) {
  const int index =
      form.TargetAddrComboBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index >= 0)
    form.TargetAddrComboBox->setCurrentIndex(index);
  else
    form.TargetAddrComboBox->setEditText(text);
}

void ReportTabsFrame::SetTracingState() {
  for (QWidget *w :
       std::initializer_list<QWidget *>{form.TraceStyleComboBox, form.TargetAddrComboBox,
                                        form.TargetPortSpinBox, form.SmartTargetCheckBox})
    w->setEnabled(false);
  if (mainForm) {
    const std::array<QWidget *, 3> panels = mainForm->OptionPanels();
    for (std::size_t i = 0; i < panels.size(); ++i) panelWasDisabled[i] = !panels[i]->isEnabled();
  }
  form.RunStopButton->setText(Tr("Stop"));
  form.TraceReportTree->clear();
  form.LatGraphView->rowsRemoved();
  form.SmallLatencyGraphView->rowsRemoved();
  form.SessionStatTreeWidget->clear();
  form.MapFrame->ClearRouteAndRedraw();
  geoCreditLabel->setText(QString());
  sessionRow = nullptr;  // the trace's first pass adds its "Session Statistics" row
  if (mainForm) mainForm->ShowBusy(true);
  // The next missing geolocation of this trace is reported again.
  if (ASNResolver::instance) ASNResolver::instance->reportGeoUnavailable = true;
  respondingHops = 0;
  networkCount = 0;
  networkList.clear();
  ShowSynopsis(-1);
}

void ReportTabsFrame::SetIdleState() {
  form.TraceStyleComboBox->setEnabled(true);
  form.TargetAddrComboBox->setEnabled(true);
  form.SmartTargetCheckBox->setEnabled(true);
  form.TargetPortSpinBox->setEnabled(!form.SmartTargetCheckBox->isChecked());
  if (mainForm) {
    // A panel switched on or off while the trace ran goes back to its state at the start.
    const std::array<QWidget *, 3> panels = mainForm->OptionPanels();
    for (std::size_t i = 0; i < panels.size(); ++i) panels[i]->setEnabled(!panelWasDisabled[i]);
  }
  form.RunStopButton->setText(Tr("Trace"));
  traceSmartPorts.reset();
  if (mainForm) mainForm->ShowBusy(false);
}

bool ReportTabsFrame::ContinueTracing() {
  switch (form.TraceStyleComboBox->currentIndex()) {
    case 2: return true;
    case 1:
      if (QDateTime::currentDateTime() < timedTraceEnd) return true;
      // The task bar entry flashes until the window is activated.
      if (mainForm) QApplication::alert(mainForm->Widget(), 0);
      return false;
    default: return false;
  }
}

bool ReportTabsFrame::AskTimedTraceEnd(QDateTime &end) {
  TimeTypeDialog dialog(this, Qt::Sheet);
  if (dialog.exec() != QDialog::Accepted) return false;
  const int h = dialog.HourSpinBox->value();
  const int m = dialog.MinSpinBox->value();
  const int s = dialog.SecSpinBox->value();
  end = QDateTime::currentDateTime().addDays(h / 24).addSecs(qint64(h % 24) * 3600 + m * 60 + s);
  return true;
}

bool ReportTabsFrame::LastHopUnanswered() const {
  const QTreeWidget *tree = form.TraceReportTree;
  const int rows = tree->topLevelItemCount();
  if (rows == 0) return true;
  return tree->topLevelItem(rows - 1)->text(1).isEmpty();
}

void ReportTabsFrame::TraceStyleChange(int st) {
  if (mainForm) mainForm->SetRepeatTrace(st > 0);
}

void ReportTabsFrame::StartNextPass() {
  respondingHops = 0;
  networkCount = 0;
  networkList.clear();
}

void ReportTabsFrame::CountRespondingHop(const QString &ip) {
  if (!ip.isEmpty()) ++respondingHops;
}

void ReportTabsFrame::AddNetworkName(const QString &name) {
  if (name.isEmpty()) return;
  ++networkCount;
  if (!networkList.contains(name, Qt::CaseSensitive)) networkList.append(name);
}
