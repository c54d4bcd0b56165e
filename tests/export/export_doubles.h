#pragma once
// Stand-ins for what an export asks of the person, the desktop and the network: the save dialog
// answered by the test, the desktop's handler of local files, and positions answered into the
// lookup object's cache.
#include <QCoreApplication>
#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include "report/output/save_file_dialog.h"
#include "services/asn_resolver.h"

struct DialogCall {
  QWidget *parent = nullptr;
  QString title, path, filter;
};

// Answers the save dialog with `answer` and records what it was asked.
class DialogAnswer {
 public:
  explicit DialogAnswer(const QString &answer) {
    SetSaveFileDialog([this, answer](QWidget *parent, const QString &title, const QString &path,
                                     const QString &filter) {
      calls << DialogCall{parent, title, path, filter};
      return answer;
    });
  }
  ~DialogAnswer() { SetSaveFileDialog({}); }
  QList<DialogCall> calls;
};

// Catches what the frame hands to the desktop for a local file.
class FileOpener : public QObject {
  Q_OBJECT
 public:
  FileOpener() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
  ~FileOpener() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  QList<QUrl> opened;
 public slots:
  void open(const QUrl &url) { opened << url; }
};

// The position of `ip`, as the geolocation service would answer it, into the cache of the
// lookup object (ASNResolver::instance, whose workers the test holds).
inline void AnswerPosition(const QString &ip, double longitude, double latitude,
                           const QString &city = QString()) {
  GeoRecord record;
  record.ip = ip;
  record.longitude = longitude;
  record.latitude = latitude;
  record.city = city;
  GeoLocatedEvent event(record);
  QCoreApplication::sendEvent(ASNResolver::instance, &event);
}
