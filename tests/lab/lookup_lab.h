// Lab services for the lookup object's workers, next to the fake whois
// services (whois_lab.h) in their namespace: dnsmasq serving PTR, A and MX
// records of the lab, and fake HTTP geolocation servers in the NetGeo and
// Quillnet formats on port 80. The client's /etc/netns/NAME/hosts gains the
// geolocation services' real host names and its resolv.conf names the lab's
// DNS, so a program run with `ip netns exec CLIENT ...` reaches only these.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "whois_lab.h"

class QTemporaryDir;

class LookupServices {
 public:
  enum Geo { NetGeo, QuillnetGeo };

  // `whois` must be made for the same Lab and client; it keeps the /etc/netns folder.
  LookupServices(Lab &lab, WhoisServices &whois, const QString &client);
  ~LookupServices();
  LookupServices(const LookupServices &) = delete;
  LookupServices &operator=(const LookupServices &) = delete;

  bool ok() const { return m_ok; }

  // Starts dnsmasq (stopping the one before) with "NAME,ADDRESS" host records
  // (A and PTR), "DOMAIN,EXCHANGER,PREFERENCE" MX records and "ALIAS,NAME" CNAME records.
  bool startDns(const QStringList &hostRecords, const QStringList &mxRecords = {},
                const QStringList &cnameRecords = {});
  // Starts a fake geolocation server; entries "ADDRESS|LAT|LONG|COUNTRY|REGION|CITY";
  // `options` are fake_geo_http's own (--br, --lower, --extra N, --mode garbage, ...).
  bool startGeo(Geo geo, const QStringList &entries, const QStringList &options = {});
  void stopGeo(Geo geo);
  // The request lines the server of the last startGeo() received.
  QStringList requestLines(Geo geo) const;

  static QString dnsAddress() { return "198.19.43.53"; }
  static QString geoAddress(Geo geo) { return geo == NetGeo ? "198.19.43.80" : "198.19.43.81"; }
  static QString geoHost(Geo geo);  // as the geolocation thread knows it

 private:
  QString recordFile(Geo geo) const;

  Lab &m_lab;
  QString m_services;
  std::unique_ptr<QTemporaryDir> m_records;
  int m_dns = -1;
  int m_geo[2] = {-1, -1};
  int m_generation[2] = {0, 0};
  bool m_ok = false;
};

QString fakeGeoProgram();

// Why the lookup lab cannot run here (no root or no namespaces, dnsmasq missing, host names not
// read from the hosts file first); empty when it can. Lab tests fail with it, never skip.
QString lookupLabProblem();
