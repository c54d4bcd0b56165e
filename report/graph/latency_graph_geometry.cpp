/*
 * Lays out the latency graph in pure arithmetic, turning drawing sizes and row values into pixels.
 * ComputeGraphScale chooses the tick spacing, and AverageOffset places an average inside a column.
 * GraphGeometry's constructor derives the column width w and the scale height P once. Its methods
 * then map values to y, rows to rectangles and points back to rows. Pixels and SafeTop guard every
 * conversion, so NaN, infinities or a zero top never reach an int cast or a division.
 */
#include "report/graph/latency_graph_geometry.h"

#include <QPoint>
#include <algorithm>
#include <cmath>

namespace {

// Far beyond any drawing, yet safe to add to and to convert: huge or broken values become
// pixels off the drawing, never an overflow.
constexpr double kPixelLimit = 1e9;

// trunc(v) as a pixel coordinate; NaN counts as 0.
int Pixels(double v) {
  if (std::isnan(v)) return 0;
  // Converting a double outside int's range is undefined behaviour in C++, so the value is clamped
  // to ±1e9 before the cast truncates it.
  return static_cast<int>(std::clamp(v, -kPixelLimit, kPixelLimit));
}

// The scale divides by its top: a top that is not a positive number counts as 1 ms.
double SafeTop(double scaleTop) {
  return std::isfinite(scaleTop) && scaleTop > 0.0 ? scaleTop : 1.0;
}

// Steps 1, 2, 5 in each decade, the last one 5e40 ms.
constexpr int kMaxScaleSearch = 3 * 41 - 1;

}  // namespace

GraphScale ComputeGraphScale(int plotHeight, int margin, double maxValue) {
  GraphScale scale;
  // A plot with no height gets the default step of 1 ms, one pixel per step and a top of 1.
  if (plotHeight < 1) {
    scale.stepPixels = 1;
    return scale;
  }
  const int minPixels = std::max(margin, 1);
  const bool usable = std::isfinite(maxValue) && maxValue > 0.0;
  static constexpr double kMantissas[] = {1.0, 2.0, 5.0};
  double decade = 1.0;
  int k = 0;
  int h = plotHeight;
  for (int i = 0;; ++i) {
    scale.step = kMantissas[k] * decade;
    // Worked example with plotHeight 200, margin 30 and maxValue 100: steps 1, 2, 5 and 10 give 2,
    // 4, 10 and 20 px. Step 20 gives 40 px, which reaches 30, so the search stops there.
    h = usable ? Pixels(plotHeight * scale.step / maxValue) : plotHeight;
    // Without a usable maximum, h is the whole plot on the first try and the loop stops at step 1.
    // The counter stops it anyway after the 5e40 step.
    if (h >= minPixels || i >= kMaxScaleSearch) break;
    if (++k == 3) {
      k = 0;
      decade *= 10.0;
    }
  }
  scale.stepPixels = std::max(h, 1);
  // scaleTop is the value at the plot's top edge: 200 * 20 / 40 = 100 in the example above.
  // Because h was truncated, it can come out a little above maxValue.
  scale.scaleTop = plotHeight * scale.step / scale.stepPixels;
  return scale;
}

int AverageOffset(int height, double min, double avg, double max) {
  // Example: height 100, min 10, avg 30 and max 50 give 100 * 20 / 40 = 50 px below the top. The
  // clamp keeps an average outside min..max inside the column.
  const double offset = max == min ? max - avg : height * (max - avg) / (max - min);
  return std::clamp(Pixels(offset), 0, std::max(height, 0));
}

GraphGeometry::GraphGeometry(int width, int height, int margin, int leftArea, int bottomArea,
                             int rowCount, bool mirrored)
    : W(width),
      H(height),
      m(std::max(margin, 0)),
      L(std::max(leftArea, 0)),
      B(std::max(bottomArea, 0)),
      rows(std::max(rowCount, 0)),
      isMirrored(mirrored) {
  // Example: W 800, L 60, m 30 and 10 rows give (800 - 60 - 30) / 10 = 71 px. The remainder is
  // left empty at the right.
  w = rows > 0 ? (W - L - m) / rows : 0;
  P = H - 2 * m - B;
  // Mirrored, the scale height is split between the upper plot and its mirror image below the
  // anomaly band.
  if (isMirrored) P /= 2;
}

QRect GraphGeometry::plotRect() const {
  return QRect(L, m, W - m - L, H - m - B);
}

int GraphGeometry::valueY(double v, double scaleTop) const {
  const double top = SafeTop(scaleTop);
  // Example: m 30, P 200, top 100 and v 25 give 30 + 150 = 180. Value 0 lands on the zero line m +
  // P, and a value above the top lands above m.
  return m + Pixels((top - v) * P / top);
}

int GraphGeometry::mirroredY(double v, double scaleTop) const {
  const double top = SafeTop(scaleTop);
  // Mirrors valueY about the anomaly band. Value 0 maps to m + P + m, the band's lower edge, and
  // the top value maps to 2(m + P).
  return Pixels(2.0 * (m + P) - (top - v) * P / top);
}

int GraphGeometry::zoneBottom(int limitY) const {
  // Mirrored, the limit's mirror image is 2 * zeroLine - limitY + m + 1, so a zone spans the same
  // distance below the band as above it.
  return isMirrored ? limitY + 2 * (zeroLine() - limitY) + m + 1 : zeroLine();
}

QRect GraphGeometry::columnRect(int row, const GraphRowValues &values, GraphStyle style,
                                double scaleTop) const {
  const int left = columnLeft(row);
  const int right = left + w - 1;
  if (!values.hasAddress) {
    // A silent run fills the band under its column from the zero line m pixels down, one pixel
    // further when mirrored.
    return QRect(QPoint(left, zeroLine()), QPoint(right, zeroLine() + m + (isMirrored ? 1 : 0)));
  }
  const int top = valueY(values.value, scaleTop);
  int bottom;
  if (isMirrored)
    bottom = mirroredY(values.value, scaleTop);
  else if (style == BarsStyle)
    bottom = zeroLine();
  else
    bottom = valueY(values.min, scaleTop);
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

int GraphGeometry::rowAt(int x, int y) const {
  if (!drawable()) return -1;
  // Points on the axis areas or on the right margin belong to no row.
  if (x < L || x > W - m || y < m || y > H - B) return -1;
  const int row = (x - L) / w;
  // x beyond the last column but before W - m, in the space left by the integer division of w,
  // gives a row index past the end and so -1.
  return row < rows ? row : -1;
}
