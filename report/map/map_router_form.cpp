/*
 * Builds the map widget's form on the owner frame: a grid without spacing or margins holding one
 * scroll area, whose scrolled widget is the top-left aligned label that shows the map picture. The
 * three pointers stay null until setupUi runs.
 */
#include "report/map/map_router_form.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMetaObject>
#include <QScrollArea>

void Ui_QMapRouterClass::setupUi(QFrame *owner) {
  if (owner->objectName().isEmpty()) owner->setObjectName(QStringLiteral("QMapRouterClass"));
  owner->resize(400, 300);
  gridLayout = new QGridLayout(owner);
  gridLayout->setObjectName(QStringLiteral("gridLayout"));
  gridLayout->setSpacing(0);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  ScrollArea = new QScrollArea(owner);
  ScrollArea->setObjectName(QStringLiteral("ScrollArea"));
  ScrollArea->setFrameShape(QFrame::StyledPanel);
  ScrollArea->setFrameShadow(QFrame::Raised);
  MapLabel = new QLabel();
  MapLabel->setObjectName(QStringLiteral("MapLabel"));
  MapLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ScrollArea->setWidget(MapLabel);
  gridLayout->addWidget(ScrollArea, 0, 0);
  retranslateUi(owner);
  // Connects owner slots named after these object names and their signals, so renaming an object
  // cuts off any such slot.
  QMetaObject::connectSlotsByName(owner);
}

void Ui_QMapRouterClass::retranslateUi(QFrame *owner) {
  owner->setWindowTitle(QCoreApplication::translate("QMapRouterClass", "QMapRouter"));
}
