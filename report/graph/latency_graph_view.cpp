/*
 * A QAbstractItemView that paints the report model's top-level rows as a latency graph in stairs,
 * bars or candles style, with optional mirrored bars, axes and value labels. It keeps one GraphRow
 * per row, the axis area widths and the value range in fields filled lazily by EnsureMeasured.
 * Invalidate is called when data, removed rows, style, margin or font change, while appended
 * top-level rows are measured one by one. Geometry and RowRect turn the cached sizes into a
 * GraphGeometry for painting, hit tests and visualRect. Painting runs PaintAxes to fix the scale,
 * then PaintRow for each row in order, carrying the previous stairs point, and finally the rotated
 * hop labels.
 */
#include "report/graph/latency_graph_view.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <cmath>

namespace {

const QColor kNavy(0, 0, 128);
const QColor kMarkerRed(255, 0, 0);
const QColor kMarkerGreen(0, 255, 0);

// The rectangle from (left, top) to (right, bottom), both corners included.
QRect Span(int left, int top, int right, int bottom) {
  // QRect's own four-number form takes a width, whereas this spans both corners inclusively, so
  // the width is right - left + 1.
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

// What every row of one painting shares.
struct LatencyGraphView::PaintContext {
  // Built once in PaintGraph, so every PaintRow of one painting shares the same geometry, scale
  // top and zone limits.
  GraphGeometry g;
  QPalette palette;
  QPen textPen;  // captions, axis lines and outlines
  double top;    // the scale top drawn with
  // The colour zones: a bar is green below y50, yellow up to y80 and red above; each zone
  // reaches down to its bottom.
  int y50, y80, bottom50, bottom80;
};

LatencyGraphView::LatencyGraphView(QWidget *parent)
    : QAbstractItemView(parent),
      barColor(QStringLiteral("green")),
      zoneColors{QColor(0, 255, 0), QColor(255, 255, 0), QColor(255, 0, 0)} {
  const QFontMetrics metrics = fontMetrics();
  // The default margin is the width of six dashes in the widget's font. SetMargin replaces it.
  margin = metrics.horizontalAdvance(QStringLiteral("------"));
  spaceWidth = metrics.horizontalAdvance(u' ');
  fontHeight = metrics.height();
  // The graph always fits its viewport.
  horizontalScrollBar()->setRange(0, 0);
  // With both ranges at 0, horizontalOffset and verticalOffset stay 0 and no scrolling ever moves
  // the drawing.
  verticalScrollBar()->setRange(0, 0);
}

LatencyGraphView::~LatencyGraphView() = default;

// ---------------------------------------------------------------------------------------------
// Options.

void LatencyGraphView::SetGraphStyle(int s) {
  // Codes outside the three styles, and the current style, are ignored.
  if (s < StairsStyle || s > CandlesStyle || s == style) return;
  // Leaving bars saves the mirrored choice, and returning restores it. For example, mirrored bars
  // switched to stairs draw unmirrored, then come back mirrored.
  if (style == BarsStyle) savedMirrored = mirrored;
  style = static_cast<GraphStyle>(s);
  mirrored = style == BarsStyle ? savedMirrored : false;
  Invalidate();  // the value drawn depends on the style
  viewport()->update();
}

void LatencyGraphView::SetBarColor(const QColor &color) {
  barColor = color;
  viewport()->update();
}

void LatencyGraphView::SetHopAxisVisible(bool visible) {
  if (visible == showHopAxis) return;
  showHopAxis = visible;
  viewport()->update();
}

void LatencyGraphView::SetLatencyAxisVisible(bool visible) {
  if (visible == showLatencyAxis) return;
  showLatencyAxis = visible;
  viewport()->update();
}

void LatencyGraphView::SetMargin(int pixels) {
  // A negative margin is treated as 0.
  margin = std::max(pixels, 0);
  Invalidate();  // the axis areas include the margin
  viewport()->update();
}

void LatencyGraphView::turnonBarStyle(bool br) {
  // These slots receive a toggle's state, so only the newly checked button switches the style; the
  // one being unchecked does nothing.
  if (br) SetGraphStyle(BarsStyle);
}

void LatencyGraphView::turnonStairsStyle(bool br) {
  if (br) SetGraphStyle(StairsStyle);
}

void LatencyGraphView::turnonCandlesStyle(bool br) {
  if (br) SetGraphStyle(CandlesStyle);
}

void LatencyGraphView::turnonLabels(bool vis) {
  if (vis == showLabels) return;
  showLabels = vis;
  viewport()->update();
}

void LatencyGraphView::turnonMirrored(bool mirr) {
  if (style == BarsStyle) {
    if (mirr == mirrored) return;
    mirrored = mirr;
    viewport()->update();
  } else {
    // Only bars are mirrored: the choice waits for them.
    savedMirrored = mirr;
  }
}

// ---------------------------------------------------------------------------------------------
// Measurements.

int LatencyGraphView::LeftArea() {
  // Measures first, so the value matches the current model even if nothing has been painted since
  // it changed.
  EnsureMeasured();
  return leftArea;
}

int LatencyGraphView::BottomArea() {
  EnsureMeasured();
  return bottomArea;
}

int LatencyGraphView::MeasuredRowCount() {
  EnsureMeasured();
  return rowCount;
}

double LatencyGraphView::MinValue() {
  EnsureMeasured();
  return minValue;
}

double LatencyGraphView::MaxValue() {
  EnsureMeasured();
  return maxValue;
}

GraphGeometry LatencyGraphView::Geometry(int width, int height) {
  EnsureMeasured();
  // A hidden axis gives 0 area, so the plot takes its space.
  return GraphGeometry(width, height, margin, showLatencyAxis ? leftArea : 0,
                       showHopAxis ? bottomArea : 0, rowCount, mirrored);
}

void LatencyGraphView::EnsureMeasured() const {
  // Const, so the const view methods can use it; the cache fields it fills are assigned from const
  // members.
  if (!measured) MeasureAll();
}

void LatencyGraphView::MeasureAll() const {
  leftArea = 0;
  bottomArea = 0;
  // Starting with min above max marks "no value yet", so the first addressed row in MeasureRow
  // sets both ends.
  minValue = 1.0;
  maxValue = 0.0;
  rows.clear();
  hopLabels.clear();
  valueLabels.clear();
  // Without a model there are no rows, and the graph paints only its background.
  rowCount = model() ? model()->rowCount(rootIndex()) : 0;
  rows.reserve(rowCount);
  for (int r = 0; r < rowCount; ++r) MeasureRow(r);
  // The tree writes a cell at a time: measuring on every change would cost a full pass over
  // the rows per cell, so the rows are measured once when something needs them.
  measured = true;
}

void LatencyGraphView::MeasureRow(int r) const {
  const GraphRow row = ReadGraphRow(*model(), r, rootIndex(), style);
  // Inserts at the row's position, so rows added in the middle by rowsInserted keep model order;
  // the clamp keeps the index valid.
  rows.insert(std::clamp<qsizetype>(r, 0, rows.size()), row);
  const int label = TextWidth(HopMeasureText(row));
  // Addressed rows need room for the margin as well; silent-run text does not.
  bottomArea = std::max(bottomArea, row.values.hasAddress ? label + margin : label);
  // Silent runs never widen the latency axis or affect the value range.
  if (!row.values.hasAddress) return;
  const double v = row.values.value;
  // The latency axis must fit the widest value label plus the margin, and at least the " Anomaly "
  // caption.
  leftArea = std::max(
      {leftArea, TextWidth(ValueLabelText(v)) + margin, TextWidth(QStringLiteral(" Anomaly "))});
  if (maxValue < minValue) {
    minValue = maxValue = v;
  } else {
    minValue = std::min(minValue, v);
    maxValue = std::max(maxValue, v);
  }
}

int LatencyGraphView::TextWidth(const QString &text) const {
  // Widths are kept by text, so repeated labels cost one font measurement.
  if (const auto known = textWidths.constFind(text); known != textWidths.constEnd()) return *known;
  // Beyond 4096 entries the whole cache is dropped and refilled as texts come up.
  if (textWidths.size() > 4096) textWidths.clear();  // a bound, not a working size
  const int width = fontMetrics().horizontalAdvance(text);
  textWidths.insert(text, width);
  return width;
}

double LatencyGraphView::DrawingScaleTop() const {
  // PaintAxes stores a positive scale top when it draws ticks. Until then, the measured maximum is
  // used, or 1 when nothing has a value.
  if (scaleTop > 0.0) return scaleTop;
  return std::isfinite(maxValue) && maxValue > 0.0 ? maxValue : 1.0;
}

// ---------------------------------------------------------------------------------------------
// The model.

void LatencyGraphView::setModel(QAbstractItemModel *model) {
  QAbstractItemView::setModel(model);
  Invalidate();
  viewport()->update();
}

void LatencyGraphView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                   const QList<int> &roles) {
  QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
  // Any changed cell may change a latency, an address or a colour, so the whole cache is measured
  // again when next needed.
  Invalidate();
  viewport()->update();
}

void LatencyGraphView::rowsInserted(const QModelIndex &parent, int start, int end) {
  // Only top-level rows are drawn; responder rows under a hop change nothing here.
  if (measured && model() && parent == rootIndex()) {
    // Only done while a cache exists. Otherwise the next EnsureMeasured reads every row anyway.
    for (int r = start; r <= end; ++r) MeasureRow(r);
    rowCount = int(rows.size());
    // Clearing the label lists makes their size checks fail, so PrepareHopLabels and
    // PrepareValueLabels rebuild them with the new rows.
    hopLabels.clear();
    valueLabels.clear();
  }
  QAbstractItemView::rowsInserted(parent, start, end);
}

void LatencyGraphView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) {
  QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
  Invalidate();
  viewport()->update();
}

