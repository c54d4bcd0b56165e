#pragma once
// What the Export action asks and writes for each report tab: the save dialog's title,
// proposed path and filter, and the rules that turn the name the user chose into the file
// written and its format.

#include <QString>
#include <optional>

enum class ExportFormat {
  ReportCsv,
  SynopsisHtml,
  ChartPng,
  RoutePng,
  RouteKml,
  LogHtml,
  StatisticsCsv,
};

// The save dialog of one tab.
struct ExportDialogRule {
  QString title;        // e.g. "Save Report As"
  QString defaultName;  // e.g. "/untitled."; the proposed path is a folder, this and extension
  QString extension;    // e.g. "csv"
  QString filter;       // e.g. "CSV Files (*.csv);;All Files (*)"
};

// The file an export writes.
struct ExportTarget {
  QString fileName;
  ExportFormat format;
};

// The dialog of report tab `tab` (0 Report to 5 Stats); none for any other index.
std::optional<ExportDialogRule> ExportDialogRuleFor(int tab);

// The folder followed by the tab's default name and extension.
QString ProposedExportPath(const QString &folder, const ExportDialogRule &rule);

// The file written for the name chosen on tab `tab` (one of 0 to 5): the tab's extension is
// appended unless the name already ends in it in any letter case. On the Geo tab a name ending
// in ".png" or ".kml" (any case) is kept and chooses the picture or the KML; any other name
// gets ".png".
ExportTarget ResolveExportTarget(int tab, const QString &chosen);
