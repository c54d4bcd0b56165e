// The main function of a window test whose program is also its own child: started with `flag`
// first, it runs `childMain` with the remaining arguments (a window scenario, on a fresh
// settings store and the offscreen platform); otherwise it runs the tests, whose children
// inherit the platform.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QStringList>
#include <QtTest>

#include "app/application_setup.h"
#include "tests/settings_sandbox.h"

#define WINDOW_TEST_MAIN(TestClass, flag, childMain)                          \
  int main(int argc, char *argv[]) {                                          \
    if (argc >= 2 && QByteArray(argv[1]) == flag) {                           \
      qputenv("QT_QPA_PLATFORM", "offscreen");                                \
      SettingsSandbox settings;                                               \
      QApplication app(argc, argv);                                           \
      SetUpApplication();                                                     \
      QStringList args;                                                       \
      for (int i = 2; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]); \
      return childMain(args);                                                 \
    }                                                                         \
    SettingsSandbox settings;                                                 \
    qputenv("QT_QPA_PLATFORM", "offscreen");                                  \
    QApplication app(argc, argv);                                             \
    SetUpApplication();                                                       \
    TestClass test;                                                           \
    return QTest::qExec(&test, argc, argv);                                   \
  }
