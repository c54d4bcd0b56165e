// The small modal window shown while the mail exchangers (MX records) or the addresses (A
// records) of an e-mail address's domain are looked up: a busy bar and Cancel. One query runs at
// a time; the answer is kept in the dialog for its caller.
//
// The window never freezes: the query runs on a thread of its own (dns_query.h) and its answer
// arrives in the dialog's modal event loop. Cancel ends the wait at once and leaves the query
// behind; an answer that comes after Cancel finds the window hidden and changes nothing, and the
// next lookup() drops the query before it, so a late answer never closes a later query's window.
#pragma once

#include <QDialog>
#include <QHostAddress>
#include <QList>

#include "services/synopsis_types.h"

class DnsQuery;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;

class QDnsAcquisitionDialog : public QDialog {
  Q_OBJECT

 public:
  explicit QDnsAcquisitionDialog(QWidget *parent = nullptr);
  // Drops the query, if one is under way: its thread is left to finish alone.
  ~QDnsAcquisitionDialog() override;

  // Looks up the MX (mx) or A records of domain and waits in the window for the answer.
  // QDialog::Accepted when the answer came (the list may be empty), QDialog::Rejected after
  // Cancel or when the window was closed.
  int lookup(const QString &domain, bool mx);

  // The answer of the last MX query, in the resolver's order.
  QList<MailServer> mailServers;
  // The answer of the last A query, in the resolver's order.
  QList<QHostAddress> addresses;

  // The running or last query, owned by the dialog; null before the first lookup.
  DnsQuery *query = nullptr;

  // The form.
  QVBoxLayout *vboxLayout = nullptr;
  QLabel *label = nullptr;
  QSpacerItem *spacerItem = nullptr;
  QProgressBar *progressBar = nullptr;
  QSpacerItem *spacerItem1 = nullptr;
  QHBoxLayout *hboxLayout = nullptr;
  QSpacerItem *spacerItem2 = nullptr;
  QPushButton *pushButton = nullptr;
  QSpacerItem *spacerItem3 = nullptr;

 public slots:
  void reportMx();
  void reportA();

 private:
  // The answer belongs to the query in hand and the window still waits for it.
  bool AnswerWanted() const;
};
