#pragma once
// What the latency graph draws of one top-level row of the report tree, read through the
// tree's columns and roles (report_tree_rows.h), and the texts it writes for it.

#include <QColor>
#include <QModelIndex>
#include <QString>

#include "report/graph/latency_graph_geometry.h"

class QAbstractItemModel;

struct GraphRow {
  GraphRowValues values;
  QString address;    // column 1; empty for silent runs
  int firstTtl = 0;   // column 0 as a number
  int lastTtl = 0;    // silent runs: their last TTL; other rows: column 0
  QColor background;  // column 0's background colour (an anomaly's); invalid when none
};

// The colour of a cell's background role (a colour or a brush); invalid when it has none.
QColor BackgroundColorOf(const QVariant &value);

// Row `row` under `parent`. Latencies are column 8 (average, the value of bars) or 9 (maximum,
// the value of the other styles), 6 and 8 to 9; a text that is not a finite, non-negative
// number reads as 0.
GraphRow ReadGraphRow(const QAbstractItemModel &model, int row, const QModelIndex &parent,
                      GraphStyle style);

// The hop label under a column, reading upwards: "ADDRESS - HOP", "No reply - TTL" or
// "No reply - FIRST - LAST" (numbers right-aligned in two characters).
QString HopLabelText(const GraphRow &row);
// The text whose width sizes the hop axis: "HOP - ADDRESS " for a row with an address (the
// margin is added to it), "FIRST - LAST - No reply" without.
QString HopMeasureText(const GraphRow &row);
// " 12 ": a value label and the widest text of the latency axis (no decimals).
QString ValueLabelText(double value);
// " 2 ": a tick of the latency axis (general format).
QString TickLabelText(double value);
