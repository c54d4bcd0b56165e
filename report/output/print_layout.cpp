#include "report/output/print_layout.h"

#include <algorithm>

PicturePageLayout LayOutPicturePage(QSize page, int titleHeight, int timesHeight, int ascent) {
  PicturePageLayout layout;
  const int h = std::max(0, titleHeight) + std::max(0, timesHeight) + 5;
  const int top = std::max(0, ascent);
  layout.headerHeight = h;
  layout.titleBaseline = QPoint(0, top);
  layout.timesBaseline = QPoint(0, top + std::max(0, titleHeight) + 3);
  if (page.width() < 1 || page.height() < 1) {
    layout.scale = 0.0;
    return layout;
  }
  const QSize fitting(page.width() - 2 * h, page.height() - 2 * h);
  layout.pictureSize = fitting.expandedTo(kMinimumPrintedPicture);
  layout.pictureRect = QRect(QPoint(0, 2 * h), layout.pictureSize);
  if (layout.pictureSize != fitting) {
    // The page is too small for a useful picture: the whole layout shrinks to fit it, the
    // picture keeping the 2H strips beside and above it.
    const double across = double(page.width()) / (layout.pictureSize.width() + 2 * h);
    const double down = double(page.height()) / (layout.pictureSize.height() + 2 * h);
    layout.scale = std::min({1.0, across, down});
  }
  return layout;
}
