#pragma once
// Where the chart and map printouts put their parts on a page: the title line, the times line
// under it and the picture below both. Coordinates count from the top-left corner of the
// printer's printable area, which is where a painter on a printer starts (unless it prints the
// full sheet), so no margin is added to them.

#include <QPoint>
#include <QRect>
#include <QSize>

// The smallest picture worth composing; a smaller page gets this picture, scaled down with
// the whole layout.
inline constexpr QSize kMinimumPrintedPicture{160, 120};

struct PicturePageLayout {
  int headerHeight = 0;  // H: both text lines and 5 pixels
  QPoint titleBaseline;
  QPoint timesBaseline;
  QSize pictureSize;  // what to compose the picture at
  QRect pictureRect;  // where it goes, in layout coordinates (as large as pictureSize)
  // The layout is drawn with this factor: 1 when the page holds it, less when it does not,
  // 0 when the page has no area at all (nothing is printed).
  double scale = 1.0;
};

// The layout on a printable area of `page` for a title and a times line whose bounding
// rectangles are titleHeight and timesHeight high (0 for an empty line), in a font with this
// ascent. H = titleHeight + timesHeight + 5; the picture is (W - 2H) by (P - 2H) at (0, 2H).
// The title's baseline lies one ascent below the top, so that its letters start on the
// printable area; the times line follows titleHeight + 3 lower.
PicturePageLayout LayOutPicturePage(QSize page, int titleHeight, int timesHeight, int ascent);
