/*
 * Lays out the lookup window in code (a text label, an indeterminate busy bar and a centred Cancel
 * button) and runs one DnsQuery per lookup() inside the dialog's own exec() loop. lookup()
 * replaces the previous query, connects its resultsReady to reportMx or reportA and blocks in
 * exec(); the report slot stores the list and accepts, while Cancel rejects. Both slots pass
 * through AnswerWanted, so only the current query's answer, in a window still open, ends the wait.
 */
#include "services/dns_acquisition_dialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "services/dns_query.h"

namespace {

// The dialog's object name serves as the translation context for every string of the form.
QString Tr(const char *text) {
  return QCoreApplication::translate("QDnsAcquisitionDialogClass", text);
}

}  // namespace

QDnsAcquisitionDialog::QDnsAcquisitionDialog(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("QDnsAcquisitionDialogClass"));
  resize(254, 110);
  setWindowTitle(Tr("DNS query"));

  vboxLayout = new QVBoxLayout(this);
  vboxLayout->setObjectName(QStringLiteral("vboxLayout"));
  vboxLayout->setSpacing(6);
  vboxLayout->setContentsMargins(9, 9, 9, 9);

  label = new QLabel(Tr("Performing DNS MX records lookup..."), this);
  label->setObjectName(QStringLiteral("label"));
  vboxLayout->addWidget(label);
  spacerItem = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
  vboxLayout->addItem(spacerItem);

  progressBar = new QProgressBar(this);
  progressBar->setObjectName(QStringLiteral("progressBar"));
  progressBar->setRange(0, 0);  // a moving busy bar
  progressBar->setMaximumHeight(16);
  vboxLayout->addWidget(progressBar);
  spacerItem1 = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
  vboxLayout->addItem(spacerItem1);

  hboxLayout = new QHBoxLayout();
  hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
  hboxLayout->setSpacing(6);
  hboxLayout->setContentsMargins(0, 0, 0, 0);
  spacerItem2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
  hboxLayout->addItem(spacerItem2);
  pushButton = new QPushButton(Tr("Cancel"), this);
  pushButton->setObjectName(QStringLiteral("pushButton"));
  hboxLayout->addWidget(pushButton);
  spacerItem3 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
  hboxLayout->addItem(spacerItem3);
  vboxLayout->addLayout(hboxLayout);

  // Cancel ends exec() in lookup() with QDialog::Rejected; connectSlotsByName matches slots by the
  // object names set above.
  connect(pushButton, &QPushButton::clicked, this, &QDialog::reject);
  QMetaObject::connectSlotsByName(this);
}

QDnsAcquisitionDialog::~QDnsAcquisitionDialog() {
  delete query;
}

int QDnsAcquisitionDialog::lookup(const QString &domain, bool mx) {
  label->setText(mx ? Tr("Performing DNS MX records lookup...")
                    : Tr("Performing DNS A records lookup..."));
  // The query before, answered or abandoned, goes now: its late answer cannot reach this one.
  delete query;
  // DnsQuery asks in its constructor, but its answer only arrives as a posted event, so it is
  // handled once exec() below runs its loop.
  query = new DnsQuery(domain, mx ? DnsQuery::RecordType::Mx : DnsQuery::RecordType::A);
  connect(query, &DnsQuery::resultsReady, this,
          mx ? &QDnsAcquisitionDialog::reportMx : &QDnsAcquisitionDialog::reportA);
  return exec();
}

// After Cancel the window is hidden, so a late resultsReady finds isVisible false and leaves the
// lists and the dialog's result as they were.
bool QDnsAcquisitionDialog::AnswerWanted() const {
  return query && !query->isWorking() && isVisible();
}

void QDnsAcquisitionDialog::reportMx() {
  if (!AnswerWanted()) return;
  // The list is copied before accept() so that it is in place when exec() returns Accepted to the
  // caller.
  mailServers = query->mailServers();
  accept();
}

void QDnsAcquisitionDialog::reportA() {
  if (!AnswerWanted()) return;
  addresses = query->addresses();
  accept();
}