void LatencyGraphView::rowsRemoved() {
  Invalidate();
}

void LatencyGraphView::reset() {
  QAbstractItemView::reset();
  Invalidate();
  viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Item view.

QRect LatencyGraphView::RowRect(int row) const {
  EnsureMeasured();
  if (row < 0 || row >= rows.size()) return QRect();
  const QRect area = viewport()->rect();
  // Uses the same parameters as Geometry but stays const, so it can serve visualRect.
  const GraphGeometry g(area.width(), area.height(), margin, showLatencyAxis ? leftArea : 0,
                        showHopAxis ? bottomArea : 0, rowCount, mirrored);
  // Outside a drawable geometry no row has a column.
  if (!g.drawable()) return QRect();
  return g.columnRect(row, rows[row].values, style, DrawingScaleTop());
}

QRect LatencyGraphView::visualRect(const QModelIndex &index) const {
  EnsureMeasured();
  // With no rows measured, any index maps to the whole viewport.
  if (rows.isEmpty()) return viewport()->rect();
  if (!index.isValid() || index.parent() != rootIndex()) return QRect();
  return RowRect(index.row());
}

void LatencyGraphView::scrollTo(const QModelIndex &, ScrollHint) {
  // The graph always fits the viewport, so there is nothing to scroll to and a repaint is enough.
  viewport()->update();
}

QModelIndex LatencyGraphView::indexAt(const QPoint &point) const {
  EnsureMeasured();
  if (!model()) return QModelIndex();
  const QRect area = viewport()->rect();
  const GraphGeometry g(area.width(), area.height(), margin, showLatencyAxis ? leftArea : 0,
                        showHopAxis ? bottomArea : 0, rowCount, mirrored);
  const int row = g.rowAt(point.x(), point.y());
  // Also checked against the model's current count, in case rows were removed after the cache was
  // built.
  if (row < 0 || row >= model()->rowCount(rootIndex())) return QModelIndex();
  return model()->index(row, 0, rootIndex());
}

bool LatencyGraphView::edit(const QModelIndex &, EditTrigger, QEvent *) {
  // The graph is never edited in place.
  return false;
}

QModelIndex LatencyGraphView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
  viewport()->update();
  const QModelIndex current = currentIndex();
  if (!model()) return current;
  const int count = model()->rowCount(rootIndex());
  // An empty model has no row to move to.
  if (count == 0) return QModelIndex();
  int step = 0;
  switch (cursorAction) {
    case MoveUp:
    case MoveLeft: step = -1; break;
    case MoveDown:
    case MoveRight: step = 1; break;
    default: return current;
  }
  // Without a current row, any arrow key selects the first row.
  if (!current.isValid()) return model()->index(0, 0, rootIndex());
  // Clamped at both ends. Example: five rows with row 4 current and MoveDown keeps row 4.
  const int row = std::clamp(current.row() + step, 0, count - 1);
  return model()->index(row, current.column(), rootIndex());
}

