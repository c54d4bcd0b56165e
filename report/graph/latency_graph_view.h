#pragma once
// report/graph: the latency graphs above the report tree and on the Charts tab.
//
// The latency graph: a column chart of the top-level rows of the report tree, as an item view
// over the tree's own model, so it follows every rebuild. Three styles: stairs (a line through
// the averages with min-to-max markers), bars (the average, in green, yellow and red zones,
// optionally mirrored) and candles (min to max, with the average marked). Rows without an
// address and rows with an anomaly colour show in the anomaly band under the zero line.
//
// PaintGraph paints the whole graph into any painter's viewport: the screen, a picture or a
// printed page. The view measures its rows (axis areas, value range) when the model changed
// and something needs the measurements; it never scrolls and is not editable.

#include <QAbstractItemView>
#include <QColor>
#include <QHash>
#include <QList>
#include <QStaticText>
#include <QVector>
#include <array>

#include "report/graph/latency_graph_geometry.h"
#include "report/graph/latency_graph_rows.h"

class QPainter;
class QPalette;

class LatencyGraphView : public QAbstractItemView {
  Q_OBJECT

 public:
  explicit LatencyGraphView(QWidget *parent = nullptr);
  ~LatencyGraphView() override;

  // 0 stairs, 1 bars, 2 candles; another value is ignored. Leaving bars keeps the mirror
  // choice for their return; the other styles are never mirrored.
  void SetGraphStyle(int style);
  void SetBarColor(const QColor &color);  // the candles' fill
  void SetHopAxisVisible(bool visible);
  void SetLatencyAxisVisible(bool visible);
  void SetMargin(int pixels);  // a negative margin counts as 0

  // Paints the graph into the painter's viewport (W x H from 0, 0). The painter's state is
  // restored afterwards.
  void PaintGraph(QPainter *painter);

  int GraphStyleValue() const { return style; }
  bool LabelsShown() const { return showLabels; }
  bool HopAxisVisible() const { return showHopAxis; }
  bool LatencyAxisVisible() const { return showLatencyAxis; }
  bool Mirrored() const { return mirrored; }
  bool SavedMirrored() const { return savedMirrored; }
  int Margin() const { return margin; }
  QColor BarColor() const { return barColor; }
  // The measurements of the model's current rows.
  int LeftArea();
  int BottomArea();
  int MeasuredRowCount();
  double MinValue();
  double MaxValue();
  // The value at the top of the plot, from the last painting with room for the scale.
  double ScaleTop() const { return scaleTop; }
  // The geometry of a drawing of width x height with the current measurements.
  GraphGeometry Geometry(int width, int height);

  void setModel(QAbstractItemModel *model) override;
  QRect visualRect(const QModelIndex &index) const override;
  void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint &point) const override;

 public slots:
  void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                   const QList<int> &roles = QList<int>()) override;
  void rowsInserted(const QModelIndex &parent, int start, int end) override;
  void turnonBarStyle(bool br);
  void turnonStairsStyle(bool br);
  void turnonCandlesStyle(bool br);
  void turnonLabels(bool vis);
  void turnonMirrored(bool mirr);
  // The report tabs frame calls this after clearing the tree: re-measure, no repaint.
  void rowsRemoved();

 public:
  // A reset model and removed rows are measured again (the base class's slots call these).
  void reset() override;

 protected:
  void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  bool isIndexHidden(const QModelIndex &index) const override;
  void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection &selection) const override;

 private:
  // Measurements are taken when needed after the model or the style changed.
  void Invalidate() { measured = false; }
  void EnsureMeasured() const;
  void MeasureAll() const;
  void MeasureRow(int row) const;
  // Column rectangle of a row in a drawing of the viewport's size.
  QRect RowRect(int row) const;
  // The scale top to draw with: the last computed one, or one from the value range when the
  // axes never had room for a scale.
  double DrawingScaleTop() const;

  struct PaintContext;
  // The frame, grid, scale and anomaly band; returns the scale drawn with.
  GraphScale PaintAxes(QPainter *painter, const GraphGeometry &g, const QPalette &palette);
  void PaintRow(QPainter *painter, const PaintContext &c, int i, bool *previousHadValue,
                QPoint *previousPoint);
  void PaintStairsMarker(QPainter *painter, int x, int y, int bottom, int top);
  void DrawMarker(QPainter *painter, const std::array<int, 4> &marker);
  // All hop labels under one rotation, so their laid-out texts are reused.
  void PaintHopLabels(QPainter *painter, const PaintContext &c);
  // The rows' label texts, laid out once after a measurement (and kept while their texts
  // stay): painting 255 rows would otherwise spend most of its time laying out the same
  // texts again.
  void PrepareHopLabels();
  void PrepareValueLabels();
  // The width of a text in the view's font, remembered: the rows of a pass mostly repeat the
  // texts of the pass before.
  int TextWidth(const QString &text) const;

  QColor noReplyColor;              // invalid: draws as opaque black
  std::array<int, 4> lastMarker{};  // x, y, bottom and top of the last stairs marker
  bool hasLastMarker = false;       // within the current painting
  QColor barColor;
  std::array<QColor, 3> zoneColors;  // green, yellow, red
  double yellowThreshold = 50.0;     // ms
  double redThreshold = 80.0;        // ms
  int margin = 0;
  int spaceWidth = 0;
  int fontHeight = 0;
  GraphStyle style = BarsStyle;
  double scaleTop = 0.0;  // 0 until the axes had room for a scale
  bool showLabels = false;
  bool showHopAxis = true;
  bool showLatencyAxis = true;
  bool mirrored = false;
  bool savedMirrored = false;

  // Measurements of the rows, refreshed by EnsureMeasured.
  mutable bool measured = false;
  mutable int leftArea = 0;
  mutable int bottomArea = 0;
  mutable int rowCount = 0;
  mutable double minValue = 1.0;
  mutable double maxValue = 0.0;
  mutable QVector<GraphRow> rows;

  struct ValueLabel {
    QStaticText text;
    int width = 0;
  };
  mutable QVector<QStaticText> hopLabels;   // of `rows`, prepared when painted
  mutable QVector<ValueLabel> valueLabels;  // of `rows`, prepared when painted
  mutable QHash<QString, int> textWidths;
  mutable QHash<QString, QStaticText> hopTexts;  // laid-out hop labels by text
};
