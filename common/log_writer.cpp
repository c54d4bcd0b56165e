#include "common/log_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <atomic>
#include <cerrno>
#include <mutex>

namespace {

std::atomic<int> logLevel{0};

// Serializes the open-write-close of concurrent callers, so lines never interleave.
std::mutex &LogMutex() {
  static std::mutex mutex;
  return mutex;
}

bool WriteAll(int fd, const QByteArray &bytes) {
  const char *data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, size_t(left));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    left -= written;
  }
  return true;
}

}  // namespace

void WriteLog(int level, const QString &text) {
  const int current = logLevel.load(std::memory_order_relaxed);
  if (current == 0 || level > current) return;

  // One instant for both name and stamp, so a line written at midnight lands in its own day.
  const QDateTime now = QDateTime::currentDateTime();
  const QByteArray line = (LogTimeStamp(now) + u'\t' + text + u'\n').toUtf8();
  const QByteArray path = LogFileName(now).toLocal8Bit();

  std::lock_guard<std::mutex> lock(LogMutex());
  // O_NOFOLLOW: a link planted under the log's name must not redirect the write elsewhere.
  // O_NONBLOCK: a FIFO in its place must not hang the caller; only regular files are written.
  const int fd = ::open(path.constData(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
    WriteAll(fd, line);  // one write call for the whole line unless the system splits it
  ::close(fd);
}

void SetLogLevel(int level) {
  logLevel.store(level < 0 ? 0 : level > 10 ? 10 : level);
}

int LogLevel() {
  return logLevel.load();
}

// C-locale names read the same on every system.
QString LogFileName(const QDateTime &moment) {
  return QStringLiteral("corvn") + QLocale::c().toString(moment.date(), u"yyyyMMdd") +
         QStringLiteral(".log");
}

QString LogTimeStamp(const QDateTime &moment) {
  return QLocale::c().toString(moment, u"ddd MMM d HH:mm:ss yyyy");
}
