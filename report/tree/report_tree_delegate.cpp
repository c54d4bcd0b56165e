/*
 * Paints the report tree's rows according to the row kind stored on column 0. A hop row gets a
 * textured min-to-max bar in its bar column, a silent run gets a band across the visible width,
 * and a flagged responder gets a band in its upper half with its cell contents below. Every other
 * cell is painted by QItemDelegate. Band and text colours come from ReloadColors: index 0 is for
 * silent runs and the others for anomaly kinds. The tree rebuild sets tree, maxLatency and
 * lastTtl. Until then, painting falls back to the option's widget and draws bars at zero scale.
 */
#include "report/tree/report_tree_delegate.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTreeWidget>
#include <algorithm>

#include "common/log_writer.h"
#include "common/settings_store.h"
#include "report/tree/report_tree_rows.h"

namespace {

constexpr char kBarTexture[] = ":/ttreerep/TRResources/latencyfill.png";
constexpr int kTreeLogLevel = 7;

// The row kind from column 0 of the index's row; -1 for a row that carries none.
int RowKindOf(const QModelIndex &index) {
  // A row without a kind fails the conversion and is painted by the default path.
  bool ok = false;
  const int kind = index.siblingAtColumn(HopColumn).data(RowKindRole).toInt(&ok);
  return ok ? kind : -1;
}

// The cell's background colour role, stored as a colour or a brush; invalid when absent.
QColor BackgroundOf(const QModelIndex &index) {
  // A background set as a QColor or as a QBrush both yield its colour. Any other type counts as no
  // background.
  const QVariant value = index.data(Qt::BackgroundRole);
  switch (value.metaType().id()) {
    case QMetaType::QColor: return value.value<QColor>();
    case QMetaType::QBrush: return value.value<QBrush>().color();
    default: return QColor();
  }
}

}  // namespace

ReportTreeDelegate::ReportTreeDelegate(QObject *parent)
    : QItemDelegate(parent), barBrush(QImage(QString::fromLatin1(kBarTexture))) {
  ReloadColors();
}

void ReportTreeDelegate::ReloadColors() {
  const DisplayColors colors = ReadDisplayColors();
  // The order fixes the indices: 0 for silent runs, then the three anomaly colours.
  backColors = {colors.neglected.color(), colors.inspFirewall.color(), colors.filtFirewall.color(),
                colors.bcdBug.color()};
  for (std::size_t i = 0; i < backColors.size(); ++i) textColors[i] = TextColorFor(backColors[i]);
}

