// report/output: export of the current tab to files, and printing.
//
// The Export actions of the report tabs frame: the current tab saved under a name the user
// chooses (the report and the statistics as CSV, the synopsis and the trace log as HTML, the
// chart and the route as PNG, the route as KML), and the route KML handed to the desktop's
// handler from a private temporary folder. A file that cannot be written is reported, and so
// is a KML export without a located route, which writes and opens nothing.
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include "report/control/report_tabs_frame.h"
#include "report/map/map_router.h"
#include "report/output/export_csv.h"
#include "report/output/export_dialog_rules.h"
#include "report/output/export_files.h"
#include "report/output/export_pictures.h"
#include "report/output/geo_credit.h"
#include "report/output/save_file_dialog.h"

namespace {

QString Tr(const char *text) {
  return QCoreApplication::translate("ReportTabsFrame", text);
}

// The name and the reason may carry anything: shown as plain text.
void ReportFailure(QWidget *parent, const QString &fileName, const QString &reason) {
  QMessageBox box(QMessageBox::Warning, Tr("Export"),
                  Tr("Could not save \"%1\":\n%2").arg(QDir::toNativeSeparators(fileName), reason),
                  QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

// An empty KML file is no route: a globe viewer would show nothing, or an error of its own.
void ReportNoLocatedRoute(QWidget *parent) {
  QMessageBox box(QMessageBox::Information, Tr("Export"),
                  Tr("There is no located route to export."), QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

// Qt's HTML declares UTF-8 and XML without a declaration is UTF-8: both are written in UTF-8
// whatever the local encoding, so that a browser or a globe reads the names right.
bool WriteUtf8Export(const QString &fileName, const QString &text, QString *reason) {
  return WriteTextExport(fileName, text, reason, QStringConverter::Utf8);
}

QString SynopsisHtmlExport(const ReportTabsFrame &frame) {
  QTextDocument document;
  frame.WriteSynopsisDocument(&document);
  return document.toHtml();
}

QString RouteKml(const ReportTabsFrame &frame) {
  QString kml;
  frame.form.MapFrame->BuildKml(kml);
  return kml;
}

QImage RoutePictureExport(const ReportTabsFrame &frame, QString *reason) {
  if (!frame.form.DisabledMapLabel->isHidden())
    return NoticePicture(frame.form.DisabledMapLabel->text());
  const QImage picture =
      RoutePicture(frame.form.MapFrame->RenderFullImage(),
                   GeoCreditText(frame.geoCreditLabel->text(), frame.geoCreditShown),
                   frame.reportTitle, frame.reportTimes);
  if (picture.isNull()) *reason = Tr("The map is not drawn yet.");
  return picture;
}

// False with the reason when the file could not be written, or with `noRoute` set when a KML
// export has no located route (nothing is written then).
bool WriteExport(const ReportTabsFrame &frame, const ExportTarget &target, QString *reason,
                 bool *noRoute) {
  const QString &name = target.fileName;
  switch (target.format) {
    case ExportFormat::ReportCsv:
      return WriteTextExport(name, ReportCsv(frame.form.TraceReportTree), reason);
    case ExportFormat::SynopsisHtml:
      return WriteUtf8Export(name, SynopsisHtmlExport(frame), reason);
    case ExportFormat::ChartPng:
      return WritePngExport(
          name, ChartPicture(frame.form.LatGraphView, frame.reportTitle, frame.reportTimes),
          reason);
    case ExportFormat::RoutePng: {
      const QImage picture = RoutePictureExport(frame, reason);
      return !picture.isNull() && WritePngExport(name, picture, reason);
    }
    case ExportFormat::RouteKml: {
      const QString kml = RouteKml(frame);
      if (kml.isEmpty()) {
        *noRoute = true;
        return false;
      }
      return WriteUtf8Export(name, kml, reason);
    }
    case ExportFormat::LogHtml:
      return WriteUtf8Export(name, frame.form.LogTextBrowser->document()->toHtml(), reason);
    case ExportFormat::StatisticsCsv:
      return WriteTextExport(name, StatisticsCsv(frame.form.StatTreeWidget), reason);
  }
  return false;
}

}  // namespace

void ReportTabsFrame::exportactionhandler() {
  const int tab = form.ReportTabs->currentIndex();
  const std::optional<ExportDialogRule> rule = ExportDialogRuleFor(tab);
  if (!rule) return;
  // The dialog asks before replacing the file the name gives, its extension added.
  const QString chosen = AskSaveFileName(
      this, rule->title, ProposedExportPath(QDir::currentPath(), *rule), rule->filter,
      [tab](const QString &name) { return ResolveExportTarget(tab, name).fileName; });
  if (chosen.isEmpty()) return;
  // The next export proposes this folder (and the daily log moves along with it).
  QDir::setCurrent(QFileInfo(chosen).absolutePath());
  // The file written already: resolving it again keeps its name and gives its format.
  const ExportTarget target = ResolveExportTarget(tab, chosen);
  QString reason;
  bool noRoute = false;
  if (WriteExport(*this, target, &reason, &noRoute)) return;
  if (noRoute)
    ReportNoLocatedRoute(this);
  else
    ReportFailure(this, target.fileName, reason);
}

void ReportTabsFrame::kmlexporthandler() {
  const QString kml = RouteKml(*this);
  if (kml.isEmpty()) {
    ReportNoLocatedRoute(this);
    return;
  }
  QString reason;
  const QString path = PrivateTemporaryKmlPath(&reason);
  if (path.isEmpty()) {
    ReportFailure(this, QStringLiteral("crvresult.kml"), reason);
    return;
  }
  if (!WriteUtf8Export(path, kml, &reason)) {
    ReportFailure(this, path, reason);
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
