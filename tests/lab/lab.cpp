/*
 * Builds throwaway labs out of Linux network namespaces by running ip, nft and sysctl as child
 * processes. Lab names each namespace after the test's pid and a tag, keeps the last failure text
 * in m_lastError, and owns the namespaces it adds and the programs it spawns in them, all torn
 * down in its destructor. ChainLab wires a tracer, a line of routers and a target, and applies
 * fault scenarios as nftables tables. EcmpLab wires two parallel branches. Both set m_ok only
 * after every step succeeded.
 */
#include "lab.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <thread>

namespace {

// The directory where ip netns keeps named namespaces; runInNamespace opens them from here too.
const char *const NETNS_DIR = "/var/run/netns";

// Namespace names are "crv<pid>-<tag>-<host>".
void removeStaleNamespaces() {
  const QStringList names = QDir(NETNS_DIR).entryList(QDir::Files | QDir::System);
  for (const QString &name : names) {
    if (!name.startsWith("crv")) continue;
    bool numeric = false;
    // Example: "crv4242-trace-r1" yields pid 4242. A namespace is removed only when that process
    // no longer exists, so labs of other running tests are left alone.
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
  // Lists whatever still runs in the namespace, including programs the lab did not spawn itself,
  // and sends each SIGKILL; blank output lines are skipped.
  for (const QByteArray &pid : p.readAllStandardOutput().split('\n')) {
    if (!pid.trimmed().isEmpty()) ::kill(pid.trimmed().toInt(), SIGKILL);
  }
}

}  // namespace

Lab::Lab(const QString &tag) {
  // The prefix makes namespace names unique per test process and tag; stale namespaces from dead
  // runs are cleared before any new one is added.
  m_prefix = QString("crv%1-%2-").arg(getpid()).arg(tag);
  removeStaleNamespaces();
}

Lab::~Lab() {
  // Spawned programs are killed first and waited for up to 3 s, then anything else left in each
  // namespace is killed, and only then are the namespaces deleted.
  for (auto &process : m_processes) {
    if (process && process->state() != QProcess::NotRunning) {
      process->kill();
      process->waitForFinished(3000);
    }
  }
  m_processes.clear();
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
  // command.first() is the program, so command must not be empty. Output from both channels is
  // returned even on failure. A timeout, crash or nonzero exit fails, puts the command and its
  // output in m_lastError, and a program that overran is killed.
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

Lab::Outcome Lab::execOutcome(const QString &host, const QStringList &command, int timeoutMs) {
  // Unlike run, a nonzero exit or a timeout is reported in the Outcome instead of failing, with
  // stdout and stderr kept apart. m_lastError is set only when the program cannot start.
  Outcome outcome;
  QProcess p;
  p.start("ip", QStringList{"netns", "exec", host} + command);
  outcome.started = p.waitForStarted(5000);
  if (!outcome.started) {
    m_lastError = command.join(' ') + ": " + p.errorString();
    return outcome;
  }
  outcome.finished = p.waitForFinished(timeoutMs);
  if (!outcome.finished) {
    // An overrunning program is killed and reaped, so finished stays false and crashed becomes
    // true with exitCode -1.
    p.kill();
    p.waitForFinished(3000);
  }
  outcome.crashed = p.exitStatus() != QProcess::NormalExit;
  outcome.exitCode = outcome.crashed ? -1 : p.exitCode();
  outcome.out = QString::fromLocal8Bit(p.readAllStandardOutput());
  outcome.err = QString::fromLocal8Bit(p.readAllStandardError());
  return outcome;
}

bool Lab::nft(const QString &host, const QString &ruleset) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start("ip", {"netns", "exec", host, "nft", "-f", "-"});
  if (!p.waitForStarted(5000)) {
    m_lastError = "nft: " + p.errorString();
    return false;
  }
  // The ruleset goes in on stdin (-f -); closing the write channel gives nft the end of its input.
  p.write(ruleset.toUtf8());
  p.closeWriteChannel();
  const bool finished = p.waitForFinished(10000);
  if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    if (!finished) p.kill();
    // The ruleset is kept in the error text, so a failure shows exactly what was loaded.
    m_lastError =
        "nft -f in " + host + ": " + QString::fromLocal8Bit(p.readAll()).trimmed() + "\n" + ruleset;
    return false;
  }
  return true;
}

