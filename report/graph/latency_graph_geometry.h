#pragma once
// The latency graph's geometry as plain numbers: from the size of the drawing, the measured
// axis areas and the rows' values to the column of every row, the pixel of every value, the
// colour zones and the scale of the latency axis. The view (latency_graph_view.h) paints what
// this computes; keeping the arithmetic here lets it be checked number by number.

#include <QRect>

// The graph's styles: the value drawn is the row's average in bars style, its maximum else.
enum GraphStyle : int {
  StairsStyle = 0,
  BarsStyle = 1,
  CandlesStyle = 2,
};

// What the geometry needs of one top-level row of the report tree. Values are in ms, finite
// and not negative (the view reads anything else as 0).
struct GraphRowValues {
  bool hasAddress = false;  // a replying hop; silent runs have none
  double value = 0.0;       // the value drawn: average (bars) or maximum
  double min = 0.0;
  double avg = 0.0;
  double max = 0.0;
};

// The steps of the latency axis: ticks every `step` ms, `stepPixels` apart; `scaleTop` is the
// value at the top edge of the plot.
struct GraphScale {
  double step = 1.0;
  int stepPixels = 0;
  double scaleTop = 1.0;
};

// The scale for a plot of `plotHeight` (P) pixels whose ticks are at least `margin` pixels
// apart: the first of 1, 2, 5, 10, 20, 50 ... ms whose height reaches the margin (and at least
// one pixel). A maximum that is zero, negative or not finite scales as 0: one step is the
// whole plot. The search stops at 5e40 ms, so it always ends.
GraphScale ComputeGraphScale(int plotHeight, int margin, double maxValue);

// The stairs point and the candle body: how far below the column's top the average lies in a
// column of `height` pixels spanning min to max (0 when max equals min, kept inside the column).
int AverageOffset(int height, double min, double avg, double max);

class GraphGeometry {
 public:
  // width and height: W and H of the drawing; leftArea and bottomArea: the measured axis
  // areas, 0 for a hidden axis.
  GraphGeometry(int width, int height, int margin, int leftArea, int bottomArea, int rowCount,
                bool mirrored);

  int width() const { return W; }
  int height() const { return H; }
  int margin() const { return m; }
  int leftArea() const { return L; }
  int bottomArea() const { return B; }
  int rowCount() const { return rows; }
  bool mirrored() const { return isMirrored; }

  // w: the width of one row's column (integer division; 0 or less without room or rows).
  int columnWidth() const { return w; }
  // P: the height of the scale (halved when mirrored).
  int scaleHeight() const { return P; }
  // y of value 0: m + P. The anomaly band lies below it, m pixels high.
  int zeroLine() const { return m + P; }
  // Something can be drawn: rows, at least one pixel per row and a scale at least one pixel
  // high. Without it the graph is only its background and no point is a row.
  bool drawable() const { return rows > 0 && w >= 1 && P >= 1; }
  // The axes' scale is computed from this plot only when it is taller than two margins.
  bool scalable() const { return P > 2 * m; }

  // The plot: x from L, y from m, W - m - L wide, H - m - B high.
  QRect plotRect() const;
  // y of value v: m + trunc((scaleTop - v) * P / scaleTop).
  int valueY(double v, double scaleTop) const;
  // The lower end of a mirrored column of value v: its mirror image below the anomaly band.
  int mirroredY(double v, double scaleTop) const;
  // The bottom of a colour zone whose limit lies at y: down to the zero line, or, mirrored, to
  // the limit's mirror image.
  int zoneBottom(int limitY) const;

  // x of row i's column: L + i * w, its last pixel L + i * w + w - 1.
  int columnLeft(int row) const { return L + row * w; }
  // The column of row i: a row without an address is its part of the anomaly band; a row with
  // one spans its value down to the zero line (bars), its mirror image (mirrored) or its
  // minimum (stairs, candles).
  QRect columnRect(int row, const GraphRowValues &values, GraphStyle style, double scaleTop) const;
  // The row whose column holds (x, y), with L <= x <= W - m and m <= y <= H - B; -1 when none.
  int rowAt(int x, int y) const;

 private:
  int W, H, m, L, B, rows;
  bool isMirrored;
  int w = 0;
  int P = 0;
};
