#pragma once
// The route map widget's form: a scroll area filling the widget, holding the label that shows
// the map picture.

class QFrame;
class QGridLayout;
class QLabel;
class QScrollArea;

class Ui_QMapRouterClass {
 public:
  QGridLayout *gridLayout = nullptr;
  QScrollArea *ScrollArea = nullptr;
  QLabel *MapLabel = nullptr;

  void setupUi(QFrame *owner);
  void retranslateUi(QFrame *owner);
};