bool Lab::sysctl(const QString &host, const QStringList &settings) {
  return exec(host, QStringList{"sysctl", "-qw"} + settings);
}

int Lab::spawn(const QString &host, const QStringList &command, const QString &readyText,
               int timeoutMs) {
  auto process = std::make_unique<QProcess>();
  process->setProcessChannelMode(QProcess::MergedChannels);
  process->start("ip", QStringList{"netns", "exec", host} + command);
  if (!process->waitForStarted(5000)) {
    m_lastError = command.join(' ') + ": " + process->errorString();
    return -1;
  }
  // Ids are indexes into m_processes and the parallel m_processOutput. They stay valid for the
  // lab's lifetime because entries are never removed, even after stop. An empty readyText returns
  // as soon as the program has started.
  const int id = int(m_processes.size());
  m_processes.push_back(std::move(process));
  m_processOutput.emplace_back();
  if (readyText.isEmpty()) return id;

  QElapsedTimer timer;
  timer.start();
  QProcess *p = m_processes.back().get();
  while (timer.elapsed() < timeoutMs) {
    const QString seen = output(id);
    // Ready means some output line starts with readyText. The program exiting first, or the
    // timeout, ends the wait.
    for (const QString &line : seen.split('\n')) {
      if (line.startsWith(readyText)) return id;
    }
    if (p->state() == QProcess::NotRunning) break;
    // Waits only for the time that remains but at least 1 ms, so the loop never calls it with a
    // zero timeout.
    p->waitForReadyRead(int(std::max<qint64>(1, timeoutMs - timer.elapsed())));
  }
  // On failure the program is killed but keeps its slot, and its output so far goes into the
  // error.
  m_lastError = command.join(' ') + " did not print \"" + readyText + "\": " + output(id);
  stop(id);
  return -1;
}

QString Lab::output(int id) {
  if (id < 0 || size_t(id) >= m_processes.size()) return {};
  // Output accumulates across calls: each call appends whatever the program printed since the last
  // one and returns everything so far. An unknown id gives an empty string.
  QString &text = m_processOutput[size_t(id)];
  QProcess *p = m_processes[size_t(id)].get();
  if (p) {
    // Without an event loop, only waiting moves what the program printed into the buffer.
    while (p->state() == QProcess::Running && p->waitForReadyRead(0)) {
    }
    text += QString::fromLocal8Bit(p->readAll());
  }
  return text;
}

void Lab::stop(int id) {
  if (id < 0 || size_t(id) >= m_processes.size() || !m_processes[size_t(id)]) return;
  // Output is collected before and after the kill, so nothing the program printed is lost.
  output(id);
  QProcess *p = m_processes[size_t(id)].get();
  if (p->state() != QProcess::NotRunning) {
    p->kill();
    p->waitForFinished(3000);
  }
  output(id);
}

QString Lab::addHost(const QString &name) {
  const QString ns = m_prefix + name;
  // Any failure returns an empty name with m_lastError set. Once added, the namespace is
  // remembered for deletion even if bringing lo up fails.
  if (!run({"ip", "netns", "add", ns})) return {};
  m_hosts << ns;
  if (!run({"ip", "-n", ns, "link", "set", "lo", "up"})) return {};
  return ns;
}

