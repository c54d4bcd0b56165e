// A small internet made of Linux network namespaces for the tests: hosts
// and routers joined by veth links, addresses from 198.18.0.0/15. Every
// namespace a Lab makes is removed when the Lab is destroyed, even when a
// test fails; namespaces left by a crashed test run are removed by the
// next Lab.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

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
  // Forwarding on, ICMP rate limit off, reverse-path filter off.
  bool makeRouter(const QString &host);

  // Runs a command inside a host's namespace; output is stdout + stderr.
  bool exec(const QString &host, const QStringList &command, QString *output = nullptr,
            int timeoutMs = 30000);
  // Runs a command in the root namespace.
  bool run(const QStringList &command, QString *output = nullptr, int timeoutMs = 30000);

  // The last failed command and its output.
  QString lastError() const { return m_lastError; }

 private:
  QString m_prefix;
  QStringList m_hosts;
  QString m_lastError;
};

// tracer -- r1 -- ... -- rN -- target. Link i joins node i and node i+1
// on 198.18.i.0/24: the left node is .1, the right node .2.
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

 private:
  Lab m_lab;
  std::vector<QString> m_nodes;
  bool m_ok = false;
};

// Runs `work` on a thread that has entered the namespace; sockets it opens
// belong to that namespace. Returns false when the namespace cannot be entered.
bool runInNamespace(const QString &ns, const std::function<void()> &work);

// Open file descriptors of this process.
int openDescriptorCount();
