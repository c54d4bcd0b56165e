// A reverse-name thread: turns queued addresses into host names with the
// system resolver, one at a time, and posts each answer to the lookup
// object as a HostNameAcquiredEvent. The lookup object owns ten of them and
// hands its misses out in turn, so ten slow lookups can run at once.
#pragma once

#include <QStringList>
#include <mutex>

#include "services/worker_base.h"

class GetHostNameThread final : public LookupWorker {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(GetHostNameThread)

 public:
  GetHostNameThread(ASNResolver *resolver, QObject *parent = nullptr);
  ~GetHostNameThread() override;

  // Appends the address and gives the work command; the lookup object asks
  // at most once per address until its answer is in.
  void enqueue(const QString &ip);
  // Takes the queued addresses without looking them up.
  QStringList takeRequests();

  // The official name of a dotted address by the system's reverse lookup;
  // the address itself when there is none or the text is no address.
  static QString reverseName(const QString &ip);

 protected:
  void processQueue() override;

 private:
  std::mutex requestMutex;  // held only while an address is appended or taken
  QStringList requests;     // oldest first
};
