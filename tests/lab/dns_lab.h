// A name server of the lab that answers late or never: lab_dns on the address that a
// WhoisServices client's resolv.conf names, for tests of what the program does while its
// name server is slow or dead. It counts the questions it receives.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include "whois_lab.h"

class FakeDns {
 public:
  // `whois` must be made for the same Lab and client; it keeps the /etc/netns folder.
  FakeDns(Lab &lab, WhoisServices &whois, const QString &client);
  FakeDns(const FakeDns &) = delete;
  FakeDns &operator=(const FakeDns &) = delete;

  bool ok() const { return m_ok; }

  // Starts lab_dns (stopping the one before): it answers after delayMs, or never when
  // delayMs < 0, from "NAME,ADDRESS" records (A and PTR) and "DOMAIN,EXCHANGER,PREFERENCE"
  // MX records (answered in this order). `resolverOptions` is the options line of the
  // client's resolv.conf (the system's defaults unless given).
  bool start(int delayMs, const QStringList &hostRecords = {},
             const QString &resolverOptions = QStringLiteral("timeout:5 attempts:2"),
             const QStringList &mxRecords = {});
  // The questions received so far, counted by name.
  QMap<QString, int> queries();
  // The reverse-name questions for a dotted address.
  int ptrQueries(const QString &address);

  static QString address() { return WhoisServices::resolverAddress(); }

 private:
  Lab &m_lab;
  QString m_services, m_client;
  int m_process = -1;
  bool m_ok = false;
};

QString labDnsProgram();
// "1.2.3.4" -> "4.3.2.1.in-addr.arpa".
QString reverseName(const QString &address);