int LatencyGraphView::horizontalOffset() const {
  return horizontalScrollBar()->value();
}

int LatencyGraphView::verticalOffset() const {
  return verticalScrollBar()->value();
}

bool LatencyGraphView::isIndexHidden(const QModelIndex &) const {
  return false;
}

// Rubber-band selection selects nothing.
void LatencyGraphView::setSelection(const QRect &, QItemSelectionModel::SelectionFlags) {}

QRegion LatencyGraphView::visualRegionForSelection(const QItemSelection &selection) const {
  if (selection.isEmpty()) return QRegion();
  int lowest = selection.first().top();
  int highest = selection.first().bottom();
  for (const QItemSelectionRange &range : selection) {
    lowest = std::min(lowest, range.top());
    highest = std::max(highest, range.bottom());
  }
  // Columns sit side by side, so uniting the columns of the lowest and highest selected rows also
  // covers every row between them.
  return QRegion(RowRect(lowest).united(RowRect(highest)));
}

void LatencyGraphView::paintEvent(QPaintEvent *) {
  QPainter painter(viewport());
  PaintGraph(&painter);
}

void LatencyGraphView::resizeEvent(QResizeEvent *event) {
  QAbstractItemView::resizeEvent(event);
  viewport()->update();
}

void LatencyGraphView::changeEvent(QEvent *event) {
  // Remembered widths and laid-out texts belong to the old font.
  if (event->type() == QEvent::FontChange) {
    textWidths.clear();
    hopTexts.clear();
    Invalidate();
  }
  QAbstractItemView::changeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Painting.

void LatencyGraphView::PaintGraph(QPainter *painter) {
  // Every exit below restores, so the caller's painter state is unchanged.
  painter->save();
  painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                          QPainter::SmoothPixmapTransform);
  painter->setFont(font());
  // Outlines are drawn with the empty brush, whatever the caller's painter carries.
  painter->setBrush(Qt::NoBrush);
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QPalette &palette = option.palette;
  // Sizes come from the painter's viewport, not the widget, so a painter on another device draws
  // at that device's size.
  const QRect area = painter->viewport();
  painter->fillRect(QRect(0, 0, area.width(), area.height()), palette.base());

  // Cleared, so the first stairs marker of this painting does not redraw a marker left from the
  // last one.
  hasLastMarker = false;
  const GraphGeometry g = Geometry(area.width(), area.height());
  // Too small for a pixel per row or for any scale: the background only.
  if (rows.isEmpty() || !g.drawable()) {
    painter->restore();
    return;
  }
  const GraphScale scale = PaintAxes(painter, g, palette);
  // Higher values have smaller y, so a bar whose top is above y80 reaches into the red zone.
  const int y50 = g.valueY(yellowThreshold, scale.scaleTop);
  const int y80 = g.valueY(redThreshold, scale.scaleTop);
  const PaintContext context{g,
                             palette,
                             QPen(palette.color(QPalette::WindowText), 1),
                             scale.scaleTop,
                             y50,
                             y80,
                             g.zoneBottom(y50),
                             g.zoneBottom(y80)};
  // Value labels are only laid out while they are shown.
  if (showLabels) PrepareValueLabels();
  // Starting false means the first row never draws a connecting line.
  bool previousHadValue = false;
  QPoint previousPoint;
  for (int i = 0; i < rows.size(); ++i)
    PaintRow(painter, context, i, &previousHadValue, &previousPoint);
  // Drawn after every row, so the labels lie above the columns.
  PaintHopLabels(painter, context);
  painter->restore();
}

