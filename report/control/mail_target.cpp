/*
 * Turns an e-mail address into a host to trace. It first fills the synopsis generator's e-mail
 * fields. It then runs the DNS acquisition dialog on the part after '@', asking for mail servers
 * first and for plain addresses only when no mail server comes back. MailTraceHost picks the host,
 * which becomes the current entry of the target combo box. QPointer guards the combo box, the
 * generator and the dialog because each lookup spins the event loop.
 */
#include "report/control/mail_target.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>

#include "services/dns_acquisition_dialog.h"
#include "services/mail_exchanger.h"
#include "services/synopsis_generator.h"

namespace {

QString Tr(const char *text) {
  return QCoreApplication::translate("ReportTabsFrame", text);
}

}  // namespace

std::optional<QString> AcquireMailTarget(const QString &address, QWidget *dialogParent,
                                         QComboBox *targets, SynopsisGenerator *synopsis) {
  // The dialog's wait runs the event loop: whatever it was given may go meanwhile.
  const QPointer<QComboBox> targetBox(targets);
  const QPointer<SynopsisGenerator> generator(synopsis);
  if (generator) {
    generator->emailAddress = address;
    generator->emailMode = true;
  }
  const QString domain = address.mid(address.indexOf(QLatin1Char('@')) + 1);
  const QPointer<QDnsAcquisitionDialog> dialog = new QDnsAcquisitionDialog(dialogParent);
  // Any result other than Accepted, or a dialog destroyed during the wait, counts as a cancel;
  // deleting through a null QPointer does nothing.
  const auto cancelled = [&](int result) {
    if (result == QDialog::Accepted && dialog) return false;
    delete dialog;
    return true;
  };
  // true asks for mail servers; the later false call asks for addresses.
  if (cancelled(dialog->lookup(domain, true))) return std::nullopt;
  QStringList addresses;
  if (generator) {
    generator->domain = domain;
    generator->mxList = dialog->mailServers;
  }
  // addresses stays empty whenever mail servers were found, so MailTraceHost sees only one of the
  // two lists filled.
  if (dialog->mailServers.isEmpty()) {
    if (cancelled(dialog->lookup(domain, false))) return std::nullopt;
    for (const QHostAddress &a : dialog->addresses) addresses << a.toString();
    if (generator) generator->aList = addresses;
  }
  const std::optional<QString> host = MailTraceHost(dialog->mailServers, addresses);
  // The dialog is deleted before the message box opens another modal loop.
  delete dialog;
  if (!host) {
    // The text names the address as typed: plain text, never markup.
    QMessageBox box(QMessageBox::Information, Tr("Corvane"),
                    Tr("There is currently no mail server associated\nwith ") +
                        (targetBox ? targetBox->currentText() : address),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return std::nullopt;
  }
  if (targetBox) {
    // An exact, case-sensitive match is reused; only a new host is inserted at the top.
    int index = targetBox->findText(*host, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
      targetBox->insertItem(0, *host);
      index = 0;
    }
    targetBox->setCurrentIndex(index);
  }
  return host;
}
