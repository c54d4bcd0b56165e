/*
 * Sets up DNS and HTTP geolocation servers in the whois services' namespace and points a client
 * namespace at them. The constructor puts the three service addresses on that namespace's whois0,
 * appends the geolocation host names to the client's hosts file and rewrites its resolv.conf. ok()
 * turns true only when all of this succeeds, and startDns and startGeo refuse to run otherwise.
 * Servers are launched and ended through the Lab by the index spawn returns, which is kept at -1
 * while none runs. Each startGeo bumps a per-service generation, so the record file that
 * requestLines reads is new.
 */
#include "lookup_lab.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "services/geo_locator.h"

QString fakeGeoProgram() {
  return CORVANE_FAKE_GEO;
}

QString LookupServices::geoHost(Geo geo) {
  return GeoLocator::host(geo == NetGeo ? GeoService::NetGeo : GeoService::Quillnet);
}

LookupServices::LookupServices(Lab &lab, WhoisServices &whois, const QString &client)
    : m_lab(lab), m_services(whois.namespaceName()), m_records(std::make_unique<QTemporaryDir>()) {
  // Any failure here or below leaves m_ok false, so every later start returns false.
  if (!whois.ok() || !m_records->isValid()) {
    m_lab.setLastError("the whois services or the record folder are missing");
    return;
  }
  for (const QString &a : {dnsAddress(), geoAddress(NetGeo), geoAddress(QuillnetGeo)}) {
    // Each address gets a /32 on the services side, and the first one that cannot be added ends
    // the setup.
    if (!m_lab.addAddress(m_services, "whois0", a + "/32")) return;
  }
  // The whois lab wrote the folder; the geolocation hosts join its hosts file.
  const QString etc = "/etc/netns/" + client;
  QFile hosts(etc + "/hosts");
  QFile resolv(etc + "/resolv.conf");
  // The hosts file is appended to so the whois entries stay, while resolv.conf is replaced whole.
  if (!hosts.open(QIODevice::Append) || !resolv.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    m_lab.setLastError("cannot write " + etc);
    return;
  }
  for (Geo geo : {NetGeo, QuillnetGeo})
    hosts.write((geoAddress(geo) + " " + geoHost(geo) + "\n").toUtf8());
  resolv.write(("nameserver " + dnsAddress() + "\noptions timeout:1 attempts:2\n").toUtf8());
  m_ok = hosts.error() == QFile::NoError && resolv.error() == QFile::NoError;
}

LookupServices::~LookupServices() = default;  // the Lab ends the programs

bool LookupServices::startDns(const QStringList &hostRecords, const QStringList &mxRecords,
                              const QStringList &cnameRecords) {
  if (!m_ok) return false;
  // The old server is stopped first, since the new one binds the same listen address.
  if (m_dns >= 0) m_lab.stop(m_dns);
  QStringList command{"dnsmasq",
                      "--keep-in-foreground",
                      "--conf-file=/dev/null",
                      "--no-resolv",
                      "--no-hosts",
                      "--no-poll",
                      "--bind-interfaces",
                      "--listen-address=" + dnsAddress(),
                      "--except-interface=lo",
                      "--pid-file=",
                      "--user=root",
                      "--log-facility=-",
                      "--log-queries"};
  for (const QString &r : hostRecords) command << "--host-record=" + r;
  for (const QString &r : mxRecords) command << "--mx-host=" + r;
  for (const QString &r : cnameRecords) command << "--cname=" + r;
  // Its first line, "dnsmasq[PID]: started, ...", says it listens.
  m_dns = m_lab.spawn(m_services, command, "dnsmasq[");
  return m_dns >= 0;
}

QString LookupServices::recordFile(Geo geo) const {
  // Example: the second start of QuillnetGeo records to geo1-2.rec in the temporary folder.
  return m_records->filePath(QString("geo%1-%2.rec").arg(int(geo)).arg(m_generation[geo]));
}

bool LookupServices::startGeo(Geo geo, const QStringList &entries, const QStringList &options) {
  if (!m_ok) return false;
  stopGeo(geo);
  // This is bumped after the stop and before recordFile is named, so the new server never adds to
  // the old server's lines.
  m_generation[geo] += 1;
  QStringList command{fakeGeoProgram(), "--mode",        geo == NetGeo ? "netgeo" : "quillnet",
                      "--listen",       geoAddress(geo), "--record",
                      recordFile(geo)};
  for (const QString &e : entries) command << "--entry" << e;
  command += options;  // a later --mode wins
  m_geo[geo] = m_lab.spawn(m_services, command, "listening");
  return m_geo[geo] >= 0;
}

void LookupServices::stopGeo(Geo geo) {
  if (m_geo[geo] >= 0) m_lab.stop(m_geo[geo]);
  m_geo[geo] = -1;
}

QStringList LookupServices::requestLines(Geo geo) const {
  QFile f(recordFile(geo));
  if (!f.open(QIODevice::ReadOnly)) return {};
  // No readable file yields an empty list, and empty lines are dropped.
  return QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

QString lookupLabProblem() {
  QString why;
  // The checks run in order, and the first problem found is the one returned.
  if (!Lab::available(&why)) return why;
  if (QStandardPaths::findExecutable(QStringLiteral("dnsmasq"), {"/usr/sbin", "/usr/bin"})
          .isEmpty())
    return QStringLiteral("dnsmasq is missing (tools/install-deps.sh installs it)");
  if (!WhoisServices::hostsFileFirst(&why)) return why;
  return QString();
}
