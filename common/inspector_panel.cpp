/*
 * Draws a foldable panel's header and handles its folding. The top contents margin keeps the
 * layout below the header, and a click on the header toggles setExpanded. setExpanded swaps the
 * fixed height between the remembered unfolded height and the folded height, switching the layout
 * off and on.
 */
#include "common/inspector_panel.h"

#include <QLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

QInspectorPanel::QInspectorPanel(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
  setContentsMargins(0, kHeaderHeight, 0, 0);
}

void QInspectorPanel::setExpanded(bool e) {
  if (e == expanded) return;
  if (e) {
    setFixedHeight(expandedHeight);
    if (layout() != nullptr) layout()->setEnabled(true);
  } else {
    // The current height is remembered before folding so unfolding restores it.
    expandedHeight = height();
    // Switched off so the children are not squeezed into the folded height.
    if (layout() != nullptr) layout()->setEnabled(false);
    setFixedHeight(kCollapsedHeight);
  }
  expanded = e;
  if (parentWidget() != nullptr && parentWidget()->layout() != nullptr) {
    // Invalidating the parent's layout lets the sibling panels take or give back the freed space.
    parentWidget()->layout()->invalidate();
  }
}

void QInspectorPanel::setTitle(const QString &t) {
  panelTitle = t;
  update();
}

void QInspectorPanel::mousePressEvent(QMouseEvent *event) {
  if (event->position().y() < kHeaderHeight) setExpanded(!expanded);
}

void QInspectorPanel::paintEvent(QPaintEvent *) {
  const int w = width();
  QPainter painter(this);

  // Rectangles below are given by inclusive corners; QRect(QPoint, QPoint) takes them so.
  painter.setPen(QColor(Qt::gray));
  // A 1-pixel pen draws a rectangle one pixel wider and taller than the QRect, so the shrink puts
  // the outline exactly on x 0..w-2 and y 0..15.
  painter.drawRect(QRect(QPoint(0, 0), QPoint(w - 2, 15)).adjusted(0, 0, -1, -1));

  painter.setPen(QColor(Qt::white));
  painter.drawLine(1, 1, w - 2, 1);
  painter.drawLine(1, 1, 1, 15);

  QLinearGradient gradient(12, 2, 12, 15);
  gradient.setColorAt(0, QColor(255, 255, 255, 95));
  gradient.setColorAt(1, QColor(150, 150, 150, 100));
  painter.fillRect(QRect(QPoint(2, 2), QPoint(w - 2, 15)), gradient);

  QStyleOption option;
  option.initFrom(this);
  option.state = QStyle::State_Children;
  if (expanded) option.state |= QStyle::State_Open;
  option.rect = QRect(QPoint(2, 2), QPoint(15, 15));
  style()->drawPrimitive(QStyle::PE_IndicatorBranch, &option, &painter);

  painter.setPen(isEnabled() ? QColor(Qt::black) : QColor(Qt::gray));
  painter.setFont(font());
  painter.drawText(QRect(QPoint(30, 2), QPoint(w - 2, 15)),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, panelTitle);
}
