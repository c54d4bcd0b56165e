#include "services/dns_query.h"

#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>

#include <QCoreApplication>
#include <QEvent>
#include <QUrl>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "services/dns_answer.h"

namespace {

// The largest DNS message; a longer answer could not have come.
constexpr int kAnswerBuffer = 65536;

QByteArray WireName(const QString &name) {
  const QByteArray ace = QUrl::toAce(name);
  // Not a valid international name: asked as it was typed, and the server will say no.
  return ace.isEmpty() ? name.toUtf8() : ace;
}

}  // namespace

DnsRecordLists QueryDnsRecords(const QString &name, DnsQuery::RecordType type) {
  DnsRecordLists lists;
  const QByteArray wire = WireName(name);
  if (wire.contains('\0')) return lists;
  // A state of this thread's own: res_nquery reads the resolver configuration afresh and shares
  // nothing with other threads.
  struct __res_state state;
  std::memset(&state, 0, sizeof state);
  if (res_ninit(&state) != 0) {
    res_nclose(&state);
    return lists;
  }
  std::vector<unsigned char> answer(kAnswerBuffer);
  const int length = res_nquery(&state, wire.constData(), ns_c_in,
                                type == DnsQuery::RecordType::Mx ? ns_t_mx : ns_t_a, answer.data(),
                                int(answer.size()));
  res_nclose(&state);
  // No answer (no such name, no such record, no server) or one longer than the buffer.
  if (length <= 0 || length > int(answer.size())) return lists;
  const DnsAnswer decoded = DecodeDnsAnswer(answer.data(), std::size_t(length));
  if (decoded.status != DnsAnswerStatus::Ok || decoded.rcode != 0) return lists;
  if (type == DnsQuery::RecordType::Mx) {
    for (const DnsMxRecord &mx : decoded.mx)
      lists.mailServers.append(MailServer{QString::fromLatin1(mx.host), mx.preference});
  } else {
    for (const DnsIPv4 &a : decoded.a)
      lists.addresses.append(QHostAddress(quint32(a[0]) << 24 | quint32(a[1]) << 16 |
                                          quint32(a[2]) << 8 | quint32(a[3])));
  }
  return lists;
}

namespace {

// The answer, from the query's thread to the query.
class AnswerEvent final : public QEvent {
 public:
  explicit AnswerEvent(const DnsRecordLists &records) : QEvent(type()), records(records) {}
  static QEvent::Type type() {
    static const auto registered = QEvent::Type(QEvent::registerEventType());
    return registered;
  }
  const DnsRecordLists records;
};

}  // namespace

// What the query's thread shares with the query: whom to tell, null once the query is gone.
struct DnsQuery::Channel {
  std::mutex mutex;
  DnsQuery *receiver = nullptr;
};

DnsQuery::DnsQuery(const QString &name, RecordType type, QObject *parent)
    : QObject(parent), m_name(name), m_type(type), m_channel(std::make_shared<Channel>()) {
  m_channel->receiver = this;
  const std::shared_ptr<Channel> channel = m_channel;
  const auto deliver = [channel](const DnsRecordLists &records) {
    std::lock_guard lock(channel->mutex);
    // Posted even when it runs on the query's own thread: the answer always comes from the
    // event loop, after the caller has started waiting for it.
    if (channel->receiver) QCoreApplication::postEvent(channel->receiver, new AnswerEvent(records));
  };
  try {
    std::thread([deliver, name, type] { deliver(QueryDnsRecords(name, type)); }).detach();
  } catch (const std::system_error &) {
    // No thread to spare: this one asks, as it would without threads.
    deliver(QueryDnsRecords(name, type));
  }
}

DnsQuery::~DnsQuery() {
  // After this no thread posts to the query; an answer already posted goes with the object's
  // pending events.
  std::lock_guard lock(m_channel->mutex);
  m_channel->receiver = nullptr;
}

bool DnsQuery::event(QEvent *e) {
  if (e->type() != AnswerEvent::type()) return QObject::event(e);
  finish(static_cast<AnswerEvent *>(e)->records);
  return true;
}

void DnsQuery::finish(const DnsRecordLists &records) {
  m_mailServers = records.mailServers;
  m_addresses = records.addresses;
  m_working = false;
  emit resultsReady();
}
