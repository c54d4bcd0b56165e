#include "report/synopsis/link_browsers.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrlQuery>

ExtTextBrowser::ExtTextBrowser(QWidget *parent) : QTextBrowser(parent) {
  // Clicks arrive through setSource; nothing is opened behind the browser's back.
  setOpenLinks(true);
  setOpenExternalLinks(false);
}

void ExtTextBrowser::setSource(const QUrl &name) {
  doSetSource(name, QTextDocument::UnknownResource);
}

void ExtTextBrowser::doSetSource(const QUrl &name, QTextDocument::ResourceType type) {
  if (name.host().isEmpty()) {
    QTextBrowser::doSetSource(name, type);
    return;
  }
  // Only web pages leave the program; any other scheme with a host is dropped.
  const QString scheme = name.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
    QDesktopServices::openUrl(QUrl(name.toString()));
}

FunTextBrowser::FunTextBrowser(QWidget *parent) : QTextBrowser(parent) {
  setOpenLinks(true);
  setOpenExternalLinks(false);
}

bool FunTextBrowser::ParseCommandLink(const QUrl &url, QString &name,
                                      QList<QPair<QString, QString> > &params) {
  if (url.path().toLower() != QLatin1String("execscript.fun")) return false;
  // Items as written: a "+" or an escape in a value stays as the link gave it.
  const QList<QPair<QString, QString> > items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
  qsizetype at = -1;
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (items[i].first == QLatin1String("name")) {
      at = i;
      break;
    }
  }
  if (at < 0 || items[at].second.isEmpty()) return false;
  name = items[at].second;
  params = items;
  params.removeAt(at);
  return true;
}

void FunTextBrowser::setSource(const QUrl &name) {
  doSetSource(name, QTextDocument::UnknownResource);
}

void FunTextBrowser::doSetSource(const QUrl &url, QTextDocument::ResourceType) {
  // Only the program's own command links do anything: the synopsis is built from strangers'
  // DNS and whois data, so no other link may open a file or a page.
  QString name;
  QList<QPair<QString, QString> > params;
  if (!ParseCommandLink(url, name, params)) return;
  auto *event = new ExecScriptEvent;
  event->name = name;
  event->Params = params;
  // Posted, so that the click's own handling ends before a listener refills this document.
  QCoreApplication::postEvent(this, event);
}

bool FunTextBrowser::event(QEvent *e) {
  if (e->type() == ExecScriptEvent::kType) {
    const auto *command = static_cast<ExecScriptEvent *>(e);
    emit ExecScript(command->name, command->Params);
    e->accept();
    return true;
  }
  return QTextBrowser::event(e);
}
