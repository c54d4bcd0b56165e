// A small internet made of Linux network namespaces for the tests: hosts
// and routers joined by veth links, addresses from 198.18.0.0/15. Every
// namespace a Lab makes is removed when the Lab is destroyed, even when a
// test fails; namespaces left by a crashed test run are removed by the
// next Lab.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QProcess;

class Lab {
 public:
  explicit Lab(const QString &tag);
  ~Lab();
  Lab(const Lab &) = delete;
  Lab &operator=(const Lab &) = delete;

  // Whether this process can build labs (root, iproute2); `why` says why not.
  static bool available(QString *why);

  // A new namespace with lo up; returns its full name.
  QString addHost(const QString &name);
  // A veth link between two hosts; the interfaces are named by the caller.
  bool link(const QString &a, const QString &ifA, const QString &cidrA, const QString &b,
            const QString &ifB, const QString &cidrB);
  bool addAddress(const QString &host, const QString &ifname, const QString &cidr);
  bool route(const QString &host, const QString &destination, const QString &via);
  // A dummy interface (ifb where the kernel has no dummy driver), up, with
  // one address: a host gaining an interface while it runs.
  bool addDummy(const QString &host, const QString &ifname, const QString &cidr);
  // Forwarding on, ICMP rate limit off, reverse-path filter off.
  bool makeRouter(const QString &host);

  // Runs a command inside a host's namespace; output is stdout + stderr.
  bool exec(const QString &host, const QStringList &command, QString *output = nullptr,
            int timeoutMs = 30000);
  // Runs a command in the root namespace.
  bool run(const QStringList &command, QString *output = nullptr, int timeoutMs = 30000);

  // How a command ended, with its two output streams kept apart.
  struct Outcome {
    bool started = false;
    bool finished = false;  // false: it ran past the time limit and was killed
    bool crashed = false;   // ended by a signal
    int exitCode = -1;
    QString out;
    QString err;
  };
  // Runs a command inside a host's namespace and reports how it ended;
  // a non-zero exit is not an error here.
  Outcome execOutcome(const QString &host, const QStringList &command, int timeoutMs = 30000);

  // Loads an nftables ruleset (the `nft -f` language) into a host.
  bool nft(const QString &host, const QString &ruleset);
  // Sets sysctl values ("net.ipv4.x=1") in a host.
  bool sysctl(const QString &host, const QStringList &settings);

  // Starts a program that keeps running in a host's namespace until the Lab
  // is destroyed or stop() is called. With `readyText`, waits until the
  // program prints a line starting with it; the limit only ends the wait
  // for one that never does. Returns an id (>= 0) or -1.
  int spawn(const QString &host, const QStringList &command, const QString &readyText = {},
            int timeoutMs = 20000);
  // What a spawned program has printed so far (stdout and stderr).
  QString output(int id);
  void stop(int id);

  // The last failed command and its output.
  QString lastError() const { return m_lastError; }
  void setLastError(const QString &error) { m_lastError = error; }

 private:
  QString m_prefix;
  QStringList m_hosts;
  QString m_lastError;
  std::vector<std::unique_ptr<QProcess>> m_processes;
  std::vector<QString> m_processOutput;
};

// tracer -- r1 -- ... -- rN -- target. Link i joins node i and node i+1
// on 198.18.i.0/24: the left node is .1, the right node .2. Neither the
// routers nor the target rate-limit their ICMP errors.
class ChainLab {
 public:
  ChainLab(const QString &tag, int routers);
  bool ok() const { return m_ok; }
  Lab &lab() { return m_lab; }

  QString tracer() const { return m_nodes.front(); }
  QString target() const { return m_nodes.back(); }
  QString router(int i) const { return m_nodes[size_t(i)]; }  // 1..routers
  int routers() const { return int(m_nodes.size()) - 2; }

  QString tracerAddress() const { return "198.18.0.1"; }
  QString targetAddress() const;
  // The address router i answers from toward the tracer.
  QString routerAddress(int i) const;

  // Scenarios. Each adds its own nftables table, route or program, so they
  // combine; all of it goes with the namespaces.

