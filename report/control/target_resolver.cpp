#include "report/control/target_resolver.h"

#include <netdb.h>
#include <sys/socket.h>

#include <QMetaObject>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "report/control/target_text.h"

namespace {

// Read as a number by the resolver, so no name server is asked.
bool NumericHost(const QString &host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo *found = nullptr;
  const QByteArray text = host.toLocal8Bit();
  if (text.contains('\0') || getaddrinfo(text.constData(), nullptr, &hints, &found) != 0)
    return false;
  freeaddrinfo(found);
  return true;
}

}  // namespace

// What the lookup thread shares with the resolver: whom to tell and which lookup is wanted.
struct TargetResolver::Channel {
  std::mutex mutex;
  TargetResolver *receiver = nullptr;  // null once the resolver is gone
  quint64 generation = 0;              // of the lookup whose answer is wanted
};

TargetResolver::TargetResolver(QObject *parent)
    : QObject(parent), m_channel(std::make_shared<Channel>()) {
  m_channel->receiver = this;
}

TargetResolver::~TargetResolver() {
  // After this, no lookup thread posts to this object; an answer already posted is dropped
  // with the object's pending events.
  std::lock_guard lock(m_channel->mutex);
  m_channel->receiver = nullptr;
}

void TargetResolver::start(const QString &host) {
  quint64 generation;
  {
    std::lock_guard lock(m_channel->mutex);
    generation = ++m_channel->generation;
  }
  m_busy = true;
  if (host.isEmpty() || NumericHost(host)) {
    finish(generation, host, ResolveTargetAddress(host).value_or(QString()));
    return;
  }
  const std::shared_ptr<Channel> channel = m_channel;
  try {
    std::thread([channel, generation, host] {
      const QString address = ResolveTargetAddress(host).value_or(QString());
      std::lock_guard lock(channel->mutex);
      TargetResolver *receiver = channel->receiver;
      if (!receiver || channel->generation != generation) return;
      QMetaObject::invokeMethod(
          receiver,
          [receiver, generation, host, address] { receiver->finish(generation, host, address); },
          Qt::QueuedConnection);
    }).detach();
  } catch (const std::system_error &) {
    // No thread to spare: the window waits, as it would without this class.
    finish(generation, host, ResolveTargetAddress(host).value_or(QString()));
  }
}

void TargetResolver::cancel() {
  std::lock_guard lock(m_channel->mutex);
  ++m_channel->generation;
  m_busy = false;
}

void TargetResolver::finish(quint64 generation, const QString &host, const QString &address) {
  {
    std::lock_guard lock(m_channel->mutex);
    if (generation != m_channel->generation) return;  // cancelled after it was posted
  }
  m_busy = false;
  emit resolved(host, address);
}
