// The Print action: the print dialog, then the printout of the current tab on the main
// window's printer. Tables print through a rich-text document; the chart and the map print as
// a picture under the title and times lines of the last pass. The report's chart page and
// table go to a print queue as two jobs, into a file as one. Every printout prints the pages of
// the range chosen in the print dialog, and as many copies as chosen where the printer does not
// make them itself.
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>
#include <functional>

#include "report/control/report_tabs_frame.h"
#include "report/graph/latency_graph_view.h"
#include "report/map/map_router.h"
#include "report/output/export_pictures.h"
#include "report/output/geo_credit.h"
#include "report/output/print_document_pages.h"
#include "report/output/print_html.h"
#include "report/output/print_layout.h"
#include "report/output/printed_pages.h"

namespace {

QPrinter *PrinterOf(const ReportTabsFrame *frame) {
  return frame->mainForm ? frame->mainForm->Printer() : nullptr;
}

bool RunPlatformPrintDialog(QPrinter *printer, QWidget *parent) {
  QPrintDialog dialog(printer, parent);
  return dialog.exec() == QDialog::Accepted;
}

void AppendHtml(QTextDocument *document, const QString &html) {
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::End);
  cursor.insertHtml(html);
}

}  // namespace

void ReportTabsFrame::printactionhandler() {
  QPrinter *printer = PrinterOf(this);
  if (!printer) return;
  QWidget *parent = mainForm ? mainForm->Widget() : window();
  const bool accepted =
      printDialog ? printDialog(printer, parent) : RunPlatformPrintDialog(printer, parent);
  if (!accepted) return;
  switch (form.ReportTabs->currentIndex()) {
    case 0: PrintReport(); break;
    case 1: PrintSynopsis(); break;
    case 2: PrintChart(); break;
    case 3: PrintMap(); break;
    case 4: PrintLog(); break;
    case 5: PrintStatistics(); break;
    default: break;
  }
}

void ReportTabsFrame::ComposeReportHtml(QTextDocument *document, bool report, bool statistics) {
  if (!document) return;
  if (report) AppendHtml(document, ReportTableHtml(form.TraceReportTree));
  if (statistics) AppendHtml(document, StatisticsTableHtml(form.StatTreeWidget));
}

namespace {

using ComposePicture = std::function<void(QImage &)>;

// The chart and map page on a painter open on the printer: the title and times lines over a
// picture that `compose` fills at the size it is given. The painter comes back as it was.
void DrawPicturePage(QPainter &painter, QPrinter *printer, const QString &title,
                     const QString &times, const ComposePicture &compose) {
  const QFontMetrics metrics = painter.fontMetrics();
  const QSize page = printer->pageRect(QPrinter::DevicePixel).toRect().size();
  const PicturePageLayout layout = LayOutPicturePage(page, LineHeight(metrics, title),
                                                     LineHeight(metrics, times), metrics.ascent());
  if (layout.scale <= 0.0) return;
  QImage picture(layout.pictureSize, QImage::Format_ARGB32);
  compose(picture);
  painter.save();
  painter.scale(layout.scale, layout.scale);
  painter.drawText(layout.titleBaseline, title);
  painter.drawText(layout.timesBaseline, times);
  painter.drawImage(layout.pictureRect, picture);
  painter.restore();
}

// The chart or map page as a print job of its own, each time `pages` names it.
void PrintPicturePage(QPrinter *printer, const QList<int> &pages,
                      const std::function<void(QPrinter *)> &starting, const QString &title,
                      const QString &times, const ComposePicture &compose) {
  PrintPages(*printer, pages, starting, nullptr, [&](QPainter &painter, int) {
    DrawPicturePage(painter, printer, title, times, compose);
  });
}

ComposePicture ChartPicture(LatencyGraphView *graph) {
  return [graph](QImage &picture) {
    // The graph fills its background itself; white only covers a graph that draws nothing.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    graph->PaintGraph(&painter);
  };
}

// The report's chart page shows plain stairs; the Charts tab gets its own look back when this
// goes. The mirror choice is the one bars would show, kept by the graph while another style
// is on.
class PlainChartLook {
 public:
  explicit PlainChartLook(LatencyGraphView *graph)
      : graph_(graph),
        labels_(graph->LabelsShown()),
        style_(graph->GraphStyleValue()),
        mirrored_(style_ == BarsStyle ? graph->Mirrored() : graph->SavedMirrored()) {
    graph_->turnonLabels(false);
    graph_->SetGraphStyle(StairsStyle);
    graph_->turnonMirrored(false);
  }
  ~PlainChartLook() {
    graph_->turnonLabels(labels_);
    graph_->SetGraphStyle(style_);
    graph_->turnonMirrored(mirrored_);
  }
  PlainChartLook(const PlainChartLook &) = delete;
  PlainChartLook &operator=(const PlainChartLook &) = delete;