GraphScale LatencyGraphView::PaintAxes(QPainter *painter, const GraphGeometry &g,
                                       const QPalette &palette) {
  const int m = g.margin();
  const int L = g.leftArea();
  const int H = g.height();
  const QRect plot = g.plotRect();
  const QPen textPen(palette.color(QPalette::WindowText), 1);
  const QPen tickPen(palette.color(QPalette::Text), 1);
  const QColor shadow = palette.color(QPalette::Shadow);
  const QPen gridPen(shadow, 1, Qt::DashLine);

  painter->setPen(textPen);
  if (showLatencyAxis) {
    painter->save();
    painter->translate(0, plot.top() + plot.height());
    // After moving to the plot's bottom and rotating by -90°, x runs up the plot and y runs right.
    // The caption is centred in the m-wide strip at the left edge.
    painter->rotate(-90);
    painter->drawText(QRect(0, 0, plot.height(), m), Qt::AlignCenter,
                      tr("Latency in milliseconds"));
    painter->restore();
  }
  if (showHopAxis) painter->drawText(QRect(L, H - m, plot.width(), m), Qt::AlignCenter, tr("Hops"));

  // The plot is filled again over the whole-area background before lines are drawn on it.
  painter->fillRect(plot, palette.base());
  painter->drawLine(plot.left(), plot.top(), plot.left(), plot.bottom());
  if (!g.mirrored()) {
    painter->drawLine(plot.left(), plot.bottom(), plot.right(), plot.bottom());
  } else {
    // The edges of the middle band.
    const int yb = g.zeroLine() + m;
    painter->drawLine(plot.left(), yb - m, plot.right(), yb - m);
    painter->drawLine(plot.left(), yb, plot.right(), yb);
  }
  painter->setPen(gridPen);
  QVector<QLine> grid;
  grid.reserve(rows.size());
  for (int i = 0; i < rows.size(); ++i) {
    // columnLeft(i + 1) is the first pixel after column i, so a dashed line separates each column
    // from the next.
    const int x = g.columnLeft(i + 1);
    grid << QLine(x, plot.top(), x, plot.bottom());
  }
  painter->drawLines(grid);

  GraphScale scale;
  // A plot no taller than two margins gets no ticks, no band hatching and no caption, and the
  // stored scale top is left unchanged.
  if (!g.scalable()) {
    scale.scaleTop = DrawingScaleTop();
    return scale;
  }
  scale = ComputeGraphScale(g.scaleHeight(), m, maxValue);
  const int h = scale.stepPixels;
  const int P = g.scaleHeight();
  const int labelWidth = L - spaceWidth;
  double value = 0.0;
  for (int y = g.zeroLine(); y > m; y -= h, value += scale.step) {
    QList<int> lines{y};
    // 3m + 2P - y reflects the tick about the band, so tick 0 also lands on the band's lower edge,
    // matching mirroredY.
    if (g.mirrored()) lines << 3 * m + 2 * P - y;
    for (int line : lines) {
      painter->setPen(gridPen);
      painter->drawLine(plot.left(), line, plot.right(), line);
      // labelWidth is not positive when the latency axis is hidden (L is 0), so no tick text is
      // written.
      if (labelWidth > 0) {
        painter->setPen(tickPen);
        painter->drawText(QRect(0, line - h / 2, labelWidth, h), Qt::AlignRight | Qt::AlignVCenter,
                          TickLabelText(value));
      }
    }
  }
  // Stored for DrawingScaleTop, so RowRect and visualRect use the scale the last painting used.
  scaleTop = scale.scaleTop;

  painter->fillRect(QRect(plot.left(), g.zeroLine(), plot.width(), m),
                    QBrush(shadow, Qt::Dense3Pattern));
  // The "Anomaly" caption is written only when not mirrored.
  if (!g.mirrored() && labelWidth > 0) {
    painter->setPen(textPen);
    painter->drawText(QRect(0, g.zeroLine(), labelWidth, m), Qt::AlignRight | Qt::AlignVCenter,
                      tr("Anomaly"));
  }
  return scale;
}

