// Corvane's entry point: the application object, the first main window and the event loop.
#include <QApplication>

#include "app/application_setup.h"
#include "app/main_form.h"

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  SetUpApplication();

  // Raw sockets are not checked here: a trace without the right fails with the engine's error.
  int result = 0;
  {
    MainForm window(nullptr, {}, nullptr);
    window.show();
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, &QCoreApplication::quit);
    result = app.exec();
    // Windows opened with File > New go first, oldest first; the first window follows.
    MainForm::DestroyOpenedWindows();
  }
  return result;
}
