#pragma once
// Which pages of a printout reach the printer, in what order, and the print job that paints
// them: the pages of the range chosen in the print dialog (all pages when none is chosen) and,
// where the printer does not make the copies itself (a PDF file does not, a print queue does),
// every copy of them, collated (1 2 3, 1 2 3) or page by page (1 1, 2 2, 3 3) as chosen.

#include <QList>
#include <functional>

class QPageRanges;
class QPainter;
class QPrinter;

// The page numbers (from 1) to paint, in order, for a printout of `pageCount` pages; empty
// ranges stand for every page, pages of a range beyond the printout are left out.
QList<int> PrintedPages(int pageCount, const QPageRanges &ranges, int copies, bool collate);

// The same with the range, the copies and the collation the printer holds; one copy when the
// printer makes them itself.
QList<int> PrintedPages(const QPrinter &printer, int pageCount);

// Paints `pages` as one print job on `printer`: before each page `beforePage` (when given)
// may set the printer up for it (its orientation, say), then `paint` draws it. The job starts
// only when there is a page, `jobStarting` (when given) just before. False when the printer
// could not start the job or a new page.
bool PrintPages(QPrinter &printer, const QList<int> &pages,
                const std::function<void(QPrinter *)> &jobStarting,
                const std::function<void(int page)> &beforePage,
                const std::function<void(QPainter &, int page)> &paint);
