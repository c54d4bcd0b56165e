#include "lab.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <thread>

namespace {

const char *const NETNS_DIR = "/var/run/netns";

// Namespace names are "crv<pid>-<tag>-<host>".
void removeStaleNamespaces() {
  const QStringList names = QDir(NETNS_DIR).entryList(QDir::Files | QDir::System);
  for (const QString &name : names) {
    if (!name.startsWith("crv")) continue;
    bool numeric = false;
    const int pid = name.mid(3).section('-', 0, 0).toInt(&numeric);
    if (numeric && pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) {
      QProcess::execute("ip", {"netns", "del", name});
    }
  }
}

void killProcessesIn(const QString &ns) {
  QProcess p;
  p.start("ip", {"netns", "pids", ns});
  p.waitForFinished(5000);
  for (const QByteArray &pid : p.readAllStandardOutput().split('\n')) {
    if (!pid.trimmed().isEmpty()) ::kill(pid.trimmed().toInt(), SIGKILL);
  }
}

}  // namespace

Lab::Lab(const QString &tag) {
  m_prefix = QString("crv%1-%2-").arg(getpid()).arg(tag);
  removeStaleNamespaces();
}

Lab::~Lab() {
  for (const QString &host : m_hosts) {
    killProcessesIn(host);
    QProcess::execute("ip", {"netns", "del", host});
  }
}

bool Lab::available(QString *why) {
  if (geteuid() != 0) {
    *why = "the network lab needs root (run `make test`, which uses sudo)";
    return false;
  }
  QProcess ip;
  ip.start("ip", {"-V"});
  if (!ip.waitForFinished(5000) || ip.exitCode() != 0) {
    *why = "iproute2's ip command is missing (tools/install-deps.sh installs it)";
    return false;
  }
  return true;
}

bool Lab::run(const QStringList &command, QString *output, int timeoutMs) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(command.first(), command.mid(1));
  const bool finished = p.waitForFinished(timeoutMs);
  const QString out = QString::fromLocal8Bit(p.readAll());
  if (output) *output = out;
  if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    if (!finished) p.kill();
    m_lastError = command.join(' ') + ": " + out.trimmed();
    return false;
  }
  return true;
}

bool Lab::exec(const QString &host, const QStringList &command, QString *output, int timeoutMs) {
  return run(QStringList{"ip", "netns", "exec", host} + command, output, timeoutMs);
}

QString Lab::addHost(const QString &name) {
  const QString ns = m_prefix + name;
  if (!run({"ip", "netns", "add", ns})) return {};
  m_hosts << ns;
  if (!run({"ip", "-n", ns, "link", "set", "lo", "up"})) return {};
  return ns;
}

bool Lab::link(const QString &a, const QString &ifA, const QString &cidrA, const QString &b,
               const QString &ifB, const QString &cidrB) {
  return run({"ip", "link", "add", ifA, "netns", a, "type", "veth", "peer", "name", ifB, "netns",
              b}) &&
         run({"ip", "-n", a, "addr", "add", cidrA, "dev", ifA}) &&
         run({"ip", "-n", b, "addr", "add", cidrB, "dev", ifB}) &&
         run({"ip", "-n", a, "link", "set", ifA, "up"}) &&
         run({"ip", "-n", b, "link", "set", ifB, "up"});
}

bool Lab::addAddress(const QString &host, const QString &ifname, const QString &cidr) {
  return run({"ip", "-n", host, "addr", "add", cidr, "dev", ifname});
}

bool Lab::route(const QString &host, const QString &destination, const QString &via) {
  return run({"ip", "-n", host, "route", "add", destination, "via", via});
}

bool Lab::makeRouter(const QString &host) {
  return exec(host, {"sysctl", "-qw", "net.ipv4.ip_forward=1", "net.ipv4.icmp_ratelimit=0",
                     "net.ipv4.conf.all.rp_filter=0", "net.ipv4.conf.default.rp_filter=0"});
}

ChainLab::ChainLab(const QString &tag, int routers) : m_lab(tag) {
  const int nodes = routers + 2;
  for (int i = 0; i < nodes; ++i) {
    const QString name = i == 0 ? "tracer" : i == nodes - 1 ? "target" : QString("r%1").arg(i);
    const QString ns = m_lab.addHost(name);
    if (ns.isEmpty()) return;
    m_nodes.push_back(ns);
  }
  for (int i = 0; i + 1 < nodes; ++i) {
    if (!m_lab.link(m_nodes[size_t(i)], "right", QString("198.18.%1.1/24").arg(i),
                    m_nodes[size_t(i + 1)], "left", QString("198.18.%1.2/24").arg(i)))
      return;
  }
  // Routers know every link: links to their left through the left
  // neighbour, links to their right through the right neighbour.
  for (int k = 1; k <= routers; ++k) {
    if (!m_lab.makeRouter(m_nodes[size_t(k)])) return;
    for (int link = 0; link < nodes - 1; ++link) {
      if (link == k - 1 || link == k) continue;  // directly connected
      const QString via =
          link < k ? QString("198.18.%1.1").arg(k - 1) : QString("198.18.%1.2").arg(k);
      if (!m_lab.route(m_nodes[size_t(k)], QString("198.18.%1.0/24").arg(link), via)) return;
    }
  }
  if (!m_lab.route(tracer(), "198.18.0.0/15", "198.18.0.2")) return;
  if (!m_lab.route(target(), "198.18.0.0/15", QString("198.18.%1.1").arg(nodes - 2))) return;
  m_ok = true;
}

QString ChainLab::targetAddress() const {
  return QString("198.18.%1.2").arg(routers());
}

QString ChainLab::routerAddress(int i) const {
  return QString("198.18.%1.2").arg(i - 1);
}

bool runInNamespace(const QString &ns, const std::function<void()> &work) {
  bool entered = false;
  std::thread worker([&] {
    const QByteArray path = (QString(NETNS_DIR) + "/" + ns).toLocal8Bit();
    const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    entered = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    if (entered) work();
  });
  worker.join();
  return entered;
}

int openDescriptorCount() {
  return int(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size());
}
