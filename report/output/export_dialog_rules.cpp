/*
 * Maps a report tab index to its save dialog and to the file written. kTabs holds one row per tab,
 * indexed by the tab number, with the title, default name, extension and format.
 * ExportDialogRuleFor builds the dialog from that row, and ResolveExportTarget later reads the
 * same row for the chosen name, so the rows must stay in the tabs' order.
 */
#include "report/output/export_dialog_rules.h"

namespace {

constexpr int kGeoTab = 3;

struct TabRow {
  const char *title;
  const char *defaultName;
  const char *extension;
  ExportFormat format;
};

// Row i serves tab i; the Geo row's format is only the default, since ResolveExportTarget may pick
// KML instead.
constexpr TabRow kTabs[] = {
    {"Save Report As", "/untitled.", "csv", ExportFormat::ReportCsv},
    {"Save Synopsis As", "/synopsis.", "html", ExportFormat::SynopsisHtml},
    {"Save Graph As", "/untitled.", "png", ExportFormat::ChartPng},
    {"Save Route As", "/untitled.", "png", ExportFormat::RoutePng},
    {"Save Log As", "/lastlog.", "html", ExportFormat::LogHtml},
    {"Save Statistics As", "/untitled.", "csv", ExportFormat::StatisticsCsv},
};
constexpr int kTabCount = int(sizeof(kTabs) / sizeof(kTabs[0]));

bool EndsWithNoCase(const QString &name, const QString &suffix) {
  return name.endsWith(suffix, Qt::CaseInsensitive);
}

}  // namespace

std::optional<ExportDialogRule> ExportDialogRuleFor(int tab) {
  if (tab < 0 || tab >= kTabCount) return std::nullopt;
  const TabRow &row = kTabs[tab];
  const QString extension = QString::fromLatin1(row.extension);
  // For a csv row the filter reads "CSV Files (*.csv);;All Files (*)"; the Geo tab adds a KML
  // entry between the two.
  const QString filter = tab == kGeoTab
                             ? QStringLiteral("%1 Files (*.%2);;KML Files (*.kml);;All Files (*)")
                             : QStringLiteral("%1 Files (*.%2);;All Files (*)");
  return ExportDialogRule{QString::fromLatin1(row.title), QString::fromLatin1(row.defaultName),
                          extension, filter.arg(extension.toUpper(), extension)};
}

QString ProposedExportPath(const QString &folder, const ExportDialogRule &rule) {
  return folder + rule.defaultName + rule.extension;
}

ExportTarget ResolveExportTarget(int tab, const QString &chosen) {
  // qBound keeps an out-of-range tab inside the table; such a tab uses the nearest row.
  const TabRow &row = kTabs[qBound(0, tab, kTabCount - 1)];
  if (tab == kGeoTab) {
    if (EndsWithNoCase(chosen, QStringLiteral(".kml"))) return {chosen, ExportFormat::RouteKml};
    if (EndsWithNoCase(chosen, QStringLiteral(".png"))) return {chosen, ExportFormat::RoutePng};
    // e.g. "route.jpg" becomes "route.jpg.png".
    return {chosen + QStringLiteral(".png"), ExportFormat::RoutePng};
  }
  const QString suffix = QLatin1Char('.') + QString::fromLatin1(row.extension);
  // e.g. "stats.CSV" is kept as it is, and "stats" becomes "stats.csv".
  return {EndsWithNoCase(chosen, suffix) ? chosen : chosen + suffix, row.format};
}
