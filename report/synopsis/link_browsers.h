// Two rich-text browsers that decide what a click on a link does. ExtTextBrowser hands web
// links (http and https with a host) to the desktop's browser and follows links without a
// host itself; FunTextBrowser turns the program's own "execscript.fun" links into its
// ExecScript signal and follows nothing else.
#pragma once

#include <QEvent>
#include <QList>
#include <QPair>
#include <QString>
#include <QTextBrowser>
#include <QUrl>

// Carries a followed command link to the browser's next turn of the event loop.
class ExecScriptEvent final : public QEvent {
 public:
  static constexpr QEvent::Type kType = QEvent::Type(5000);
  ExecScriptEvent() : QEvent(kType) {}
  QString name;
  QList<QPair<QString, QString> > Params;
};

class ExtTextBrowser final : public QTextBrowser {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ExtTextBrowser)

 public:
  explicit ExtTextBrowser(QWidget *parent = nullptr);

 public slots:
  void setSource(const QUrl &name);

 protected:
  void doSetSource(const QUrl &name, QTextDocument::ResourceType type) override;
};

class FunTextBrowser final : public QTextBrowser {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(FunTextBrowser)

 public:
  explicit FunTextBrowser(QWidget *parent = nullptr);

  // The command of a link: its "name" item (none when the link is no command link) and the
  // link's other items in order.
  static bool ParseCommandLink(const QUrl &url, QString &name,
                               QList<QPair<QString, QString> > &params);

 public slots:
  void setSource(const QUrl &name);

 signals:
  void ExecScript(QString name, QList<QPair<QString, QString> > Params);

 protected:
  bool event(QEvent *e) override;
  void doSetSource(const QUrl &name, QTextDocument::ResourceType type) override;
};