 private:
  LatencyGraphView *graph_;
  bool labels_;
  int style_;
  bool mirrored_;
};

// The printer's orientation, put back when this goes: the report's chart page turns it to
// landscape (while a file is being written too: a page begun after the change takes it).
class OrientationKept {
 public:
  explicit OrientationKept(QPrinter *printer)
      : printer_(printer), orientation_(printer->pageLayout().orientation()) {}
  ~OrientationKept() { printer_->setPageOrientation(orientation_); }
  OrientationKept(const OrientationKept &) = delete;
  OrientationKept &operator=(const OrientationKept &) = delete;

  QPageLayout::Orientation Chosen() const { return orientation_; }

 private:
  QPrinter *printer_;
  QPageLayout::Orientation orientation_;
};

}  // namespace

void ReportTabsFrame::PrintChart() {
  QPrinter *printer = PrinterOf(this);
  if (!printer) return;
  PrintPicturePage(printer, PrintedPages(*printer, 1), printJobStarting, reportTitle, reportTimes,
                   ChartPicture(form.LatGraphView));
}

void ReportTabsFrame::PrintMap() {
  QPrinter *printer = PrinterOf(this);
  if (!printer) return;
  const QList<int> pages = PrintedPages(*printer, 1);
  if (!form.DisabledMapLabel->isHidden()) {
    // Geolocation is off: the notice alone, at the top of the page.
    const QString notice = form.DisabledMapLabel->text();
    PrintPages(*printer, pages, printJobStarting, nullptr, [&notice](QPainter &painter, int) {
      painter.drawText(QPoint(0, painter.fontMetrics().ascent()), notice);
    });
    return;
  }
  QMapRouter *map = form.MapFrame;
  const QString credit =
      GeoCreditText(geoCreditLabel ? geoCreditLabel->text() : QString(), geoCreditShown);
  PrintPicturePage(printer, pages, printJobStarting, reportTitle, reportTimes,
                   [map, &credit](QImage &picture) {
                     picture.fill(QColor(255, 255, 255, 255));
                     QPainter painter(&picture);
                     map->PaintOn(&painter);
                     DrawGeoCredit(painter, credit);
                   });
}

void ReportTabsFrame::PrintReport() {
  QPrinter *printer = PrinterOf(this);
  if (!printer) return;
  QTextDocument document;
  ComposeReportHtml(&document, true, false);
  if (printerWritesFile.value_or(PrinterWritesFile(*printer)))
    PrintReportInOneJob(printer, document);
  else
    PrintReportInTwoJobs(printer, document);
}

// A printer's queue takes the chart page and the table as two jobs, each in its orientation.
// The chart page is a job of its own, printed whatever the range; the table's pages, counted
// from 1 in their job, are printed by the toolkit, which reads the range; the queue makes the
// copies.
void ReportTabsFrame::PrintReportInTwoJobs(QPrinter *printer, const QTextDocument &document) {
  {
    const PlainChartLook look(form.LatGraphView);
    const OrientationKept kept(printer);
    printer->setPageOrientation(QPageLayout::Landscape);
    PrintPicturePage(printer, {1}, printJobStarting, reportTitle, reportTimes,
                     ChartPicture(form.LatGraphView));
  }
  if (printJobStarting) printJobStarting(printer);
  document.print(printer);
}

// A file holds one job (a second would write over it): the chart page as page 1, then the
// table's pages in the user's orientation; the range chosen counts the pages so, and each copy
// holds them all.
void ReportTabsFrame::PrintReportInOneJob(QPrinter *printer, const QTextDocument &document) {
  const OrientationKept kept(printer);
  // Cut on the pages the user chose, before the chart page turns the printer.
  const DocumentPages table(document, *printer);
  const PlainChartLook look(form.LatGraphView);
  PrintPages(
      *printer, PrintedPages(*printer, 1 + table.Count()), printJobStarting,
      [printer, &kept](int page) {
        printer->setPageOrientation(page == 1 ? QPageLayout::Landscape : kept.Chosen());
      },
      [&](QPainter &painter, int page) {
        if (page == 1)
          DrawPicturePage(painter, printer, reportTitle, reportTimes,
                          ChartPicture(form.LatGraphView));
        else
          table.Paint(painter, page - 1);
      });
}

void ReportTabsFrame::PrintStatistics() {
  QPrinter *printer = PrinterOf(this);
  if (!printer) return;
  QTextDocument document;
  ComposeReportHtml(&document, false, true);
  PrintDocument(document, *printer, printJobStarting);
}

void ReportTabsFrame::PrintSynopsis() {
  QPrinter *printer = PrinterOf(this);
  if (!printer) return;
  QTextDocument document;
  WriteSynopsisDocument(&document);
  PrintDocument(document, *printer, printJobStarting);
}

void ReportTabsFrame::PrintLog() {
  QPrinter *printer = PrinterOf(this);
  if (!printer) return;
  PrintDocument(*form.LogTextBrowser->document(), *printer, printJobStarting);
}
