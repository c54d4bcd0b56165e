#pragma once
// The report and the session statistics as comma-separated text, one line per row, each line
// ended by "\n". A field that holds a comma, a double quote or a line break is enclosed in
// double quotes with its quotes doubled (RFC 4180), so that a host or network name cannot
// shift or split a row; every other field is written as it is.

#include <QString>

class QTreeWidget;

// One field as written.
QString CsvField(const QString &text);

// The report tree: the header titles at visual positions 0 to 10 (hidden columns included,
// the blank filler left out), then one line per top-level row with its cells in the same
// order. A silent run (no address) is one line of its explanation and ten empty fields.
QString ReportCsv(const QTreeWidget *tree);

// A statistics table: every header title in visual order, then one line per row in the order
// shown with every cell in visual order.
QString StatisticsCsv(const QTreeWidget *table);
