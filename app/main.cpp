// Corvane's entry point: the application object, the first main window and the event loop.
#include <QApplication>
#include <QIcon>

#include "app/main_form.h"
#include "resources/images_resources.h"

void InitMapResources();

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("HALVICK"));
  QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
  InitImageResources();
  InitMapResources();
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/new/common/Resources/largecrvicon.png")));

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
