// One DNS question, the MX or the A records of a name, asked of the system resolver on a thread
// of its own, so that the GUI thread never waits for a name server. The records come back in
// the order of the answer message (dns_answer.h): among mail exchangers of equal preference the
// resolver's order decides which one is traced.
//
// The object reports once, with resultsReady() on its own thread. Deleting it abandons the
// question: the thread finishes whenever the resolver gives up, touching only what it owns, and
// its answer goes nowhere; nothing ever waits for it.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

#include "services/synopsis_types.h"

// The records of one answer, in the answer's order.
struct DnsRecordLists {
  QList<MailServer> mailServers;
  QList<QHostAddress> addresses;
};

class DnsQuery final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(DnsQuery)

 public:
  enum class RecordType { A, Mx };

  // Asks at once.
  DnsQuery(const QString &name, RecordType type, QObject *parent = nullptr);
  ~DnsQuery() override;

  QString name() const { return m_name; }
  RecordType type() const { return m_type; }
  // True until the answer (or the resolver's failure) has been taken in.
  bool isWorking() const { return m_working; }
  // The answer: empty when the name has no such record, does not exist, or the resolver failed.
  const QList<MailServer> &mailServers() const { return m_mailServers; }
  const QList<QHostAddress> &addresses() const { return m_addresses; }

  bool event(QEvent *e) override;

 signals:
  void resultsReady();

 private:
  struct Channel;
  void finish(const DnsRecordLists &records);

  QString m_name;
  RecordType m_type;
  bool m_working = true;
  QList<MailServer> m_mailServers;
  QList<QHostAddress> m_addresses;
  std::shared_ptr<Channel> m_channel;
};

// The blocking part, on the calling thread: the name as the resolver is asked for it (ASCII
// compatible, international names in their "xn--" form), then res_nquery and the decoding of
// its answer. Empty lists when the resolver has no answer or the answer cannot be read.
DnsRecordLists QueryDnsRecords(const QString &name, DnsQuery::RecordType type);
