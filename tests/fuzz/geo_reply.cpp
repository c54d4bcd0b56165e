// A geolocation reply of CAIDA NetGeo or the Quillnet page for a batch of asked addresses,
// read line by line as the geolocation thread reads it off the socket. Every position given
// back belongs to an asked address (each asked entry answered at most once, in batch order)
// and is a finite position on the globe; the request names the batch on one line.
#include <arpa/inet.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <cmath>

#include "fuzz_support.h"
#include "services/geo_locator.h"

namespace {

QString dotted(uint32_t address) {
  return QStringLiteral("%1.%2.%3.%4")
      .arg(address >> 24)
      .arg(address >> 16 & 0xFF)
      .arg(address >> 8 & 0xFF)
      .arg(address & 0xFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  const GeoService service = in.bit() ? GeoService::Quillnet : GeoService::NetGeo;
  QStringList asked;
  const int count = in.below(GeoLocator::kBatchSize + 1);
  for (int i = 0; i < count; ++i) {
    switch (in.below(4)) {
      case 0:
        asked.append(asked.isEmpty() ? dotted(in.u32()) : asked.at(in.below(asked.size())));
        break;
      case 1: {
        const std::string_view text = in.shortText();
        asked.append(QString::fromLatin1(text.data(), qsizetype(text.size())));
        break;
      }
      default: asked.append(dotted(in.u32())); break;
    }
  }

  const QByteArray request = GeoLocator::requestText(service, asked);
  FUZZ_CHECK(request.startsWith("GET /"));
  FUZZ_CHECK(request.endsWith("\r\n\r\n"));

  // The rest is the reply: split at LF, each line read as Latin-1, a last piece without LF too.
  GeoReplyParser parser(service, asked);
  const std::string_view reply = in.rest();
  QByteArray pending(reply.data(), qsizetype(reply.size()));
  qsizetype end;
  while ((end = pending.indexOf('\n')) >= 0) {
    parser.feed(QString::fromLatin1(pending.left(end)));
    pending.remove(0, end + 1);
  }
  if (!pending.isEmpty()) parser.feed(QString::fromLatin1(pending));

  const QList<GeoRecord> positions = parser.positions();
  FUZZ_CHECK(positions.size() <= asked.size());
  qsizetype from = 0;  // batch order: each position at a later asked entry than the one before
  for (const GeoRecord &p : positions) {
    FUZZ_CHECK(std::isfinite(p.latitude) && std::isfinite(p.longitude));
    FUZZ_CHECK(std::fabs(p.latitude) <= 90.0 && std::fabs(p.longitude) <= 180.0);
    in_addr a{};
    FUZZ_CHECK(inet_pton(AF_INET, p.ip.toLatin1().constData(), &a) == 1);
    const qsizetype at = asked.indexOf(p.ip, from);
    FUZZ_CHECK(at >= 0);
    from = at + 1;
  }
  return 0;
}