void LatencyGraphView::PaintRow(QPainter *painter, const PaintContext &c, int i,
                                bool *previousHadValue, QPoint *previousPoint) {
  const GraphGeometry &g = c.g;
  const QPen &textPen = c.textPen;
  const GraphRow &row = rows[i];
  const GraphRowValues &v = row.values;
  const int m = g.margin();
  const QRect R = g.columnRect(i, v, style, c.top);

  // Silent runs and rows with an anomaly colour are flagged in their colour.
  const bool flagged = !v.hasAddress || row.background.isValid();
  // Addressed rows use their anomaly colour and silent runs use noReplyColor, with black replacing
  // an invalid one.
  QColor flagColor = v.hasAddress ? row.background : noReplyColor;
  if (!flagColor.isValid()) flagColor = Qt::black;
  // Mirrored, a flagged row draws only its flag. Otherwise a row has a value when its column ends
  // at or above the zero line, which the band rectangles of silent runs never do.
  const bool hasValue = g.mirrored() ? !flagged : R.bottom() <= g.zeroLine();

  if (!hasValue || flagged) {
    QRect segment;
    // A silent run fills its band rectangle inset by one pixel on the left and two at the bottom.
    // A flagged addressed row gets an m - 1 high segment under its column, centred on the band
    // when mirrored.
    if (!hasValue)
      segment = Span(R.left() + 1, R.top(), R.right(), R.bottom() - 2);
    else if (!g.mirrored())
      segment = QRect(R.left() + 1, g.zeroLine(), R.width() - 1, m - 1);
    else
      segment =
          QRect(R.left() + 1, R.top() + (R.bottom() - R.top() - m + 1) / 2, R.width() - 1, m - 1);
    painter->fillRect(segment, flagColor);
    painter->setPen(textPen);
    painter->drawRect(segment);
  }

  if (hasValue) {
    const int averageY = R.top() + AverageOffset(R.height(), v.min, v.avg, v.max);
    switch (style) {
      case StairsStyle: {
        const QPoint point(R.left() + R.width() / 2, averageY);
        // Only consecutive rows with values are joined, so a silent run breaks the stairs line.
        if (i > 0 && *previousHadValue) {
          painter->setPen(QPen(kNavy, 2));
          painter->drawLine(*previousPoint, point);
        }
        PaintStairsMarker(painter, point.x(), point.y(), R.bottom(), R.top());
        *previousPoint = point;
        break;
      }
      case BarsStyle: {
        // The top's zone sets the first fill. The lower zones are painted over it, green last, so
        // a tall bar shows red, then yellow, then green from the top down. Mirrored, zoneBottom
        // makes each zone stop at its mirror image.
        const QColor &fill = R.top() < c.y80   ? zoneColors[2]
                             : R.top() < c.y50 ? zoneColors[1]
                                               : zoneColors[0];
        painter->fillRect(R, fill);
        if (R.top() < c.y80)
          painter->fillRect(Span(R.left(), c.y80, R.right(), c.bottom80), zoneColors[1]);
        if (R.top() < c.y50)
          painter->fillRect(Span(R.left(), c.y50, R.right(), c.bottom50), zoneColors[0]);
        painter->setPen(textPen);
        painter->drawRect(R);
        break;
      }
      case CandlesStyle:
        painter->fillRect(R, barColor);
        painter->setPen(textPen);
        painter->drawRect(R);
        // The outlined upper part ends just above the average, so the line between the two boxes
        // marks the average inside the candle.
        painter->drawRect(Span(R.left(), R.top(), R.right(), averageY - 1));
        break;
    }
    if (showLabels) {
      const ValueLabel &text = valueLabels[i];
      // The label sits fontHeight pixels high just above the column's top, spaceWidth in from its
      // left edge.
      const QRect label = Span(R.left() + spaceWidth, R.top() - spaceWidth - fontHeight,
                               R.left() + spaceWidth + text.width - 1, R.top() - 1);
      painter->fillRect(label, c.palette.base());
      painter->setPen(textPen);
      painter->drawRect(label);
      // Centred in the label.
      const QSizeF size = text.text.size();
      painter->drawStaticText(QPointF(label.left() + (label.width() - size.width()) / 2,
                                      label.top() + (label.height() - size.height()) / 2),
                              text.text);
    }
  }
  *previousHadValue = hasValue;
}

