#pragma once
// Asks the product's web service which version is current: one GET of a small text file whose
// first two lines are the version and the build. Redirects are followed a few times, a
// watchdog gives up on a silent server, and every check ends in exactly one of the two
// signals. GUI thread only; one check per object.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

class VersionChecker final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(VersionChecker)

 public:
  static constexpr int kWatchdogMs = 20000;
  static constexpr int kMaxRedirects = 5;
  // A version file is two short lines; a longer body is not one.
  static constexpr qsizetype kMaxBodyBytes = 4096;
  static constexpr qsizetype kMaxLineBytes = 1023;

  // Where new checkers ask and how long they wait: the product's service and 20 s, unless a
  // test points them at a server of its own.
  static QString checkAddress;
  static int watchdogLimitMs;

  explicit VersionChecker(QObject *parent = nullptr);
  ~VersionChecker() override;

  // Starts the check; a second call while one runs or after it has ended does nothing.
  void checkVersion();

  // "Corvn/2.7 <system name> Build: 177".
  static QString userAgent();

  // verstr and build from a whole body: its first two lines, each cut to kMaxLineBytes bytes
  // with its line end; none for a body that is oversized or whose first line is empty.
  static std::optional<std::pair<QString, QString>> versionLines(const QByteArray &body);

  QUrl url;  // the address asked next; a redirect replaces it
  int redirects = 0;

 signals:
  // verstr and build are the body's first two lines with their line ends; build is empty when
  // the body has one line.
  void VersionChecked(QString verstr, QString build);
  // The check ended without a version: no connection, a bad status, a bad or too many
  // redirects, no complete answer in time, an empty or oversized body, or an address that
  // cannot exist.
  void VersionCheckError();

 private slots:
  void httpRequestFinished();
  void readResponseHeader();
  void readBody();
  void timeExpired();

 private:
  void StartRequest();
  void Abort();
  void Fail();

  QNetworkAccessManager *http = nullptr;
  QNetworkReply *reply = nullptr;
  QTimer *timer = nullptr;
  int watchdogMs = kWatchdogMs;
  QByteArray body;
  bool started = false;
  bool reported = false;
  bool aborted = false;
  bool redirected = false;
};
