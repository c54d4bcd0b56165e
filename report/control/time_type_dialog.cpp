/*
 * Builds the timed-trace length dialog in code: a fixed-size window with hour, minute and second
 * spin boxes in a group box above Accept and Cancel buttons. Accept closes it through accept and
 * Cancel through reject, so a caller reads the three boxes after exec returns Accepted.
 */
#include "report/control/time_type_dialog.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QString Tr(const char *text) {
  return QCoreApplication::translate("TimeTypeDialogClass", text);
}

// The range is set before the value, so a start value above the spin box's default maximum of 99
// would not be clamped.
QSpinBox *NewSpinBox(QWidget *parent, const char *name, int maximum, int value) {
  auto *box = new QSpinBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setRange(0, maximum);
  box->setValue(value);
  return box;
}

}  // namespace

TimeTypeDialog::TimeTypeDialog(QWidget *parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
  setObjectName(QStringLiteral("TimeTypeDialogClass"));
  setWindowTitle(Tr("Type time of trace"));
  // Equal minimum and maximum sizes keep the user from resizing the dialog.
  setMinimumSize(220, 120);
  setMaximumSize(220, 120);
  resize(220, 120);

  vboxLayout = new QVBoxLayout(this);
  vboxLayout->setObjectName(QStringLiteral("vboxLayout"));
  groupBox = new QGroupBox(Tr("Time of trace (hh:mm:ss)"), this);
  groupBox->setObjectName(QStringLiteral("groupBox"));
  hboxLayout = new QHBoxLayout(groupBox);
  hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
  // 60 minutes and 60 seconds are allowed on purpose: 0:60:00 reads as an hour.
  HourSpinBox = NewSpinBox(groupBox, "HourSpinBox", 1000, 0);
  // The dialog opens at ten minutes (0:10:00).
  MinSpinBox = NewSpinBox(groupBox, "MinSpinBox", 60, 10);
  SecSpinBox = NewSpinBox(groupBox, "SecSpinBox", 60, 0);
  hboxLayout->addWidget(HourSpinBox);
  hboxLayout->addWidget(MinSpinBox);
  hboxLayout->addWidget(SecSpinBox);
  vboxLayout->addWidget(groupBox);

  hboxLayout1 = new QHBoxLayout();
  hboxLayout1->setObjectName(QStringLiteral("hboxLayout1"));
  OkButton = new QPushButton(Tr("Accept"), this);
  OkButton->setObjectName(QStringLiteral("OkButton"));
  // As the default button, it is the one Enter presses while a spin box has focus.
  OkButton->setDefault(true);
  CancelButton = new QPushButton(Tr("Cancel"), this);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  hboxLayout1->addWidget(OkButton);
  hboxLayout1->addWidget(CancelButton);
  vboxLayout->addLayout(hboxLayout1);

  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}
