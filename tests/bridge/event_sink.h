// A stand-in for the main window: keeps every event the engine thread posts.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QString>
#include <vector>

#include "services/engine_events.h"

class EventSink final : public QObject {
  Q_OBJECT
 public:
  // Holds the text and level of one SimpleLogEvent.
  struct Log {
    QString text;
    int level;
  };
  std::vector<Log> logs;
  // Posted events are deleted by Qt after dispatch, so each field is copied into a new event of
  // its own.
  std::vector<VKTExitEvent> exits;  // copies
  int beginReports = 0;
  // Every type is recorded, including types passed on to QObject::event.
  std::vector<int> order;  // event types in arrival order

  // Joins the kept texts in arrival order. A negative level, which is the default, takes every
  // level.
  QString text(int level = -1) const {
    QString all;
    for (const Log &l : logs) {
      if (level < 0 || l.level == level) all += l.text;
    }
    return all;
  }
  // Delivers, on the calling thread, the events already posted to this object and no others. Tests
  // call it after the handlers under test have posted.
  void deliver() { QCoreApplication::sendPostedEvents(this); }

 protected:
  // The three known types return true so they count as handled. Any other type still goes into
  // order.
  bool event(QEvent *e) override {
    order.push_back(int(e->type()));
    if (e->type() == SimpleLogEventType) {
      auto *l = static_cast<SimpleLogEvent *>(e);
      logs.push_back({l->text, l->level});
      return true;
    }
    if (e->type() == VKTExitEventType) {
      const auto *x = static_cast<VKTExitEvent *>(e);
      VKTExitEvent copy;
      copy.protocol = x->protocol;
      copy.errorCode = x->errorCode;
      copy.lastReplyCode = x->lastReplyCode;
      copy.targetOpen = x->targetOpen;
      copy.statusText = x->statusText;
      copy.errorMessage = x->errorMessage;
      exits.push_back(copy);
      return true;
    }
    if (e->type() == BeginReportEventType) {
      ++beginReports;
      return true;
    }
    return QObject::event(e);
  }
};