  // Router k sends no ICMP time-exceeded.
  bool silenceRouter(int k);
  // Router k forwards toward the target only TCP segments whose one flag
  // among SYN, ACK, FIN and RST is SYN; ICMP errors still pass back.
  bool synOnlyFirewall(int k);
  // Router k answers whatever it would forward toward the target with
  // ICMP destination unreachable, administratively prohibited (code 13).
  bool prohibitAt(int k);
  // Router k drops about `percent` percent of what it forwards toward the target.
  bool lossAt(int k, int percent);
  // Router k hides the hosts on its left behind its right address.
  bool masqueradeAt(int k);

  // A TCP listener on the target; returns the Lab process id or -1.
  int listenAtTarget(int port);
  // The target silently drops TCP SYN segments.
  bool dropSynAtTarget();
  // The target silently drops ICMP echo requests.
  bool dropEchoAtTarget();
  // The target silently drops TCP segments with FIN and without SYN; a
  // SYN+ACK segment still gets the kernel's RST.
  bool dropFinAtTarget();

  // lab_responder answers for the target's address instead of its kernel,
  // which no longer sees anything sent to that address. `options` are the
  // responder's own (--answer, --hostile, --reused-ttl, ...). Returns the
  // Lab process id or -1.
  int respondAtTarget(const QStringList &options);
  // lab_responder on router k answers every probe toward the target in
  // addition to the router itself, sending its replies as frames straight
  // to the router's left neighbour; give it --from for their source.
  int injectAtRouter(int k, const QStringList &options);

  // After `delayMs` the tracer loses its route into the lab.
  bool removeTracerRouteAfter(int delayMs);

  // Router k holds what it forwards toward the target for `ms`
  // milliseconds (lab_delay_line on a tun device, reached by policy
  // routing), still as one hop. Replies toward the tracer and the router's
  // own packets are not held.
  bool delayAt(int k, int ms);
  // The tracer reaches the lab through a tun device "tun0" with an address
  // of its own, as a VPN client does: the route into the lab goes through
  // tun0 from tracerTunAddress(), and lab_delay_line carries what enters
  // tun0 out of the real link after `delayMs`. Replies come back straight
  // over the link.
  bool tracerViaTun(int delayMs);
  QString tracerTunAddress() const { return "198.19.255.1"; }

  // Sets up a scenario by name, for test tables: "plain", "silent:K",
  // "synonly:K", "prohibit:K", "loss:K:PERCENT", "masquerade:K",
  // "listen:PORT", "dropsyn", "dropecho", "dropfin", "reused" (a target with
  // the reused-TTL bug), "delay:K:MS", "tun:MS".
  bool apply(const QString &scenario);

 private:
  bool check(int k) const { return m_ok && k >= 1 && k <= routers(); }

  Lab m_lab;
  std::vector<QString> m_nodes;
  bool m_ok = false;
};

// tracer -- r1 =(ra | rb)= r3 -- target: two parallel routers at TTL 2.
//   link 0 198.18.0.0/24 tracer-r1, link 1 198.18.1.0/24 r1-ra,
//   link 2 198.18.2.0/24 r1-rb, link 3 198.18.3.0/24 ra-r3,
//   link 4 198.18.4.0/24 rb-r3, link 5 198.18.5.0/24 r3-target
// (left node .1, right node .2). Replies from r3 go back through ra.
class EcmpLab {
 public:
  enum class Balance {
    PerFlow,    // a multipath route hashing addresses and ports
    PerPacket,  // r1 alternates the packets that expire at the branches
  };
  EcmpLab(const QString &tag, Balance balance);
  bool ok() const { return m_ok; }
  Lab &lab() { return m_lab; }

  QString tracer() const { return m_tracer; }
  QString target() const { return m_target; }
  QString targetAddress() const { return "198.18.5.2"; }
  // The repliers of TTL 1, 2 (both branches) and 3.
  QString firstRouterAddress() const { return "198.18.0.2"; }
  QStringList branchAddresses() const { return {"198.18.1.2", "198.18.2.2"}; }
  QString lastRouterAddress() const { return "198.18.3.2"; }

 private:
  Lab m_lab;
  QString m_tracer, m_target;
  bool m_ok = false;
};

// Where the lab's own programs were built.
QString labResponderProgram();
QString labListenProgram();
QString labDelayLineProgram();

// Runs `work` on a thread that has entered the namespace; sockets it opens
// belong to that namespace. Returns false when the namespace cannot be entered.
bool runInNamespace(const QString &ns, const std::function<void()> &work);

// Open file descriptors of this process.
int openDescriptorCount();