void LatencyGraphView::PrepareHopLabels() {
  // Rebuilt only when the count differs from rows, so a change that keeps the count must clear the
  // list first.
  if (hopLabels.size() == rows.size()) return;
  hopLabels.clear();
  hopLabels.reserve(rows.size());
  // Beyond 4096 laid-out texts the cache is dropped.
  if (hopTexts.size() > 4096) hopTexts.clear();  // a bound, not a working size
  for (const GraphRow &row : std::as_const(rows)) {
    const QString text = HopLabelText(row);
    auto known = hopTexts.find(text);
    if (known == hopTexts.end()) {
      QStaticText label(text);
      // Plain text, so no address or TTL text is ever interpreted as rich text.
      label.setTextFormat(Qt::PlainText);
      known = hopTexts.insert(text, label);
    }
    hopLabels << *known;
  }
}

void LatencyGraphView::PrepareValueLabels() {
  if (valueLabels.size() == rows.size()) return;
  valueLabels.clear();
  valueLabels.reserve(rows.size());
  for (const GraphRow &row : std::as_const(rows)) {
    const QString value = ValueLabelText(row.values.value);
    // Each label's width comes from the shared width cache, so equal values are measured once.
    ValueLabel label{QStaticText(value), TextWidth(value)};
    label.text.setTextFormat(Qt::PlainText);
    valueLabels << label;
  }
}

