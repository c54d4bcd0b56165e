#include "report/control/target_text.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QRegularExpression>
#include <QUrl>
#include <array>
#include <climits>

namespace {

bool IsUnsignedDecimal(const QString &text) {
  static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
  return digits.match(text).hasMatch();
}

// A decimal port text; large numbers are kept large (the port box clamps them).
int PortNumber(const QString &text, bool *ok) {
  const qlonglong value = text.toLongLong(ok);
  if (!*ok) {
    // Digits only but too long for 64 bits.
    *ok = IsUnsignedDecimal(text);
    return *ok ? INT_MAX : 0;
  }
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return int(value);
}

}  // namespace

TargetText SplitTargetText(const QString &typed) {
  const QString text = typed.trimmed();
  TargetText out;
  // The parser keeps scheme, host and path even where it calls the text invalid (as for
  // "1.2.3.4:25" or a port out of range); the rules below need only those.
  const QUrl url(text, QUrl::TolerantMode);
  QString scheme = url.scheme();
  QString path = url.path();
  QString host = url.host();
  int port = url.port(-1);

  // "name:8080" reads as scheme "name" and path "8080". The name is taken as typed: the URL
  // parser lower-cases schemes.
  if (!scheme.isEmpty() && IsUnsignedDecimal(path)) {
    bool ok = false;
    port = PortNumber(path, &ok);
    host = text.left(text.indexOf(QLatin1Char(':')));
    scheme.clear();
    path.clear();
  }
  // "1.2.3.4:25" has no scheme (a scheme cannot begin with a digit) and stays a path;
  // "mailto:u@d:25" has a scheme but no host. A text with a host of its own keeps the colons
  // of its path ("http://h/a:b").
  const int colon = path.indexOf(QLatin1Char(':'));
  if (host.isEmpty() && colon >= 0) {
    host = path.left(colon);
    bool ok = false;
    port = PortNumber(path.mid(colon + 1), &ok);
    if (!ok) port = 0;
    path.clear();
  }
  out.host = host.isEmpty() ? path : host;
  out.port = port;
  out.scheme = scheme;
  return out;
}

std::optional<int> ServicePort(const QString &service, const char *protocol) {
  if (service.isEmpty()) return std::nullopt;
  const QByteArray name = service.toLocal8Bit();
  servent entry{};
  servent *found = nullptr;
  std::array<char, 4096> buffer{};
  if (getservbyname_r(name.constData(), protocol, &entry, buffer.data(), buffer.size(), &found) !=
          0 ||
      !found)
    return std::nullopt;
  return int(ntohs(uint16_t(found->s_port)));
}

std::optional<QString> ResolveTargetAddress(const QString &host) {
  if (host.isEmpty()) return std::nullopt;
  const QByteArray name = host.toLocal8Bit();
  if (name.contains('\0')) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;  // one answer per address
  addrinfo *answers = nullptr;
  if (getaddrinfo(name.constData(), nullptr, &hints, &answers) != 0 || !answers)
    return std::nullopt;
  char text[INET_ADDRSTRLEN] = {};
  const auto *address = reinterpret_cast<const sockaddr_in *>(answers->ai_addr);
  const bool ok = inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
  freeaddrinfo(answers);
  if (!ok) return std::nullopt;
  return QString::fromLatin1(text);
}
