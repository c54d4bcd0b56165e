#pragma once
// The small sheet that asks for the length of a timed trace (hours, minutes, seconds).

#include <QDialog>

class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

class TimeTypeDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TimeTypeDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

  QVBoxLayout *vboxLayout = nullptr;
  QGroupBox *groupBox = nullptr;
  QHBoxLayout *hboxLayout = nullptr;
  QSpinBox *HourSpinBox = nullptr;
  QSpinBox *MinSpinBox = nullptr;
  QSpinBox *SecSpinBox = nullptr;
  QHBoxLayout *hboxLayout1 = nullptr;
  QPushButton *OkButton = nullptr;
  QPushButton *CancelButton = nullptr;
};
