#pragma once
// A rich-text document painted page by page onto a painter that is already printing, so that
// its pages can follow other pages in the same print job. The pages are cut as the toolkit's
// own printing of a document cuts them: the printable area as the page, 2 cm margins, the
// page number at the bottom right.

class QPainter;
class QPrinter;
class QTextDocument;

// Whether the printer writes a file (PDF, or a named output file) rather than sending its jobs
// to a print queue. A second job to the same file would write over the first.
bool PrinterWritesFile(const QPrinter &printer);

// Paints `document` onto `painter`, which is open on `printer`: its first page on the current
// page, each further one after a new page. The document is left as it was (a copy is laid
// out); the painter comes back in the state it was given. Returns the number of pages painted.
int PaintDocumentPages(const QTextDocument &document, QPainter &painter, QPrinter &printer);
