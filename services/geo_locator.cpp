/*
 * Asks a geolocation service for the positions of a batch of addresses and turns its reply into
 * records. processQueue, on the worker thread, takes up to kBatchSize queued requests under
 * requestMutex. query connects with an abortable connect, writes one HTTP/1.0 request and feeds
 * the reply line by line to a GeoReplyParser. The parser's positions() keeps only answered slots
 * with both coordinates in range, and each one is posted to the resolver tagged with the batch's
 * session id. The limits are process-wide and guarded by limitsMutex, so setLimits affects every
 * query that starts later.
 */
#include "services/geo_locator.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <cmath>

#include "services/abortable_connect.h"

namespace {

// Guards currentLimits, which every GeoLocator reads through the static limits().
std::mutex limitsMutex;
GeoLimits currentLimits;

// Both the asked text and the reply's address go through this same conversion, so comparing the
// stored values is enough to match them whatever their byte order.
bool dottedAddress(const QString &text, uint32_t *address) {
  in_addr a{};
  if (inet_pton(AF_INET, text.toLatin1().constData(), &a) != 1) return false;
  *address = a.s_addr;
  return true;
}

QRegularExpression pattern(const char *text) {
  return QRegularExpression(QString::fromLatin1(text), QRegularExpression::CaseInsensitiveOption);
}

// The number of a coordinate line; nothing when it does not parse.
bool coordinate(const QString &text, double *value) {
  bool ok = false;
  const double v = text.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

}  // namespace

// --- reply parsing ---

const GeoReplyParser::Patterns &GeoReplyParser::patterns(GeoService service) {
  // These are static locals, built once on first use, so m_patterns can safely hold a reference to
  // them. The cut pattern keeps the text before the last "<BR>" of a line.
  static const Patterns netGeo{
      pattern("(.*(?=<BR>))"),
      pattern("TARGET\\s*:\\s*(\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3})"),
      pattern("CITY\\s*:\\s*(.*)"),
      pattern("STATE\\s*:\\s*(.*)"),
      pattern("COUNTRY\\s*:\\s*(.*)"),
      pattern("LONG\\s*:\\s*([\\+\\-\\d\\.]+)"),
      pattern("LAT\\s*:\\s*([\\+\\-\\d\\.]+)"),
  };
  // This address pattern is anchored at both ends, so after the cut the whole line must be the IP
  // line; the NetGeo one matches anywhere in the line.
  static const Patterns quillnet{
      pattern("(.*(?=<BR>))"),
      pattern("^IP\\s*:\\s*(\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3})$"),
      pattern("City\\s*:\\s*(.*)"),
      pattern("Region\\s*:\\s*(.*)"),
      pattern("Country\\s*:\\s*(.*)"),
      pattern("Longitude\\s*:\\s*([\\+\\-\\d\\.]+)"),
      pattern("Latitude\\s*:\\s*([\\+\\-\\d\\.]+)"),
  };
  return service == GeoService::Quillnet ? quillnet : netGeo;
}

GeoReplyParser::GeoReplyParser(GeoService service, const QStringList &asked)
    : m_patterns(patterns(service)) {
  for (const QString &ip : asked) {
    Slot slot;
    slot.ip = ip;
    slot.valid = dottedAddress(ip, &slot.address);
    slot.record.ip = ip;
    m_slots.append(slot);
  }
}

void GeoReplyParser::feed(QString line) {
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  // For example, "CITY: Paris<BR>" becomes "CITY: Paris" before any field is matched.
  if (const auto cut = m_patterns.cut.match(line); cut.hasMatch()) line = cut.captured(1);

  if (const auto m = m_patterns.address.match(line); m.hasMatch()) {
    // A record starts. It goes to the first asked slot of that address not
    // answered yet; a record of an address nobody asked, or a repeat, is
    // dropped with its fields.
    m_current = -1;
    uint32_t address = 0;
    if (!dottedAddress(m.captured(1).trimmed(), &address)) return;
    for (qsizetype i = 0; i < m_slots.size(); ++i) {
      Slot &slot = m_slots[i];
      if (slot.valid && !slot.answered && slot.address == address) {
        slot.answered = true;
        m_current = i;
        return;
      }
    }
    return;
  }
  if (m_current < 0) return;  // before the first record, or in a dropped one
  Slot &slot = m_slots[m_current];
  // The first pattern that matches wins, and a repeated field line overwrites the earlier value.
  if (const auto m = m_patterns.city.match(line); m.hasMatch()) {
    slot.record.city = m.captured(1).trimmed();
  } else if (const auto m = m_patterns.region.match(line); m.hasMatch()) {
    slot.record.region = m.captured(1).trimmed();
  } else if (const auto m = m_patterns.country.match(line); m.hasMatch()) {
    slot.record.country = m.captured(1).trimmed();
  } else if (const auto m = m_patterns.longitude.match(line); m.hasMatch()) {
    slot.hasLongitude = coordinate(m.captured(1).trimmed(), &slot.record.longitude);
  } else if (const auto m = m_patterns.latitude.match(line); m.hasMatch()) {
    slot.hasLatitude = coordinate(m.captured(1).trimmed(), &slot.record.latitude);
  }
}

QList<GeoRecord> GeoReplyParser::positions() const {
  QList<GeoRecord> out;
  for (const Slot &slot : m_slots) {
    // A slot that lacks either coordinate is left out, even if its city or country was read.
    if (!slot.answered || !slot.hasLatitude || !slot.hasLongitude) continue;
    // For example, a latitude of 95 or a longitude of -181 drops the whole record.
    if (std::fabs(slot.record.latitude) > 90.0 || std::fabs(slot.record.longitude) > 180.0)
      continue;
    out.append(slot.record);
  }
  return out;
}

// --- the thread ---

GeoLocator::GeoLocator(ASNResolver *resolver, QObject *parent) : LookupWorker(resolver, parent) {}

GeoLocator::~GeoLocator() {
  stopWorker();
}

void GeoLocator::enqueue(const QString &ip, int sessId) {
  {
    std::lock_guard lock(requestMutex);
    requests.append(GeoRequest{ip, sessId});
  }
  // Wakes the worker only after the lock is released, so processQueue can take the request at
  // once.
  wake();
}

QList<GeoRequest> GeoLocator::takeRequests() {
  std::lock_guard lock(requestMutex);
  // Leaves the queue empty; any request appended afterwards stays for the next take.
  return std::exchange(requests, {});
}

void GeoLocator::setLimits(const GeoLimits &limits) {
  std::lock_guard lock(limitsMutex);
  currentLimits = limits;
}

GeoLimits GeoLocator::limits() {
  std::lock_guard lock(limitsMutex);
  return currentLimits;
}

QString GeoLocator::host(GeoService service) {
  return QString::fromLatin1(service == GeoService::Quillnet ? QUILLNET_GEO_HOST : NETGEO_HOST);
}

QByteArray GeoLocator::requestText(GeoService service, const QStringList &asked) {
  const QString path = service == GeoService::Quillnet ? QStringLiteral("/crvquery.who?q=")
                                                       : QStringLiteral("/perl/netgeo.cgi?target=");
  return (QStringLiteral("GET ") + path + asked.join(',') + QStringLiteral(" HTTP/1.0\r\nHost: ") +
          host(service) + QStringLiteral("\r\n\r\n"))
      .toLatin1();
}

QList<GeoRecord> GeoLocator::query(GeoService service, const QStringList &asked,
                                   const std::shared_ptr<AbortSignal> &abort) {
  // The limits are copied once, so a setLimits call during this query does not change it.
  const GeoLimits limit = limits();
  const QDeadlineTimer whole(limit.totalMs);
  const auto within = [&whole](int ms) {
    // Each step's wait is capped by what remains of the whole query. For example, a connectMs of
    // 30000 with 4000 ms left gives 4000, and an expired total gives 0.
    return int(std::max<qint64>(0, std::min<qint64>(ms, whole.remainingTime())));
  };
  // Waits in steps, so a stop request is seen within one step; a wait that fails for another
  // reason than time ends at once.
  const auto waitSteps = [&abort](QTcpSocket &socket, int ms, auto wait) {
    const QDeadlineTimer until(ms);
    for (;;) {
      if ((socket.*wait)(int(std::min<qint64>(kAbortStepMs, until.remainingTime())))) return true;
      if (socket.error() != QAbstractSocket::SocketTimeoutError) return false;
      if (abort->raised() || until.hasExpired()) return false;
    }
  };
  const int fd = ConnectAbortable(host(service), GEO_HTTP_PORT, within(limit.connectMs), abort);
  if (fd < 0) return {};
  QTcpSocket socket;
  if (!socket.setSocketDescriptor(fd)) {
    ::close(fd);
    return {};
  }
  socket.write(requestText(service, asked));
  while (socket.bytesToWrite() > 0) {
    if (!waitSteps(socket, within(limit.connectMs), &QTcpSocket::waitForBytesWritten)) return {};
  }
  if (!waitSteps(socket, within(limit.connectMs), &QTcpSocket::waitForReadyRead)) return {};

  GeoReplyParser parser(service, asked);
  QByteArray pending;
  qint64 total = 0;
  for (;;) {
    // Reads no more than the budget that is left. For example, with maxReply at 1048576 and
    // 1048000 bytes already read, at most 576 more are taken.
    const QByteArray piece = socket.read(limit.maxReply - total);
    total += piece.size();
    pending += piece;
    qsizetype end;
    // Only complete lines are fed; a partial line stays in pending until its newline arrives.
    while ((end = pending.indexOf('\n')) >= 0) {
      parser.feed(QString::fromLatin1(pending.left(end)));
      pending.remove(0, end + 1);
    }
    if (total >= limit.maxReply || whole.hasExpired() || abort->raised()) break;
    // Data that is already buffered is drained before the connection state is checked, so a reply
    // whose sender has closed is still read to its end.
    if (socket.bytesAvailable() > 0) continue;
    if (socket.state() != QAbstractSocket::ConnectedState) break;
    if (!waitSteps(socket, within(limit.pieceMs), &QTcpSocket::waitForReadyRead)) break;
  }
  // A last line without a newline would otherwise be lost.
  if (!pending.isEmpty()) parser.feed(QString::fromLatin1(pending));
  socket.abort();
  return parser.positions();
}

void GeoLocator::processQueue() {
  while (!abortRequested) {
    QStringList asked;
    int sessId = 0;
    {
      std::lock_guard lock(requestMutex);
      if (requests.isEmpty()) return;
      // Removes at most kBatchSize requests per pass; the rest wait for the next turn of the outer
      // loop.
      while (!requests.isEmpty() && asked.size() < kBatchSize) {
        const GeoRequest request = requests.takeFirst();
        asked << request.ip;
        sessId = request.sessId;  // the last request of the batch wins
      }
    }
    const GeoService service = geoFromQuillnet ? GeoService::Quillnet : GeoService::NetGeo;
    const QList<GeoRecord> found = query(service, asked, abortSignal);
    if (abortRequested) return;  // the query was cut short: its batch is not answered
    // exchange(false) clears the flag, so only one unavailable event is posted until the resolver
    // arms it again.
    if (found.isEmpty() && resolver->reportGeoUnavailable.exchange(false))
      QCoreApplication::postEvent(resolver, new GeoUnavailableEvent(sessId));
    for (GeoRecord record : found) {
      record.sessId = sessId;
      QCoreApplication::postEvent(resolver, new GeoLocatedEvent(record));
    }
  }
}
