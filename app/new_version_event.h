#pragma once
// Posted by a main window to itself when the start-up version check found a newer version.

#include <QEvent>
#include <QString>

class NewVersionEvent final : public QEvent {
 public:
  static constexpr QEvent::Type kType = QEvent::Type(3001);
  NewVersionEvent() : QEvent(kType) {}

  QString version;  // the newer version's text, trimmed
};
