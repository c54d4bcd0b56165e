// Events from the engine thread to its main window.
#pragma once

#include <QEvent>
#include <QString>

constexpr QEvent::Type SimpleLogEventType = QEvent::Type(QEvent::User + 1);    // 1001
constexpr QEvent::Type VKTExitEventType = QEvent::Type(QEvent::User + 2);      // 1002
constexpr QEvent::Type BeginReportEventType = QEvent::Type(QEvent::User + 3);  // 1003

// One piece of engine output; a line ends with "\n" in the text.
class SimpleLogEvent final : public QEvent {
 public:
  SimpleLogEvent() : QEvent(SimpleLogEventType) {}
  QString text;
  int level = 0;  // 0 trace output, 1 warning, 2 error, 3 whois debug text
  // A message of a background worker (a failed AS lookup), whole in itself: it must never be
  // joined to the pieces of an engine line that is being assembled.
  bool background = false;
};

// The end of a trace pass.
class VKTExitEvent final : public QEvent {
 public:
  VKTExitEvent() : QEvent(VKTExitEventType) {}
  int protocol = 0;
  int errorCode = 0;      // 0: a normal end
  int lastReplyCode = 0;  // -10 nothing answered, -1 target, -2 TTL exceeded, >= 0 unreachable code
  bool targetOpen = false;
  QString statusText;
  QString errorMessage;
  int sessId = -1;  // the report model's session id of the pass
};

// The results of the pass are about to be written into the report model.
class BeginReportEvent final : public QEvent {
 public:
  BeginReportEvent() : QEvent(BeginReportEventType) {}
  int sessId = -1;  // the report model's session id of the pass
};
