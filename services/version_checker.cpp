#include "services/version_checker.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSysInfo>
#include <QTimer>

#include "services/product_web.h"

namespace {

bool WebScheme(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Names under .invalid never resolve (RFC 6761); asking a resolver would only send the name
// out.
bool CannotExist(const QUrl &url) {
  const QString host = url.host().toLower();
  return host == QLatin1String("invalid") || host.endsWith(QLatin1String(".invalid"));
}

// One line of at most kMaxLineBytes bytes with its line end, as read from the body.
QString ReadLine(QBuffer &buffer) {
  return QString::fromUtf8(buffer.readLine(VersionChecker::kMaxLineBytes + 1));
}

}  // namespace

QString VersionChecker::checkAddress = QString::fromLatin1(kVersionCheckUrl);
int VersionChecker::watchdogLimitMs = VersionChecker::kWatchdogMs;

VersionChecker::VersionChecker(QObject *parent)
    : QObject(parent),
      url(checkAddress),
      http(new QNetworkAccessManager(this)),
      timer(new QTimer(this)),
      watchdogMs(watchdogLimitMs) {
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, this, &VersionChecker::timeExpired);
}

VersionChecker::~VersionChecker() {
  // Late answers of the request go nowhere.
  if (reply) {
    reply->disconnect(this);
    reply->abort();
    delete reply;
    reply = nullptr;
  }
}

QString VersionChecker::userAgent() {
  return QStringLiteral("Corvn/%1.%2").arg(kVersionMajor).arg(kVersionMinor) + u' ' +
         QSysInfo::prettyProductName() + QStringLiteral(" Build: %1").arg(kVersionBuild);
}

void VersionChecker::checkVersion() {
  if (started) return;
  started = true;
  StartRequest();
}

void VersionChecker::StartRequest() {
  redirected = false;
  aborted = false;
  body.clear();
  if (!url.isValid() || !WebScheme(url) || CannotExist(url)) {
    // Reported from the event loop, as a network failure would be.
    QTimer::singleShot(0, this, &VersionChecker::Fail);
    return;
  }
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
  request.setRawHeader("Connection", "Keep-Alive");
  // Redirects are followed here, so that each one is checked and bounded.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  reply = http->get(request);
  connect(reply, &QNetworkReply::metaDataChanged, this, &VersionChecker::readResponseHeader);
  connect(reply, &QIODevice::readyRead, this, &VersionChecker::readBody);
  connect(reply, &QNetworkReply::finished, this, &VersionChecker::httpRequestFinished);
  timer->start(watchdogMs);
}

void VersionChecker::readResponseHeader() {
  if (!reply || aborted) return;
  const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!statusValue.isValid()) return;
  const int status = statusValue.toInt();
  if (status == 200) return;
  if (status == 301 || status == 302) {
    const QUrl location = reply->url().resolved(
        QUrl(QString::fromUtf8(reply->rawHeader("Location")), QUrl::StrictMode));
    if (redirects >= kMaxRedirects || !reply->hasRawHeader("Location") || !location.isValid() ||
        !WebScheme(location)) {
      Abort();
      return;
    }
    url = location;
    redirected = true;
    return;
  }
  Abort();
}

void VersionChecker::readBody() {
  if (!reply) return;
  const QByteArray data = reply->readAll();
  if (aborted || redirected) return;  // a redirect's body is not the version file
  body += data;
  if (body.size() > kMaxBodyBytes) Abort();
}

void VersionChecker::timeExpired() {
  Abort();
}

void VersionChecker::Abort() {
  aborted = true;
  // Finishes the request with an error; httpRequestFinished then reports. Queued: the reply
  // must not be aborted from inside its own header or data signal.
  if (reply && reply->isRunning())
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

void VersionChecker::Fail() {
  if (reported) return;
  reported = true;
  emit VersionCheckError();
}

void VersionChecker::httpRequestFinished() {
  timer->stop();
  if (!reply) return;
  if (!aborted && !redirected) readResponseHeader();  // in case no header signal came
  QNetworkReply *done = reply;
  reply = nullptr;
  done->deleteLater();
  if (aborted) {
    Fail();
    return;
  }
  if (redirected) {
    ++redirects;
    StartRequest();
    return;
  }
  if (done->error() != QNetworkReply::NoError) {
    Fail();
    return;
  }
  body += done->readAll();
  const auto lines = versionLines(body);
  if (!lines) {
    Fail();
    return;
  }
  reported = true;
  emit VersionChecked(lines->first, lines->second);
}

std::optional<std::pair<QString, QString>> VersionChecker::versionLines(const QByteArray &body) {
  if (body.size() > kMaxBodyBytes) return std::nullopt;
  QByteArray copy = body;  // the buffer reads its own copy
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  const QString verstr = ReadLine(buffer);
  if (verstr.isEmpty()) return std::nullopt;
  return std::pair{verstr, ReadLine(buffer)};
}
