/*
 * Works out which pages a printout sends in what order, then prints them as one job. PrintedPages
 * filters the page count through the printer's range and repeats the result for copies, collated
 * or page by page. PrintPages opens the painter on the first page and asks for a new page before
 * each later one.
 */
#include "report/output/printed_pages.h"

#include <QPageRanges>
#include <QPainter>
#include <QPrinter>

QList<int> PrintedPages(int pageCount, const QPageRanges &ranges, int copies, bool collate) {
  QList<int> chosen;
  // Range pages outside 1 to pageCount are skipped: with 3 pages and the range 2-5, only 2 and 3
  // are chosen.
  for (int page = 1; page <= pageCount; ++page)
    if (ranges.isEmpty() || ranges.contains(page)) chosen << page;
  // A count below 1 still prints one copy.
  copies = std::max(copies, 1);
  QList<int> pages;
  if (collate) {
    for (int copy = 0; copy < copies; ++copy) pages << chosen;
  } else {
    for (int page : chosen) pages << QList<int>(copies, page);
  }
  return pages;
}

QList<int> PrintedPages(const QPrinter &printer, int pageCount) {
  const int copies = printer.supportsMultipleCopies() ? 1 : printer.copyCount();
  return PrintedPages(pageCount, printer.pageRanges(), copies, printer.collateCopies());
}

bool PrintPages(QPrinter &printer, const QList<int> &pages,
                const std::function<void(QPrinter *)> &jobStarting,
                const std::function<void(int page)> &beforePage,
                const std::function<void(QPainter &, int page)> &paint) {
  if (pages.isEmpty()) return true;
  QPainter painter;
  for (qsizetype i = 0; i < pages.size(); ++i) {
    if (beforePage) beforePage(pages[i]);
    // beforePage has already run for the first page, so its printer setup is in place before the
    // job begins.
    if (i == 0) {
      if (jobStarting) jobStarting(&printer);
      if (!painter.begin(&printer)) return false;
    } else if (!printer.newPage()) {
      return false;
    }
    // Saved and restored around each page, so every page starts from the painter state after
    // begin().
    painter.save();
    paint(painter, pages[i]);
    painter.restore();
  }
  return painter.end();
}
