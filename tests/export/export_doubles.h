#pragma once
// Stand-ins for what an export asks of the person and the desktop: the save dialog answered by
// the test, and the desktop's handler of local files.
#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include "report/save_file_dialog.h"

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
