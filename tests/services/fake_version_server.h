/*
 * Starts the helper in the constructor with port 0, so the system picks a free port, and reads the
 * port from the first line the helper prints; ok() is false when that fails. url() and requests()
 * both rely on that port and on the record file kept in the temporary folder, which lives exactly
 * as long as the object.
 */
#pragma once
// Runs tests/lab/fake_version_http on a free loopback port for the duration of a test, and
// reads back the requests it recorded.
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

class FakeVersionServer {
 public:
  FakeVersionServer() {
    process.setProgram(QStringLiteral(CORVANE_FAKE_VERSION));
    process.setArguments(
        {"--listen", "127.0.0.1", "--port", "0", "--record", recordPath(), "--bytes", "1048576"});
    process.start();
    if (!process.waitForStarted(5000)) return;
    QByteArray out;
    while (!out.contains('\n') && process.waitForReadyRead(5000)) out += process.readAll();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("listening 127\\.0\\.0\\.1:(\\d+)")).match(out);
    if (m.hasMatch()) port = m.captured(1).toInt();
  }
  // Members are destroyed in reverse order, so the process is torn down before the temporary
  // folder and its record file.
  ~FakeVersionServer() {
    process.kill();
    process.waitForFinished(5000);
  }
  FakeVersionServer(const FakeVersionServer &) = delete;
  FakeVersionServer &operator=(const FakeVersionServer &) = delete;

  bool ok() const { return port > 0; }
  QString url(const QString &path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
  }
  // One entry per request: the header lines joined by " | ".
  QStringList requests() const {
    QFile f(recordPath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }

  int port = 0;

 private:
  QString recordPath() const { return folder.filePath(QStringLiteral("requests.rec")); }

  QTemporaryDir folder;
  QProcess process;
};
