#include "services/host_name_thread.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <QCoreApplication>

#include "services/asn_resolver.h"

GetHostNameThread::GetHostNameThread(ASNResolver *resolver, QObject *parent)
    : LookupWorker(resolver, parent) {}

GetHostNameThread::~GetHostNameThread() {
  stopWorker();
}

void GetHostNameThread::enqueue(const QString &ip) {
  {
    std::lock_guard lock(requestMutex);
    requests.append(ip);
  }
  wake();
}

QStringList GetHostNameThread::takeRequests() {
  std::lock_guard lock(requestMutex);
  return std::exchange(requests, {});
}

QString GetHostNameThread::reverseName(const QString &ip) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (inet_pton(AF_INET, ip.toLatin1().constData(), &address.sin_addr) != 1) return ip;
  char host[NI_MAXHOST];
  // getnameinfo is reentrant; NI_NAMEREQD makes a missing entry an error
  // instead of the address in text.
  if (getnameinfo(reinterpret_cast<const sockaddr *>(&address), sizeof address, host, sizeof host,
                  nullptr, 0, NI_NAMEREQD) != 0) {
    return ip;
  }
  return QString::fromLatin1(host);
}

void GetHostNameThread::processQueue() {
  while (!abortRequested) {
    QString ip;
    {
      std::lock_guard lock(requestMutex);
      if (requests.isEmpty()) return;
      ip = requests.takeFirst();
    }
    // A dead name server holds the call for many seconds; told to stop, the
    // thread leaves it behind instead of waiting it out.
    const std::optional<QString> name =
        CallAbandonable<QString>(abortSignal, [ip] { return reverseName(ip); });
    if (!name) return;
    QCoreApplication::postEvent(resolver, new HostNameAcquiredEvent(HostNameRecord{ip, *name}));
  }
}
