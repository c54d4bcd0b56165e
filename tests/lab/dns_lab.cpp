/*
 * Runs lab_dns as the fake name server of a WhoisServices namespace. The constructor puts the
 * resolver address on that namespace's whois0 device. start() then points the client's resolv.conf
 * at it and spawns lab_dns with the records, and queries() counts the "query NAME" lines in that
 * process's output. start() does nothing unless the constructor succeeded.
 */
#include "dns_lab.h"

#include <QFile>

QString labDnsProgram() {
  return CORVANE_LAB_DNS;
}

QString reverseName(const QString &address) {
  QStringList parts = address.split('.');
  std::reverse(parts.begin(), parts.end());
  return parts.join('.') + ".in-addr.arpa";
}

FakeDns::FakeDns(Lab &lab, WhoisServices &whois, const QString &client)
    : m_lab(lab), m_services(whois.namespaceName()), m_client(client) {
  if (!whois.ok()) {
    m_lab.setLastError("the whois services are missing");
    return;
  }
  m_ok = m_lab.addAddress(m_services, "whois0", address() + "/32");
}

bool FakeDns::start(int delayMs, const QStringList &hostRecords, const QString &resolverOptions,
                    const QStringList &mxRecords) {
  if (!m_ok) return false;
  QFile resolv("/etc/netns/" + m_client + "/resolv.conf");
  if (!resolv.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      resolv.write(("nameserver " + address() + "\noptions " + resolverOptions + "\n").toUtf8()) <
          0) {
    m_lab.setLastError("cannot write " + resolv.fileName());
    return false;
  }
  resolv.close();
  // Only one lab_dns may listen on the address, so a restart stops the previous one first.
  if (m_process >= 0) m_lab.stop(m_process);
  QStringList command{labDnsProgram(), "--listen", address()};
  if (delayMs >= 0) command << "--delay-ms" << QString::number(delayMs);
  for (const QString &record : hostRecords) {
    // section(',', 1) keeps everything after the first comma as the address.
    const QString name = record.section(',', 0, 0), ip = record.section(',', 1);
    command << "--ptr" << ip + "=" + name << "--a" << name + "=" + ip;
  }
  for (const QString &record : mxRecords) {
    const QStringList f = record.split(',');
    // "example.org,mx.example.org,10" becomes "example.org=10:mx.example.org"; a missing field
    // becomes empty.
    command << "--mx" << f.value(0) + "=" + f.value(2) + ":" + f.value(1);
  }
  m_process = m_lab.spawn(m_services, command, "listening");
  return m_process >= 0;
}

QMap<QString, int> FakeDns::queries() {
  QMap<QString, int> counts;
  for (const QString &line : m_lab.output(m_process).split('\n')) {
    // The second space-separated word is the asked name.
    if (line.startsWith("query ")) counts[line.section(' ', 1, 1)] += 1;
  }
  return counts;
}

int FakeDns::ptrQueries(const QString &address) {
  return queries().value(reverseName(address));
}
