// Fake whois services in the lab. A "whois" namespace holds one fake_whois
// server per service, each on its own address of 198.19.43.0/24, joined by a
// veth link to a client namespace. The client's /etc/netns/NAME/hosts maps
// the services' real host names to those addresses, and its resolv.conf
// names a lab address that never answers, so programs run unchanged under
// `ip netns exec CLIENT ...` and nothing reaches a real server.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>

#include "lab.h"

class QTemporaryDir;

class WhoisServices {
 public:
  enum Service { Quillnet, Ris, Radb, Cymru, Arin, Ripe, Apnic };
  static constexpr int COUNT = 7;

  // Adds the services' namespace to `lab` and links it to `client`
  // (198.19.43.1 on the client's "whois0").
  WhoisServices(Lab &lab, const QString &client);
  // Removes the client's /etc/netns folder; the namespaces go with the Lab.
  ~WhoisServices();
  WhoisServices(const WhoisServices &) = delete;
  WhoisServices &operator=(const WhoisServices &) = delete;

  bool ok() const { return m_ok; }
  QString namespaceName() const { return m_services; }

  // Starts the fake server of a service, stopping the one running before.
  // It speaks the service's format unless `options` choose another --mode;
  // entries go in as "ADDRESS|AS|NETNAME|ORGNAME[|LAT|LONG|COUNTRY|REGION|CITY]".
  bool start(Service service, const QStringList &entries, const QStringList &options = {});
  // Stops it: connections to its address are then refused.
  void stop(Service service);
  // The queries the server of the last start() received, one per connection,
  // byte for byte.
  QList<QByteArray> queries(Service service) const;

  static QString hostName(Service service);  // as the engine knows it
  static QString address(Service service);   // where the fake listens
  static QString mode(Service service);      // fake_whois --mode
  // An address in the services' namespace that nothing answers for DNS.
  static QString resolverAddress() { return "198.19.43.53"; }

  // Whether host names come from /etc/hosts before DNS here.
  static bool hostsFileFirst(QString *why);

 private:
  QString recordFile(Service service) const;

  Lab &m_lab;
  QString m_client, m_services, m_etcDir;
  std::unique_ptr<QTemporaryDir> m_records;
  std::array<int, COUNT> m_process{};
  std::array<int, COUNT> m_generation{};
  bool m_ok = false;
};

// A client namespace and the fake services, for tests of the whois client.
class WhoisLab {
 public:
  explicit WhoisLab(const QString &tag);
  bool ok() const { return m_services && m_services->ok(); }
  Lab &lab() { return m_lab; }
  QString client() const { return m_client; }
  WhoisServices &services() { return *m_services; }

 private:
  Lab m_lab;  // destroyed last: it ends the servers and removes the namespaces
  QString m_client;
  std::unique_ptr<WhoisServices> m_services;
};

QString fakeWhoisProgram();