bool Lab::link(const QString &a, const QString &ifA, const QString &cidrA, const QString &b,
               const QString &ifB, const QString &cidrB) {
  // Creates a veth pair with one end in each namespace, then addresses and raises both ends; the
  // && chain stops at the first failing step.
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

bool Lab::addDummy(const QString &host, const QString &ifname, const QString &cidr) {
  // Kernels without the dummy driver still have ifb, which is just as
  // inert for an address: up, carrier on, nothing sent anywhere.
  const bool added = run({"ip", "-n", host, "link", "add", ifname, "type", "dummy"}) ||
                     run({"ip", "-n", host, "link", "add", ifname, "type", "ifb"});
  return added && run({"ip", "-n", host, "link", "set", ifname, "up"}) &&
         addAddress(host, ifname, cidr);
}

bool Lab::makeRouter(const QString &host) {
  // Turns on forwarding, lifts the ICMP rate limit and turns off reverse-path filtering for all
  // and default interfaces.
  return exec(host, {"sysctl", "-qw", "net.ipv4.ip_forward=1", "net.ipv4.icmp_ratelimit=0",
                     "net.ipv4.conf.all.rp_filter=0", "net.ipv4.conf.default.rp_filter=0"});
}

ChainLab::ChainLab(const QString &tag, int routers) : m_lab(tag) {
  const int nodes = routers + 2;
  for (int i = 0; i < nodes; ++i) {
    const QString name = i == 0 ? "tracer" : i == nodes - 1 ? "target" : QString("r%1").arg(i);
    const QString ns = m_lab.addHost(name);
    // Any failed step returns with m_ok still false; several methods below test m_ok before doing
    // anything.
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
  // The target answers every probe: without this its errors are rate
  // limited per peer, and a trace right after another finds it mute.
  if (!m_lab.sysctl(target(), {"net.ipv4.icmp_ratelimit=0"})) return;
  if (!m_lab.route(tracer(), "198.18.0.0/15", "198.18.0.2")) return;
  if (!m_lab.route(target(), "198.18.0.0/15", QString("198.18.%1.1").arg(nodes - 2))) return;
  m_ok = true;
}

QString ChainLab::targetAddress() const {
  // The target sits at the .2 end of link routers(); if routers() is 2, that is 198.18.2.2.
  return QString("198.18.%1.2").arg(routers());
}

QString ChainLab::routerAddress(int i) const {
  // Router i answers from its left end on link i - 1, so router 1 is 198.18.0.2.
  return QString("198.18.%1.2").arg(i - 1);
}

namespace {

QString table(const QString &name, const QString &family, const QString &chain, const QString &hook,
              const QString &rules, const QString &type = "filter", const QString &priority = "0") {
  // One nftables table holding a single base chain with policy accept. The arguments fill in
  // family, table name, chain, type, hook, priority and rule line. Each scenario uses its own
  // table name, so several can be loaded on one host.
  return QString(
             "table %1 %2 {\n"
             "  chain %3 {\n"
             "    type %4 hook %5 priority %6; policy accept;\n"
             "    %7\n"
             "  }\n"
             "}\n")
      .arg(family, name, chain, type, hook, priority, rules);
}

}  // namespace

bool ChainLab::silenceRouter(int k) {
  // Drops, in the output hook, the time-exceeded errors the router itself sends, while it keeps
  // forwarding.
  return check(k) && m_lab.nft(router(k), table("crv_silent", "ip", "filter_output", "output",
                                                "icmp type time-exceeded drop"));
}

bool ChainLab::synOnlyFirewall(int k) {
  return check(k) &&
         m_lab.nft(router(k), table("crv_firewall", "ip", "filter_forward", "forward",
                                    "iifname \"left\" tcp flags & (fin|syn|rst|ack) != syn drop"));
}

bool ChainLab::prohibitAt(int k) {
  return check(k) &&
         m_lab.nft(router(k), table("crv_prohibit", "ip", "filter_forward", "forward",
                                    QString("iifname \"left\" ip daddr %1 reject with icmp type "
                                            "admin-prohibited")
                                        .arg(targetAddress())));
}

bool ChainLab::lossAt(int k, int percent) {
  // numgen random mod 100 gives 0 to 99, so 30 drops about 30 % of packets forwarded from the
  // left, and 100 drops all. A percent outside 0 to 100 fails without touching the router.
  return check(k) && percent >= 0 && percent <= 100 &&
         m_lab.nft(
             router(k),
             table("crv_loss", "ip", "filter_forward", "forward",
                   percent >= 100
                       ? QString("iifname \"left\" drop")
                       : QString("iifname \"left\" numgen random mod 100 < %1 drop").arg(percent)));
}

bool ChainLab::masqueradeAt(int k) {
  // Source NAT in postrouting: whatever leaves through the right interface is masqueraded as the
  // router.
  return check(k) && m_lab.nft(router(k), table("crv_nat", "ip", "nat_postrouting", "postrouting",
                                                "oifname \"right\" masquerade", "nat", "srcnat"));
}

int ChainLab::listenAtTarget(int port) {
  if (!m_ok) return -1;
  // Waits until the listener prints a line starting with "listening".
  return m_lab.spawn(target(), {labListenProgram(), QString::number(port)}, "listening");
}

bool ChainLab::dropSynAtTarget() {
  // A packet with SYN set and ACK clear, the opening of a connection, is dropped on input.
  return m_ok && m_lab.nft(target(), table("crv_drop_syn", "ip", "filter_input", "input",
                                           "tcp flags & (syn|ack) == syn drop"));
}

bool ChainLab::dropEchoAtTarget() {
  return m_ok && m_lab.nft(target(), table("crv_drop_echo", "ip", "filter_input", "input",
                                           "icmp type echo-request drop"));
}

bool ChainLab::dropFinAtTarget() {
  // FIN without SYN is dropped on input, so closing segments to the target vanish.
  return m_ok && m_lab.nft(target(), table("crv_drop_fin", "ip", "filter_input", "input",
                                           "tcp flags & (fin|syn) == fin drop"));
}

int ChainLab::respondAtTarget(const QStringList &options) {
  if (!m_ok) return -1;
  // The target's own stack drops everything addressed to it, so answers come only from the
  // responder started with --match on that address.
  if (!m_lab.nft(target(), table("crv_responder", "ip", "filter_input", "input",
                                 QString("ip daddr %1 drop").arg(targetAddress())))) {
    return -1;
  }
  return m_lab.spawn(
      target(),
      QStringList{labResponderProgram(), "--interface", "left", "--match", targetAddress()} +
          options,
      "ready");
}

int ChainLab::injectAtRouter(int k, const QStringList &options) {
  if (!check(k)) return -1;
  return m_lab.spawn(
      router(k),
      QStringList{labResponderProgram(), "--interface", "left", "--match", targetAddress()} +
          options,
      "ready");
}

bool ChainLab::removeTracerRouteAfter(int delayMs) {
  if (!m_ok) return false;
  // Milliseconds become seconds with three decimals for sleep: 1500 gives 1.500. With no ready
  // text spawn returns once sh has started, so the route is deleted later in the background.
  const QString command =
      QString("sleep %1 && ip route del 198.18.0.0/15").arg(delayMs / 1000.0, 0, 'f', 3);
  return m_lab.spawn(tracer(), {"sh", "-c", command}) >= 0;
}

bool ChainLab::delayAt(int k, int ms) {
  // A negative delay fails before anything runs. The steps after spawn expect the tun named delay
  // to exist once the program prints ready.
  if (!check(k) || ms < 0) return false;
  const QString r = router(k);
  const QString tun = "delay";
  // What arrives on the left and is not for the router itself (the local
  // table comes first) is routed into the tun; what the delay line writes
  // back arrives on the tun and takes the main table on to the right.
  return m_lab.spawn(r,
                     {labDelayLineProgram(), "--dev", tun, "--mode", "reinject", "--delay-ms",
                      QString::number(ms)},
                     "ready") >= 0 &&
         m_lab.sysctl(r, {QString("net.ipv4.conf.%1.rp_filter=0").arg(tun)}) &&
         m_lab.run({"ip", "-n", r, "link", "set", tun, "up"}) &&
         m_lab.run({"ip", "-n", r, "route", "add", "default", "dev", tun, "table", "100"}) &&
         m_lab.run({"ip", "-n", r, "rule", "add", "iif", "left", "lookup", "100"});
}

bool ChainLab::tracerViaTun(int delayMs) {
  if (!m_ok || delayMs < 0) return false;
  const QString t = tracer();
  // Each step runs only if all before it succeeded. The final route replace swaps the main-table
  // route for one into tun0 with the tun address as source, after table 7 and its rule are already
  // in place.
  const QString address = tracerTunAddress();
  // The delay line's marked packets skip tun0 through table 7.
  if (m_lab.spawn(t,
                  {labDelayLineProgram(), "--dev", "tun0", "--mode", "egress", "--mark", "7",
                   "--delay-ms", QString::number(delayMs)},
                  "ready") < 0 ||
      !m_lab.sysctl(t, {"net.ipv4.conf.all.rp_filter=0", "net.ipv4.conf.right.rp_filter=0",
                        "net.ipv4.conf.tun0.rp_filter=0"}) ||
      !m_lab.run({"ip", "-n", t, "link", "set", "tun0", "up"}) ||
      !m_lab.addAddress(t, "tun0", address + "/32") ||
      !m_lab.run({"ip", "-n", t, "route", "add", "198.18.0.0/15", "via", "198.18.0.2", "dev",
                  "right", "table", "7"}) ||
      !m_lab.run({"ip", "-n", t, "rule", "add", "fwmark", "7", "lookup", "7"}) ||
      !m_lab.run(
          {"ip", "-n", t, "route", "replace", "198.18.0.0/15", "dev", "tun0", "src", address})) {
    return false;
  }
  // Everyone else sends to the tun address back through the tracer's link.
  for (int k = 1; k <= routers(); ++k) {
    // Router k reaches the tracer through its left neighbour, at 198.18.(k-1).1.
    if (!m_lab.route(router(k), address + "/32", QString("198.18.%1.1").arg(k - 1))) return false;
  }
  return m_lab.route(target(), address + "/32", QString("198.18.%1.1").arg(routers()));
}

bool ChainLab::apply(const QString &scenario) {
  // "silent:1+silent:2" applies several scenarios.
  if (scenario.contains('+')) {
    for (const QString &part : scenario.split('+')) {
      if (!apply(part)) return false;
    }
    return true;
  }
  const QString name = scenario.section(':', 0, 0);
  const int k = scenario.section(':', 1, 1).toInt();
  if (name == "plain") return m_ok;
  if (name == "silent") return silenceRouter(k);
  if (name == "synonly") return synOnlyFirewall(k);
  if (name == "prohibit") return prohibitAt(k);
  if (name == "loss") return lossAt(k, scenario.section(':', 2, 2).toInt());
  if (name == "masquerade") return masqueradeAt(k);
  if (name == "listen") return listenAtTarget(k) >= 0;
  if (name == "dropsyn") return dropSynAtTarget();
  if (name == "dropecho") return dropEchoAtTarget();
  if (name == "dropfin") return dropFinAtTarget();
  // The target's stack goes quiet and the responder answers with --reused-ttl.
  if (name == "reused") return respondAtTarget({"--reused-ttl"}) >= 0;
  if (name == "delay") return delayAt(k, scenario.section(':', 2, 2).toInt());
  if (name == "tun") return tracerViaTun(k);
  // Unknown names fail and leave the lab unchanged.
  m_lab.setLastError("unknown scenario " + scenario);
  return false;
}

EcmpLab::EcmpLab(const QString &tag, Balance balance) : m_lab(tag) {
  const QString tracerNs = m_lab.addHost("tracer");
  const QString r1 = m_lab.addHost("r1");
  const QString ra = m_lab.addHost("ra");
  const QString rb = m_lab.addHost("rb");
  const QString r3 = m_lab.addHost("r3");
  const QString targetNs = m_lab.addHost("target");
  for (const QString &ns : {tracerNs, r1, ra, rb, r3, targetNs}) {
    if (ns.isEmpty()) return;
  }
  m_tracer = tracerNs;
  m_target = targetNs;
  Lab &l = m_lab;
  const bool linked = l.link(tracerNs, "right", "198.18.0.1/24", r1, "left", "198.18.0.2/24") &&
                      l.link(r1, "righta", "198.18.1.1/24", ra, "left", "198.18.1.2/24") &&
                      l.link(r1, "rightb", "198.18.2.1/24", rb, "left", "198.18.2.2/24") &&
                      l.link(ra, "right", "198.18.3.1/24", r3, "lefta", "198.18.3.2/24") &&
                      l.link(rb, "right", "198.18.4.1/24", r3, "leftb", "198.18.4.2/24") &&
                      l.link(r3, "right", "198.18.5.1/24", targetNs, "left", "198.18.5.2/24");
  if (!linked) return;
  for (const QString &router : {r1, ra, rb, r3}) {
    if (!l.makeRouter(router)) return;
  }
  if (!l.sysctl(targetNs, {"net.ipv4.icmp_ratelimit=0"})) return;
  const bool routed =
      l.route(tracerNs, "198.18.0.0/15", "198.18.0.2") &&
      l.route(ra, "198.18.0.0/15", "198.18.1.1") && l.route(ra, "198.18.5.0/24", "198.18.3.2") &&
      l.route(rb, "198.18.0.0/15", "198.18.2.1") && l.route(rb, "198.18.5.0/24", "198.18.4.2") &&
      l.route(r3, "198.18.0.0/15", "198.18.3.1") &&
      l.route(targetNs, "198.18.0.0/15", "198.18.5.1") &&
      l.route(r1, "198.18.3.0/24", "198.18.1.2") && l.route(r1, "198.18.4.0/24", "198.18.2.2");
  if (!routed) return;
  if (balance == Balance::PerFlow) {
    // Policy 1 hashes on layer-4 fields, so each flow stays on one next hop while flows with other
    // ports can take the other branch.
    if (!l.sysctl(r1, {"net.ipv4.fib_multipath_hash_policy=1"})) return;
    if (!l.run({"ip", "-n", r1, "route", "add", "198.18.5.0/24", "nexthop", "via", "198.18.1.2",
                "nexthop", "via", "198.18.2.2"})) {
      return;
    }
  } else {
    // The packets whose TTL runs out at the branches (2 on arrival at r1)
    // alternate: even ones take branch a through the main table, odd ones
    // branch b through table 100; everything else takes branch a. Counting
    // only those keeps the alternation whatever else the tracer sends.
    if (!l.route(r1, "198.18.5.0/24", "198.18.1.2") ||
        !l.run({"ip", "-n", r1, "route", "add", "198.18.5.0/24", "via", "198.18.2.2", "table",
                "100"}) ||
        !l.run({"ip", "-n", r1, "rule", "add", "fwmark", "1", "table", "100"}) ||
        !l.nft(r1, table("crv_balance", "ip", "mangle_prerouting", "prerouting",
                         "iifname \"left\" ip ttl 2 meta mark set numgen inc mod 2", "filter",
                         "mangle"))) {
      return;
    }
  }
  m_ok = true;
}

QString labResponderProgram() {
  // The helper program paths come from macros defined when this is built.
  return CORVANE_LAB_RESPONDER;
}

QString labListenProgram() {
  return CORVANE_LAB_LISTEN;
}

QString labDelayLineProgram() {
  return CORVANE_LAB_DELAY_LINE;
}

bool runInNamespace(const QString &ns, const std::function<void()> &work) {
  bool entered = false;
  // setns changes only the calling thread's namespace, so a separate thread enters it and runs
  // work while the caller's thread stays where it was. If the namespace cannot be opened or
  // entered, work is not run and false is returned. join orders the write of entered before it is
  // read.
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
  // Each entry of /proc/self/fd is one descriptor open in this process.
  return int(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size());
}
