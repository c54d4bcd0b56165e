#include "report/output/export_files.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QStringConverter>
#include <QTemporaryDir>
#include <QTextStream>
#include <memory>

namespace {

QString Tr(const char *text) {
  return QCoreApplication::translate("ReportTabsFrame", text);
}

// A folder whose files another local user can neither read, plant nor replace.
bool PrivateFolder(const QString &path) {
  const QFileInfo info(path);
  if (!info.isDir() || info.isSymLink() || info.ownerId() != ::geteuid()) return false;
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                          QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther | QFileDevice::ExeOther;
  return !(info.permissions() & others);
}

}  // namespace

bool WriteTextExport(const QString &fileName, const QString &text, QString *reason,
                     QStringConverter::Encoding encoding) {
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
    *reason = file.errorString();
    return false;
  }
  bool written = false;
  {
    QTextStream stream(&file);
    stream.setEncoding(encoding);
    stream << text;
    stream.flush();
    // Checked before close(): a long text goes to the disk past the file's buffer, and the
    // final flush of close() succeeds with nothing left and forgets an earlier failed write.
    written =
        stream.status() == QTextStream::Ok && file.error() == QFileDevice::NoError && file.flush();
  }
  if (!written) {
    *reason = file.errorString();
    return false;
  }
  file.close();
  if (file.error() != QFileDevice::NoError) {
    *reason = file.errorString();
    return false;
  }
  return true;
}

bool WritePngExport(const QString &fileName, const QImage &picture, QString *reason) {
  if (picture.isNull()) {
    *reason = Tr("There is no picture to save.");
    return false;
  }
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    *reason = file.errorString();
    return false;
  }
  QImageWriter writer(&file, "png");
  if (!writer.write(picture)) {
    *reason = file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
    return false;
  }
  file.close();
  if (file.error() != QFileDevice::NoError) {
    *reason = file.errorString();
    return false;
  }
  return true;
}

QString PrivateTemporaryKmlPath(QString *reason) {
  // Kept for the process's life so that the desktop's handler can still read the file.
  static std::unique_ptr<QTemporaryDir> folder;
  if (!folder || !folder->isValid() || !PrivateFolder(folder->path())) {
    // What stands at the old path now may not be ours: it is left alone, not removed.
    if (folder) folder->setAutoRemove(false);
    folder =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/corvane-kml-XXXXXX"));
    if (!folder->isValid()) {
      *reason = folder->errorString();
      folder.reset();
      return QString();
    }
    if (!PrivateFolder(folder->path())) {
      *reason = Tr("The temporary folder %1 is open to other users.").arg(folder->path());
      folder.reset();
      return QString();
    }
  }
  return folder->filePath(QStringLiteral("crvresult.kml"));
}