QSize ReportTreeDelegate::sizeHint(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const {
  QSize size = QItemDelegate::sizeHint(option, index);
  // The doubled height leaves the upper half free for the anomaly band.
  if (RowKindOf(index) == FlaggedResponderRowKind) size.setHeight(size.height() * 2);
  return size;
}

void ReportTreeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const {
  // Hop rows are custom only in the bar column. Silent runs and flagged responders draw every
  // column themselves.
  switch (RowKindOf(index)) {
    case HopRowKind:
      if (index.column() == LatencyBarColumn) {
        PaintLatencyBar(painter, option, index);
        return;
      }
      break;
    case SilentRunRowKind: PaintSilentRun(painter, option, index); return;
    case FlaggedResponderRowKind: PaintAnomalyBand(painter, option, index); return;
    default: break;
  }
  QItemDelegate::paint(painter, option, index);
}

void ReportTreeDelegate::HorzScroll(int value) {
  WriteLog(kTreeLogLevel, QStringLiteral("HorzScroll 1"));
  if (!tree) return;
  WriteLog(kTreeLogLevel, QStringLiteral("HorzScroll 2"));
  tree->viewport()->update();
}

QBrush ReportTreeDelegate::HighlightBrush(const QStyleOptionViewItem &option) const {
  // The stored tree is preferred; before the first rebuild, the widget painting the item is used.
  const QWidget *view = tree ? tree.data() : option.widget;
  if (view && view->hasFocus()) return option.palette.brush(QPalette::Highlight);
  return QBrush(option.palette.color(QPalette::Disabled, QPalette::Highlight));
}

QColor ReportTreeDelegate::BandColor(const QStyleOptionViewItem &option, const QModelIndex &index,
                                     const QColor &fallback) const {
  if (option.state & QStyle::State_Selected) return HighlightBrush(option).color();
  const QColor background = BackgroundOf(index);
  return background.isValid() ? background : fallback;
}

void ReportTreeDelegate::PaintLatencyBar(QPainter *painter, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const {
  painter->save();
  const QRect cell = option.rect;
  if (option.state & QStyle::State_Selected) {
    painter->fillRect(cell, HighlightBrush(option));
  } else {
    const QColor background = BackgroundOf(index);
    if (background.isValid()) painter->fillRect(cell, background);
  }

  double x0 = 0.0;
  double x1 = 0.0;
  // With no maximum, x0 and x1 stay 0 and the bar is 2 pixels wide at the cell's left. For
  // example, a 200-pixel cell with maxLatency 100, min 20 and max 50 gives a bar 60 pixels wide
  // starting 40 pixels in.
  if (maxLatency > 0.0) {
    const double width = cell.width();
    x0 = index.data(MinLatencyRole).toDouble() * width / maxLatency;
    x1 = index.data(MaxLatencyRole).toDouble() * width / maxLatency;
  }
  // The bar is inset 2 pixels at the top and 3 at the bottom. The 2-pixel minimum width keeps a
  // hop with equal minimum and maximum visible.
  const QRect bar(cell.left() + static_cast<int>(x0), cell.top() + 2,
                  std::max(2, static_cast<int>(x1 - x0)), cell.height() - 5);
  painter->setPen(Qt::NoPen);
  painter->setBrush(barBrush);
  painter->drawRect(bar);
  painter->restore();
}

// The band covers the visible width of the row in viewport coordinates, wherever the tree is
// scrolled, so its explanation always starts at the visible left edge.
void ReportTreeDelegate::PaintSilentRun(QPainter *painter, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const {
  painter->save();
  const QModelIndex first = index.siblingAtColumn(HopColumn);
  // The last TTL and first TTL are read from column 0 whatever column is being painted.
  const int last = first.data(LastTtlRole).toInt();
  if (LogLevel() >= kTreeLogLevel)
    WriteLog(kTreeLogLevel, QStringLiteral("lasthop=%1, maxhop=%2").arg(last).arg(lastTtl));
  const QString text = SilentRunText(first.data(Qt::DisplayRole).toString(), last, lastTtl);

  const QAbstractItemView *view =
      tree ? tree.data() : qobject_cast<const QAbstractItemView *>(option.widget);
  const int visibleWidth = view ? view->viewport()->width() : painter->viewport().width();
  // Each column paints the same band and text in viewport coordinates, so the cells draw over one
  // another with identical pixels.
  const QRect band(-1, option.rect.top(), visibleWidth + 2, option.rect.height());

  // An unselected run without its own background uses the silent-run colour.
  const QColor color = BandColor(option, index, backColors[0]);
  painter->setPen(Qt::NoPen);
  painter->fillRect(band, color);
  painter->setFont(option.font);
  painter->setPen(TextColorFor(color));
  painter->drawText(band, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("   ") + text);
  painter->restore();
}

// The band fills the upper half of the double-height row from the row's indentation (or the
// visible left edge once that has scrolled out of view) to the right edge of the viewport; the
// cell's own contents are painted in the lower half.
void ReportTreeDelegate::PaintAnomalyBand(QPainter *painter, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const {
  painter->save();
  const int anomaly = index.siblingAtColumn(HopColumn).data(AnomalyRole).toInt();
  const QString text = AnomalyText(anomaly);

  const QTreeView *view = tree ? tree.data() : qobject_cast<const QTreeView *>(option.widget);
  int left = -1;
  int visibleWidth = painter->viewport().width();
  if (view) {
    const int scrolled = view->horizontalScrollBar()->value();
    // The band starts two indentation levels in and moves left with the scroll, stopping at the
    // edge. For example, indentation 20 and scroll 15 give 24; scroll 50 gives -1.
    left = std::max(2 * view->indentation() - scrolled, 0) - 1;
    visibleWidth = view->viewport()->width();
  }
  const int halfHeight = option.rect.height() / 2;
  const QRect band(QPoint(left, option.rect.top()),
                   QPoint(visibleWidth + 1, option.rect.top() + halfHeight - 1));

  // Index 0 is excluded because it is the silent-run colour. Kinds outside the list use the
  // palette's base colour.
  const QColor fallback = anomaly > 0 && anomaly < static_cast<int>(backColors.size())
                              ? backColors[static_cast<std::size_t>(anomaly)]
                              : option.palette.color(QPalette::Base);
  const QColor color = BandColor(option, index, fallback);
  painter->setPen(Qt::NoPen);
  painter->fillRect(band, color);
  painter->setFont(option.font);
  painter->setPen(TextColorFor(color));
  painter->drawText(band, Qt::AlignLeft | Qt::AlignTop, text);
  painter->restore();

  // The contents are painted after restore(), in the lower half and shifted one pixel left, using
  // the unchanged option for everything else.
  QStyleOptionViewItem contents = option;
  contents.rect.setTop(option.rect.top() + halfHeight);
  contents.rect.setLeft(option.rect.left() - 1);
  QItemDelegate::paint(painter, contents, index);
}
