// The version checker against a fake version service of ours on loopback: bodies of two lines,
// one line and none, redirects onwards, in a loop and to another scheme, a missing page, a
// server that never answers (with a short watchdog), an oversized body, a closed port, and an
// address under .invalid that is never asked. Every check ends in exactly one signal.
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include "services/version_checker.h"
#include "tests/services/fake_version_server.h"

namespace {

constexpr int kShortWatchdogMs = 700;

struct Outcome {
  int checked = 0;
  int errors = 0;
  QString verstr, build;
};

// Runs one check of address and waits until it has reported (and a little longer, so a second
// report would be seen).
Outcome RunCheck(const QString &address) {
  VersionChecker::checkAddress = address;
  VersionChecker::watchdogLimitMs = kShortWatchdogMs;
  VersionChecker checker;
  QSignalSpy checked(&checker, &VersionChecker::VersionChecked);
  QSignalSpy errors(&checker, &VersionChecker::VersionCheckError);
  checker.checkVersion();
  checker.checkVersion();  // a second start while one runs does nothing
  [&] { QTRY_VERIFY_WITH_TIMEOUT(checked.size() + errors.size() > 0, 15000); }();
  QTest::qWait(150);
  Outcome outcome{int(checked.size()), int(errors.size()), {}, {}};
  if (!checked.isEmpty()) {
    outcome.verstr = checked.first().at(0).toString();
    outcome.build = checked.first().at(1).toString();
  }
  return outcome;
}

}  // namespace

class TstVersionChecker : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    VersionChecker::checkAddress = QString();
    VersionChecker::watchdogLimitMs = VersionChecker::kWatchdogMs;
  }

  void defaults() {
    // Restored by cleanup() the way the program starts.
    QCOMPARE(VersionChecker::kWatchdogMs, 20000);
    VersionChecker::checkAddress = QStringLiteral("http://www.corvane.invalid/versioncheck/");
    VersionChecker checker;
    QCOMPARE(checker.url.toString(), QStringLiteral("http://www.corvane.invalid/versioncheck/"));
    QVERIFY(VersionChecker::userAgent().startsWith(QStringLiteral("Corvn/2.7 ")));
    QVERIFY(VersionChecker::userAgent().endsWith(QStringLiteral(" Build: 177")));
  }

  void againstFakeServer_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("verstr");
    QTest::addColumn<QString>("build");
    QTest::addColumn<QStringList>("asked");  // the paths requested, in order
    QTest::newRow("two lines") << "/two" << true << "2.8\r\n"
                               << "181\r\n"
                               << QStringList{"/two"};
    QTest::newRow("one line") << "/one" << true << "3.0\n"
                              << "" << QStringList{"/one"};
    QTest::newRow("empty body") << "/empty" << false << ""
                                << "" << QStringList{"/empty"};
    QTest::newRow("404") << "/missing" << false << ""
                         << "" << QStringList{"/missing"};
    QTest::newRow("302 onwards, five times")
        << "/hop/5" << true << "2.8\r\n"
        << "181\r\n"
        << QStringList{"/hop/5", "/hop/4", "/hop/3", "/hop/2", "/hop/1", "/hop/0"};
    QTest::newRow("a sixth redirect is not followed")
        << "/hop/6" << false << ""
        << "" << QStringList{"/hop/6", "/hop/5", "/hop/4", "/hop/3", "/hop/2", "/hop/1"};
    QTest::newRow("302 to itself")
        << "/loop" << false << ""
        << "" << QStringList{"/loop", "/loop", "/loop", "/loop", "/loop", "/loop"};
    QTest::newRow("302 to ftp") << "/ftp" << false << ""
                                << "" << QStringList{"/ftp"};
    QTest::newRow("silence: the watchdog") << "/silent" << false << ""
                                           << "" << QStringList{"/silent"};
    QTest::newRow("huge body") << "/huge" << false << ""
                               << "" << QStringList{"/huge"};
  }
  void againstFakeServer() {
    QFETCH(QString, path);
    QFETCH(bool, succeeds);
    QFETCH(QString, verstr);
    QFETCH(QString, build);
    QFETCH(QStringList, asked);
    FakeVersionServer server;
    QVERIFY2(server.ok(), "the fake version service did not start");
    const Outcome outcome = RunCheck(server.url(path));
    QCOMPARE(outcome.checked, succeeds ? 1 : 0);
    QCOMPARE(outcome.errors, succeeds ? 0 : 1);
    QCOMPARE(outcome.verstr, verstr);
    QCOMPARE(outcome.build, build);

    const QStringList requests = server.requests();
    QStringList paths;
    for (const QString &request : requests) paths << request.section(u' ', 1, 1);
    QCOMPARE(paths, asked);
    // Every request, the redirected ones too, carries the same header fields.
    for (const QString &request : requests) {
      const QStringList fields = request.split(QStringLiteral(" | "));
      QVERIFY2(fields.first().endsWith(QStringLiteral(" HTTP/1.1")), qPrintable(request));
      QVERIFY2(fields.contains(QStringLiteral("User-Agent: ") + VersionChecker::userAgent()),
               qPrintable(request));
      QVERIFY2(fields.contains(QStringLiteral("Host: 127.0.0.1:%1").arg(server.port)),
               qPrintable(request));
      QVERIFY2(fields.contains(QStringLiteral("Connection: Keep-Alive")), qPrintable(request));
    }
  }

  void closedPortFails() {
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    const Outcome outcome = RunCheck(QStringLiteral("http://127.0.0.1:%1/two").arg(port));
    QCOMPARE(outcome.checked, 0);
    QCOMPARE(outcome.errors, 1);
  }

  // Names under .invalid never resolve: the check fails without asking anyone, and not before
  // the caller has had the chance to connect.
  void placeholderHostFailsAtOnce_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("product host") << "http://www.corvane.invalid/versioncheck/";
    QTest::newRow("bare invalid") << "http://invalid/versioncheck/";
    QTest::newRow("not a web scheme") << "ftp://127.0.0.1/versioncheck/";
  }
  void placeholderHostFailsAtOnce() {
    QFETCH(QString, address);
    VersionChecker::checkAddress = address;
    VersionChecker checker;
    QSignalSpy errors(&checker, &VersionChecker::VersionCheckError);
    checker.checkVersion();
    QCOMPARE(errors.size(), 0);
    QTRY_COMPARE(errors.size(), 1);
  }

  // A checker destroyed while its request waits reports nothing and leaves nothing behind.
  void destroyedWhileWaiting() {
    FakeVersionServer server;
    QVERIFY(server.ok());
    VersionChecker::checkAddress = server.url(QStringLiteral("/silent"));
    VersionChecker::watchdogLimitMs = 300;
    int signals_ = 0;
    {
      VersionChecker checker;
      connect(&checker, &VersionChecker::VersionChecked, this, [&] { ++signals_; });
      connect(&checker, &VersionChecker::VersionCheckError, this, [&] { ++signals_; });
      checker.checkVersion();
      QTRY_COMPARE(server.requests().size(), 1);
    }
    QTest::qWait(600);
    QCOMPARE(signals_, 0);
  }
};

QTEST_GUILESS_MAIN(TstVersionChecker)
#include "tst_version_checker.moc"
