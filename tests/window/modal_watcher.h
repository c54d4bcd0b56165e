#pragma once
// Answers the modal dialogs a test provokes: each one that opens is recorded (its class, title
// and text) and handed to a handler that closes it, so a test can check message boxes and
// drive dialogs without a person at the screen.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>

struct SeenDialog {
  QString className;
  QString title;
  QString text;            // a message box's text; empty for other dialogs
  bool plainText = false;  // a message box shows its text as plain text
  QWidget *parent = nullptr;
  Qt::WindowFlags flags;
};

class ModalWatcher : public QObject {
 public:
  // The handler closes the dialog; by default a message box is answered with its default
  // button and any other dialog is rejected.
  explicit ModalWatcher(std::function<void(QDialog *)> handler = {}) : handler(std::move(handler)) {
    connect(&timer, &QTimer::timeout, this, [this] { Poll(); });
    timer.start(10);
  }

  QList<SeenDialog> seen;

 private:
  void Poll() {
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    if (!dialog || dialog->property("answeredByWatcher").toBool()) return;
    dialog->setProperty("answeredByWatcher", true);
    SeenDialog record;
    record.className = QString::fromLatin1(dialog->metaObject()->className());
    record.title = dialog->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
      record.text = box->text();
      record.plainText = box->textFormat() == Qt::PlainText;
    }
    record.parent = dialog->parentWidget();
    record.flags = dialog->windowFlags();
    seen << record;
    if (handler) {
      handler(dialog);
    } else if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
      box->done(QMessageBox::Ok);
    } else {
      dialog->reject();
    }
  }

  std::function<void(QDialog *)> handler;
  QTimer timer;
};
