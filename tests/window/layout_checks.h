#pragma once
// Checks that a laid-out window gives each of its widgets the room it needs, and a scaled
// application font to lay windows out with other fonts than this system's.
#include <QApplication>
#include <QFont>
#include <QLayout>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QWidget>

// Scales the application's font for as long as it lives; widgets made meanwhile take it.
class ScaledAppFont {
 public:
  explicit ScaledAppFont(qreal scale) : saved(QApplication::font()) {
    QFont font = saved;
    if (font.pointSizeF() > 0)
      font.setPointSizeF(font.pointSizeF() * scale);
    else
      font.setPixelSize(qMax(1, qRound(font.pixelSize() * scale)));
    QApplication::setFont(font);
  }
  ~ScaledAppFont() { QApplication::setFont(saved); }
  ScaledAppFont(const ScaledAppFont &) = delete;
  ScaledAppFont &operator=(const ScaledAppFont &) = delete;

 private:
  QFont saved;
};

// The rows of a test run with a small font, this system's and a large one: column "fontScale".
inline void AddFontScaleRows() {
  QTest::addColumn<qreal>("fontScale");
  QTest::newRow("small font") << 0.6;
  QTest::newRow("this system's font") << 1.0;
  QTest::newRow("large font") << 1.6;
}

// The visible widgets placed by a layout under top that got less than their minimum size hint
// (a push button: less than its size hint's height; a widget whose height follows its width:
// less than that height; a container of such widgets: less than its layout can do with), each
// as "name: got WxH, needs WxH". Limits set on a widget bound what it can ask for.
inline QStringList SqueezedWidgets(const QWidget *top) {
  QStringList squeezed;
  for (const QLayout *layout : top->findChildren<QLayout *>()) {
    for (int i = 0; i < layout->count(); ++i) {
      const QWidget *w = layout->itemAt(i)->widget();
      if (!w || !w->isVisible()) continue;
      QSize needs = w->minimumSizeHint().expandedTo(w->minimumSize());
      if (qobject_cast<const QPushButton *>(w)) needs.setHeight(w->sizeHint().height());
      if (w->hasHeightForWidth()) {
        // A container needs the least height its layout can do with at this width.
        const int height = w->layout() ? w->layout()->totalMinimumHeightForWidth(w->width())
                                       : w->heightForWidth(w->width());
        needs.setHeight(qMax(needs.height(), height));
      }
      needs = needs.boundedTo(w->maximumSize());
      if (w->width() < needs.width() || w->height() < needs.height()) {
        squeezed << QStringLiteral("%1: got %2x%3, needs %4x%5")
                        .arg(w->objectName())
                        .arg(w->width())
                        .arg(w->height())
                        .arg(needs.width())
                        .arg(needs.height());
      }
    }
  }
  return squeezed;
}