void LatencyGraphView::PaintStairsMarker(QPainter *painter, int x, int y, int bottom, int top) {
  // The line to this point has just been drawn over the previous marker.
  if (hasLastMarker) DrawMarker(painter, lastMarker);
  // Remembered so the next point's line can be drawn and this marker then repainted over it.
  lastMarker = {x, y, bottom, top};
  hasLastMarker = true;
  DrawMarker(painter, lastMarker);
}

void LatencyGraphView::DrawMarker(QPainter *painter, const std::array<int, 4> &marker) {
  // The red whisker spans bottom to top with caps 11 pixels wide. The 5 × 5 green dot sits on the
  // point, its centre one pixel above y.
  const auto [x, y, bottom, top] = marker;
  const int xm = x + 1;
  painter->setPen(QPen(kMarkerRed, 2));
  painter->drawLine(xm, bottom, xm, top);
  painter->drawLine(xm - 5, bottom, xm + 5, bottom);
  painter->drawLine(xm - 5, top, xm + 5, top);
  painter->setPen(QPen(Qt::black, 1));
  painter->setBrush(kMarkerGreen);
  painter->drawEllipse(QRect(x - 2, y - 3, 5, 5));
  painter->setBrush(Qt::NoBrush);
}

void LatencyGraphView::PaintHopLabels(QPainter *painter, const PaintContext &c) {
  const GraphGeometry &g = c.g;
  // Each label reads upwards in the strip from the bottom edge to a space below the plot,
  // right-aligned (ending at the top of the strip) and centred on its column.
  const int width = g.bottomArea() - spaceWidth;
  if (width <= 0) return;  // the hop axis is hidden
  PrepareHopLabels();
  painter->save();
  painter->setPen(c.textPen);
  // After this turn, x counts upward from the bottom edge and y runs right, so column positions
  // become y values.
  painter->translate(0, g.height());
  painter->rotate(-90);
  for (int i = 0; i < hopLabels.size(); ++i) {
    const QSizeF size = hopLabels[i].size();
    // width - size.width makes each label end spaceWidth below the bottom area's top, and half the
    // column's spare width centres it on its column.
    painter->drawStaticText(
        QPointF(width - size.width(), g.columnLeft(i) + (g.columnWidth() - size.height()) / 2),
        hopLabels[i]);
  }
  painter->restore();
}
