/*
 * Reads one top-level row of a report model into a GraphRow and formats the texts the graph draws
 * for it. ReadGraphRow takes the hop numbers, the address, the background colour and three
 * latencies through the report tree's columns and roles, and picks the drawn value by style. The
 * text helpers build hop labels, measuring strings and value and tick labels from those fields.
 */
#include "report/graph/latency_graph_rows.h"

#include <QAbstractItemModel>
#include <QBrush>
#include <cmath>

#include "report/tree/report_tree_rows.h"

namespace {

// Latencies are never negative and never anything but numbers: any other text draws as 0.
double Latency(const QAbstractItemModel &model, int row, int column, const QModelIndex &parent) {
  bool ok = false;
  const double v = model.index(row, column, parent).data().toString().toDouble(&ok);
  // A failed parse, a non-finite number and zero or negative values all read as 0; "12.5ms", for
  // example, draws as 0.
  return ok && std::isfinite(v) && v > 0.0 ? v : 0.0;
}

QString Ttl(int ttl) {
  // Right-aligns in two characters: 7 becomes " 7", while 123 keeps all three digits.
  return QStringLiteral("%1").arg(ttl, 2);
}

}  // namespace

QColor BackgroundColorOf(const QVariant &value) {
  if (!value.isValid()) return QColor();
  // The report tree stores colours; a brush from another model serves as well.
  if (value.userType() == QMetaType::QBrush) {
    const QBrush brush = value.value<QBrush>();
    // A brush with no style carries no visible colour, so it counts as no background.
    return brush.style() == Qt::NoBrush ? QColor() : brush.color();
  }
  return value.value<QColor>();
}

GraphRow ReadGraphRow(const QAbstractItemModel &model, int row, const QModelIndex &parent,
                      GraphStyle style) {
  GraphRow r;
  const QModelIndex hop = model.index(row, HopColumn, parent);
  r.firstTtl = hop.data().toString().toInt();
  // Only silent-run rows read LastTtlRole. Every other row repeats its first TTL, which lets
  // HopLabelText pick the single-hop form.
  r.lastTtl = hop.data(RowKindRole).toInt() == SilentRunRowKind ? hop.data(LastTtlRole).toInt()
                                                                : r.firstTtl;
  r.address = model.index(row, AddressColumn, parent).data().toString();
  r.background = BackgroundColorOf(hop.data(Qt::BackgroundRole));
  GraphRowValues &v = r.values;
  // Whether a row has an address decides everything later: silent-run drawing, value-range
  // measuring and label forms.
  v.hasAddress = !r.address.isEmpty();
  v.min = Latency(model, row, MinLatencyColumn, parent);
  v.avg = Latency(model, row, AvgLatencyColumn, parent);
  v.max = Latency(model, row, MaxLatencyColumn, parent);
  // Bars draw the average. Stairs and candles draw the maximum and take the average from
  // AverageOffset.
  v.value = style == BarsStyle ? v.avg : v.max;
  return r;
}

QString HopLabelText(const GraphRow &row) {
  if (row.values.hasAddress) return row.address + QStringLiteral(" - ") + Ttl(row.firstTtl);
  if (row.firstTtl == row.lastTtl) return QStringLiteral("No reply - ") + Ttl(row.firstTtl);
  return QStringLiteral("No reply - %1 - %2").arg(Ttl(row.firstTtl), Ttl(row.lastTtl));
}

QString HopMeasureText(const GraphRow &row) {
  if (row.values.hasAddress) return Ttl(row.firstTtl) + QStringLiteral(" - ") + row.address + u' ';
  // Silent runs always use the two-number form, even when first and last TTL are equal, so the
  // measured width may exceed the label actually drawn.
  return QStringLiteral("%1 - %2 - No reply").arg(Ttl(row.firstTtl), Ttl(row.lastTtl));
}

QString ValueLabelText(double value) {
  // Zero decimals round: 12.6 becomes " 13 ". The spaces pad the label's box on both sides.
  return u' ' + QString::number(value, 'f', 0) + u' ';
}

QString TickLabelText(double value) {
  return u' ' + QString::number(value, 'g', 6) + u' ';
}
