#include "report/output/print_document_pages.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <memory>

#include "report/output/printed_pages.h"

namespace {

// The resolution a document's own lengths (its margins among them) are counted in before its
// layout scales them to the printer: the screen's, as the toolkit's document printing takes it.
QPointF SourceDpi() {
  if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi)) return {96, 96};
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    return {qreal(qRound(screen->logicalDotsPerInchX())),
            qreal(qRound(screen->logicalDotsPerInchY()))};
  return {100, 100};
}

// A copy of the document laid out on the painter's device with a page of `page` and 2 cm
// margins; the copy keeps the original's formats of each block's layout (such as selections
// drawn by an editor).
std::unique_ptr<QTextDocument> PageLayoutCopy(const QTextDocument &document, QPaintDevice *device,
                                              QSizeF page, QPointF margin) {
  (void)document.documentLayout();  // the original's layout, for the block formats below
  std::unique_ptr<QTextDocument> copy(document.clone());
  for (QTextBlock from = document.firstBlock(), to = copy->firstBlock();
       from.isValid() && to.isValid(); from = from.next(), to = to.next())
    to.layout()->setFormats(from.layout()->formats());
  copy->documentLayout()->setPaintDevice(device);
  QTextFrameFormat format = copy->rootFrame()->frameFormat();
  format.setLeftMargin(margin.x());
  format.setRightMargin(margin.x());
  format.setTopMargin(margin.y());
  format.setBottomMargin(margin.y());
  copy->rootFrame()->setFrameFormat(format);
  copy->setPageSize(page);
  return copy;
}

// Page `index` (from 1) of a laid out document, its number at `numberAt` (device
// coordinates, the baseline's right end).
void PaintPage(QPainter &painter, const QTextDocument &document, int index, QSizeF page,
               QPointF numberAt) {
  painter.save();
  const QRectF view(0, (index - 1) * page.height(), page.width(), page.height());
  painter.translate(0, -view.top());
  painter.setClipRect(view);
  QAbstractTextDocumentLayout::PaintContext context;
  context.clip = view;
  // Black text whatever the palette's text colour is: the paper is white.
  context.palette.setColor(QPalette::Text, Qt::black);
  document.documentLayout()->draw(&painter, context);

  painter.setClipping(false);
  painter.setFont(document.defaultFont());
  const QString number = QString::number(index);
  painter.drawText(qRound(numberAt.x() - painter.fontMetrics().horizontalAdvance(number)),
                   qRound(numberAt.y() + view.top()), number);
  painter.restore();
}

}  // namespace

bool PrinterWritesFile(const QPrinter &printer) {
  return printer.outputFormat() == QPrinter::PdfFormat || !printer.outputFileName().isEmpty();
}

DocumentPages::DocumentPages(const QTextDocument &document, QPrinter &printer) {
  const QPointF source = SourceDpi();
  // 2 cm, in the document's own resolution; the layout scales it to the printer's.
  const QPointF margin(int(2 / 2.54 * source.x()), int(2 / 2.54 * source.y()));
  page = QSizeF(printer.width(), printer.height());
  if (page.isEmpty()) return;
  copy = PageLayoutCopy(document, &printer, page, margin);
  // The number sits in the bottom-right margin, a little below the text area.
  const qreal toDevice = qreal(printer.logicalDpiY()) / source.y();
  numberAt = QPointF(page.width() - margin.x() * toDevice,
                     page.height() - margin.y() * toDevice +
                         QFontMetrics(copy->defaultFont(), &printer).ascent() +
                         5 * printer.logicalDpiY() / 72.0);
}

DocumentPages::~DocumentPages() = default;

int DocumentPages::Count() const {
  return copy ? copy->pageCount() : 0;
}

void DocumentPages::Paint(QPainter &painter, int index) const {
  if (copy && index >= 1 && index <= Count()) PaintPage(painter, *copy, index, page, numberAt);
}

void PrintDocument(const QTextDocument &document, QPrinter &printer,
                   const std::function<void(QPrinter *)> &jobStarting) {
  const DocumentPages pages(document, printer);
  PrintPages(printer, PrintedPages(printer, pages.Count()), jobStarting, nullptr,
             [&pages](QPainter &painter, int page) { pages.Paint(painter, page); });
}
