#pragma once
// A rich-text document cut into pages for a printer and painted page by page onto a painter
// that is printing, so that its pages can follow other pages in the same print job and be
// printed in any order and number. The pages are cut as the toolkit's own printing of a
// document cuts them: the printable area as the page, 2 cm margins, the page number at the
// bottom right.

#include <QPointF>
#include <QSizeF>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;
class QTextDocument;

// Whether the printer writes a file (PDF, or a named output file) rather than sending its jobs
// to a print queue. A second job to the same file would write over the first.
bool PrinterWritesFile(const QPrinter &printer);

// The pages of a document on the pages of a printer as it is set up now (its page size and
// orientation); the document is left as it was (a copy is laid out).
class DocumentPages {
 public:
  DocumentPages(const QTextDocument &document, QPrinter &printer);
  ~DocumentPages();
  DocumentPages(const DocumentPages &) = delete;
  DocumentPages &operator=(const DocumentPages &) = delete;

  int Count() const;
  // Page `index` (from 1 to Count()) onto `painter`, which prints on the printer, on its
  // current page; the painter comes back in the state it was given.
  void Paint(QPainter &painter, int index) const;

 private:
  std::unique_ptr<QTextDocument> copy;  // none when the printer has no page area
  QSizeF page;
  QPointF numberAt;  // the page number's baseline, right end, in device coordinates
};

// Prints `document` on `printer` as one job, honouring the page range and copies chosen (see
// printed_pages.h); `jobStarting` (when given) is called just before the job starts.
void PrintDocument(const QTextDocument &document, QPrinter &printer,
                   const std::function<void(QPrinter *)> &jobStarting);
