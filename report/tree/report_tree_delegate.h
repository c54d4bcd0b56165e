#pragma once
// Paints the report tree: the min-to-max latency bar of hop rows, the explanation band of
// silent runs across the whole visible row, and the anomaly band above the contents of a
// flagged responder row (which is double height). The rebuild of the tree hands it the tree,
// the overall maximum latency and the TTL at which the rows stop.

#include <QBrush>
#include <QColor>
#include <QItemDelegate>
#include <QPointer>
#include <array>

class QTreeWidget;

class ReportTreeDelegate : public QItemDelegate {
  Q_OBJECT

 public:
  // Loads the bar texture, then the colours.
  explicit ReportTreeDelegate(QObject *parent);

  // Reads the silent-run and anomaly background colours from the display settings and
  // derives their text colours.
  void ReloadColors();

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override;
  // Double height for flagged responder rows.
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

  QBrush barBrush;                   // texture of the latency bars
  std::array<QColor, 4> backColors;  // index 0 silent runs, else the AnomalyKind
  std::array<QColor, 4> textColors;  // black or white, for the background of the same index
  QPointer<QTreeWidget> tree;        // the report tree; null until the first rebuild
  double maxLatency = 0.0;           // scale of the bars: the model's maximum at the rebuild
  int lastTtl = 0;                   // TTL of the hop at which the last rebuild stopped

 public slots:
  // Repaints the whole tree: the bands follow the scroll position, so the strip that
  // scrolled into view is not enough.
  void HorzScroll(int value);

 private:
  void PaintLatencyBar(QPainter *painter, const QStyleOptionViewItem &option,
                       const QModelIndex &index) const;
  void PaintSilentRun(QPainter *painter, const QStyleOptionViewItem &option,
                      const QModelIndex &index) const;
  void PaintAnomalyBand(QPainter *painter, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const;
  // The highlight brush of a selected cell: the current colour group's while the tree has
  // keyboard focus, else the disabled group's highlight colour.
  QBrush HighlightBrush(const QStyleOptionViewItem &option) const;
  // The colour of a band: the highlight when selected, else the row's background.
  QColor BandColor(const QStyleOptionViewItem &option, const QModelIndex &index,
                   const QColor &fallback) const;
};
