/*
 * Builds the fake whois lab on a Lab. The WhoisServices constructor checks that host names come
 * from the hosts file, then adds a services namespace linked to the client, gives it one address
 * per service, and writes the client's hosts and resolv.conf under /etc/netns; it sets ok only if
 * every step succeeds. start() launches one fake server per service with a freshly numbered record
 * file, and queries() reads that file back. WhoisLab creates the client host first, then the
 * services.
 */
#include "whois_lab.h"

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>

#include "engine/whois_hosts.h"

namespace {

const char *const ETC_NETNS = "/etc/netns";

// Folders left in /etc/netns by lab runs whose process is gone.
void removeStaleEtcFolders() {
  const QStringList names = QDir(ETC_NETNS).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString &name : names) {
    if (!name.startsWith("crv")) continue;
    bool numeric = false;
    // For a name like "crv1234-x", mid(3) gives "1234-x" and the section before the first '-'
    // gives pid 1234. A name without a leading number fails toInt and is kept.
    const int pid = name.mid(3).section('-', 0, 0).toInt(&numeric);
    // kill with signal 0 only probes. ESRCH means no such process; any other failure, such as
    // EPERM, leaves the folder in place.
    if (numeric && pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) {
      QDir(QString(ETC_NETNS) + "/" + name).removeRecursively();
    }
  }
}

bool writeFile(const QString &path, const QByteArray &data) {
  QFile f(path);
  // A failed open or a short write both give false.
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

}  // namespace

QString fakeWhoisProgram() {
  return CORVANE_FAKE_WHOIS;
}

QString WhoisServices::hostName(Service service) {
  switch (service) {
    case Quillnet: return QUILLNET_WHOIS_HOST;
    case Ris: return RIS_WHOIS_HOST;
    case Radb: return RADB_WHOIS_HOST;
    case Cymru: return CYMRU_WHOIS_HOST;
    case Arin: return ARIN_WHOIS_HOST;
    case Ripe: return RIPE_WHOIS_HOST;
    case Apnic: return APNIC_WHOIS_HOST;
  }
  return {};
}

QString WhoisServices::address(Service service) {
  // Quillnet (0) gets .10 and Apnic (6) gets .16, clear of .1, .2 and the resolver's .53.
  return QString("198.19.43.%1").arg(10 + int(service));
}

QString WhoisServices::mode(Service service) {
  static const char *const modes[COUNT] = {"quillnet", "ris",  "radb", "cymru",
                                           "arin",     "ripe", "apnic"};
  // Indexed by the enum value, so this order must follow the enum's.
  return modes[int(service)];
}

bool WhoisServices::hostsFileFirst(QString *why) {
  QFile f("/etc/nsswitch.conf");
  if (!f.open(QIODevice::ReadOnly)) {
    *why = "cannot read /etc/nsswitch.conf";
    return false;
  }
  for (const QByteArray &raw : f.readAll().split('\n')) {
    // Drops comments and collapses whitespace, so "hosts:  files dns # x" becomes "hosts: files
    // dns".
    const QString line = QString::fromUtf8(raw).section('#', 0, 0).simplified();
    if (!line.startsWith("hosts:")) continue;
    const QStringList sources = line.mid(6).split(' ', Qt::SkipEmptyParts);
    // Only the first hosts line counts, and its first source must be "files".
    if (!sources.isEmpty() && sources.front() == "files") return true;
    *why = "/etc/nsswitch.conf does not consult files first for hosts: " + line;
    return false;
  }
  *why = "/etc/nsswitch.conf has no hosts line";
  return false;
}

WhoisServices::WhoisServices(Lab &lab, const QString &client)
    : m_lab(lab), m_client(client), m_records(std::make_unique<QTemporaryDir>()) {
  // -1 means no server is running, so stop() has nothing to end.
  m_process.fill(-1);
  // Runs before any check, so stale folders go even when this setup fails.
  removeStaleEtcFolders();
  QString why;
  if (!hostsFileFirst(&why)) {
    m_lab.setLastError(why);
    return;
  }
  if (!m_records->isValid()) {
    m_lab.setLastError("no temporary folder for the whois records");
    return;
  }
  // With no client, m_ok stays false and no error is recorded.
  if (client.isEmpty()) return;
  // The services' namespace is named after the client, so two of them can share a Lab.
  m_services = m_lab.addHost(client.section('-', -1) + "whois");
  // When addHost, link or addAddress fails, this returns without its own error and m_ok stays
  // false.
  if (m_services.isEmpty()) return;
  if (!m_lab.link(client, "whois0", "198.19.43.1/24", m_services, "whois0", "198.19.43.2/24")) {
    return;
  }
  for (int s = 0; s < COUNT; ++s) {
    if (!m_lab.addAddress(m_services, "whois0", address(Service(s)) + "/32")) return;
  }

  QString hosts = "127.0.0.1 localhost\n";
  for (int s = 0; s < COUNT; ++s) {
    hosts += address(Service(s)) + " " + hostName(Service(s)) + "\n";
  }
  m_etcDir = QString(ETC_NETNS) + "/" + client;
  if (!QDir().mkpath(m_etcDir) || !writeFile(m_etcDir + "/hosts", hosts.toUtf8()) ||
      !writeFile(
          m_etcDir + "/resolv.conf",
          ("nameserver " + resolverAddress() + "\noptions timeout:1 attempts:1\n").toUtf8())) {
    m_lab.setLastError("cannot write " + m_etcDir);
    return;
  }
  m_ok = true;
}

WhoisServices::~WhoisServices() {
  if (!m_etcDir.isEmpty()) QDir(m_etcDir).removeRecursively();
}

QString WhoisServices::recordFile(Service service) const {
  return m_records->filePath(
      QString("%1-%2.rec").arg(mode(service)).arg(m_generation[size_t(service)]));
}

bool WhoisServices::start(Service service, const QStringList &entries, const QStringList &options) {
  if (!m_ok) return false;
  stop(service);
  // Bumped before recordFile() is used, so a restart writes "ris-2.rec" rather than reusing
  // "ris-1.rec", and queries() sees only the last start.
  m_generation[size_t(service)] += 1;
  QStringList command{fakeWhoisProgram(), "--mode",   mode(service),      "--listen",
                      address(service),   "--record", recordFile(service)};
  for (const QString &e : entries) command << "--entry" << e;
  command += options;
  const int id = m_lab.spawn(m_services, command, "listening");
  m_process[size_t(service)] = id;
  // A negative id is stored as well, so stop() treats the service as not running.
  return id >= 0;
}

void WhoisServices::stop(Service service) {
  int &id = m_process[size_t(service)];
  if (id >= 0) m_lab.stop(id);
  id = -1;
}

QList<QByteArray> WhoisServices::queries(Service service) const {
  QList<QByteArray> out;
  QFile f(recordFile(service));
  // A missing file gives an empty list, for example before any query or start.
  if (!f.open(QIODevice::ReadOnly)) return out;
  for (const QByteArray &line : f.readAll().split('\n')) {
    // Each non-empty line holds one query in hex.
    if (!line.isEmpty()) out << QByteArray::fromHex(line);
  }
  return out;
}

WhoisLab::WhoisLab(const QString &tag) : m_lab(tag) {
  m_client = m_lab.addHost("client");
  // If addHost returned an empty name, the services are built with no client and ok() is false.
  m_services = std::make_unique<WhoisServices>(m_lab, m_client);
}
