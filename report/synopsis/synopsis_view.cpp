// report/synopsis: the Synopsis tab and the text browsers that follow its links.
//
// The Synopsis tab of the report tabs frame: the generator's fragments drawn as framed sections
// (E-MAIL, DNS, ROUTING, REGISTRIES, INTERCEPT) with the links between mail exchangers and
// between a host's addresses, and the same synopsis as plain HTML for export and printing.
#include <QBrush>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "report/control/report_tabs_frame.h"
#include "report/synopsis/link_browsers.h"
#include "services/synopsis_generator.h"

namespace {

// Appended to the routing section: %1 takes respondingHops and %2 the size of networkList, filled
// in that order by the two arg calls.
const QString kHopsSentence = QStringLiteral(
    " The target is <b>%1</b> hops away and packets must cross <b>%2</b> networks to reach it.");

// Every section image comes from the :/SynRes/ resource prefix, so "dns_lt.png" becomes
// ":/SynRes/dns_lt.png".
QString Image(const QString &name) {
  return QStringLiteral(":/SynRes/") + name;
}

// The record at index with its chosen address, when every list the view reads has it.
const HostSynopsis *ShownRecord(const SynopsisGenerator *g, int index) {
  // A null generator, a negative index or one past the host list gives no record.
  if (!g || index < 0 || index >= int(g->hosts.size())) return nullptr;
  const HostSynopsis *r = g->hosts[size_t(index)].get();
  if (!r) return nullptr;
  // emailVariants is indexed by host index, so an e-mail synopsis needs a variant for this host as
  // well.
  if (g->isEmailSynopsis && index >= g->emailVariants.size()) return nullptr;
  const int s = r->selectedDns;
  // selectedDns must index routing, registries and intercept, and dns only for a resolved record,
  // because dns[s] is read only when resolved is set.
  if (s < 0 || s >= r->routing.size() || s >= r->registries.size() || s >= r->intercept.size() ||
      (r->resolved && s >= r->dns.size())) {
    return nullptr;
  }
  return r;
}

// The index item of a link: base 10, not a number counts as 0; none without an "idx" item.
std::optional<int> LinkIndex(const QList<QPair<QString, QString> > &params) {
  // Only the first "idx" item counts. For example, "idx=abc" gives 0 and "idx=-2" gives -2, which
  // ExecScript then rejects.
  for (const auto &item : params) {
    if (item.first != QLatin1String("idx")) continue;
    bool ok = false;
    const int value = item.second.toInt(&ok, 10);
    return ok ? value : 0;
  }
  return std::nullopt;
}

}  // namespace

// Each known state shows exactly one of the label, the progress frame and the browser. An unknown
// eventType leaves all of them as they are.
void ReportTabsFrame::SynopsisStateChanged(int eventType, const QString &status) {
  switch (eventType) {
    case SynopsisIdleType:
      form.TempSynopsisLabel->setText(status);
      form.SynopsisProgressFrame->hide();
      form.SynopsisTextBrowser->hide();
      form.TempSynopsisLabel->show();
      break;
    case SynopsisProgressType:
      form.SynopsisProgressMessage->setText(status);
      form.SynopsisProgressFrame->show();
      form.SynopsisTextBrowser->hide();
      form.TempSynopsisLabel->hide();
      break;
    case SynopsisReadyType:
      form.SynopsisProgressFrame->hide();
      form.SynopsisTextBrowser->show();
      form.TempSynopsisLabel->hide();
      if (synopsisGenerator) ShowSynopsis(synopsisGenerator->selectedIndex);
      break;
    default: break;
  }
}

void ReportTabsFrame::ShowSynopsis(int index) {
  // A negative index redraws the current synopsis. currentSynopsis changes only once ShownRecord
  // accepts the index, so a rejected index leaves the shown text and the stored index untouched.
  if (index < 0) index = currentSynopsis;
  const SynopsisGenerator *g = synopsisGenerator;
  const HostSynopsis *r = ShownRecord(g, index);
  if (!r) return;
  currentSynopsis = index;
  FunTextBrowser *browser = form.SynopsisTextBrowser;
  // AddSynopsisSection appends at the document's end, so the old sections must be cleared first or
  // they would stay above the new ones.
  browser->clear();
  QTextDocument *document = browser->document();
  const int s = r->selectedDns;
  // The sections are appended in the order E-MAIL, DNS, ROUTING, REGISTRIES, INTERCEPT. The first
  // two appear only for e-mail synopses and resolved records.
  if (g->isEmailSynopsis)
    AddSynopsisSection(document, QStringLiteral("eml"), QStringLiteral("E-MAIL"),
                       g->emailVariants[index]);
  if (r->resolved)
    AddSynopsisSection(document, QStringLiteral("dns"), QStringLiteral("DNS"), r->dns[s]);
  // The sentence appears only when respondingHops is non-zero and not above networkCount. With
  // networkCount 5, for example, 3 hops add it and 6 do not. The second number is
  // networkList.size(), not networkCount.
  const QString hops = respondingHops != 0 && respondingHops <= networkCount
                           ? kHopsSentence.arg(respondingHops).arg(networkList.size())
                           : QString();
  AddSynopsisSection(document, QStringLiteral("rou"), QStringLiteral("ROUTING"),
                     r->routing[s] + hops);
  AddSynopsisSection(document, QStringLiteral("reg"), QStringLiteral("REGISTRIES"),
                     r->registries[s]);
  AddSynopsisSection(document, QStringLiteral("int"), QStringLiteral("INTERCEPT"), r->intercept[s]);
}

// Builds a 3 by 3 frame: images in the corners, tiled pixmaps along the edges and the content in
// the middle. Fixed 10-pixel side columns around a variable middle fill the full width. Only the
// top row's images depend on prefix; the other edges and bottom corners are shared by all
// sections.
QTextTable *ReportTabsFrame::AddSynopsisSection(QTextDocument *document, const QString &prefix,
                                                const QString &title, const QString &content) {
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::End);
  QTextTableFormat format;
  format.setAlignment(Qt::AlignLeft);
  format.setBorder(0);
  format.setCellSpacing(0);
  format.setCellPadding(0);
  format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
  format.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 10),
                                    QTextLength(QTextLength::VariableLength, 0),
                                    QTextLength(QTextLength::FixedLength, 10)});
  // insertTable leaves the cursor in the first cell; the cells are then filled through their own
  // cursors.
  QTextTable *table = cursor.insertTable(3, 3, format);

  // Sets a cell's background to its edge pixmap and returns the cell, so the title can then be
  // written into it.
  const auto background = [table](int row, int column, const QString &image) {
    QTextTableCell cell = table->cellAt(row, column);
    QTextCharFormat cellFormat = cell.format();
    cellFormat.setBackground(QBrush(QPixmap(Image(image))));
    cell.setFormat(cellFormat);
    return cell;
  };
  table->cellAt(0, 0).firstCursorPosition().insertImage(Image(prefix + QStringLiteral("_lt.png")));
  // The title sits in an inner table whose 5-pixel cell spacing keeps it off the frame's edge.
  background(0, 1, prefix + QStringLiteral("_t.png"))
      .firstCursorPosition()
      .insertHtml(QStringLiteral("<table border=\"0\" cellpadding=\"0\" cellspacing=\"5\" "
                                 "width=\"100%\" height=\"100%\"><tr><td><b>") +
                  title + QStringLiteral("</b></td></tr></table>"));
  table->cellAt(0, 2).firstCursorPosition().insertImage(Image(prefix + QStringLiteral("_rt.png")));
  background(1, 0, QStringLiteral("left.png"));
  table->cellAt(1, 1).firstCursorPosition().insertHtml(content);
  background(1, 2, QStringLiteral("right.png"));
  table->cellAt(2, 0).firstCursorPosition().insertImage(Image(QStringLiteral("lb.png")));
  background(2, 1, QStringLiteral("bottom.png"));
  table->cellAt(2, 2).firstCursorPosition().insertImage(Image(QStringLiteral("rb.png")));

  // Moving to End places the cursor after the frame, so the 3-pixel spacer table separates this
  // section from the next one.
  cursor.movePosition(QTextCursor::End);
  cursor.insertHtml(QStringLiteral(
      "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" height=\"3\"><tr><td></td></tr>"
      "</table>"));
  return table;
}

// Gives the same sections as the browser for currentSynopsis, as bordered tables without images.
// It is empty when the current record fails ShownRecord.
QString ReportTabsFrame::SynopsisHtml() const {
  const SynopsisGenerator *g = synopsisGenerator;
  const HostSynopsis *r = ShownRecord(g, currentSynopsis);
  if (!r) return QString();
  const QString opener = QStringLiteral(
      "<table border=\"1\" cellpadding=\"3\" cellspacing=\"0\" width=\"100%\"><tr><td "
      "width=\"100%\"><b>");
  const QString separator = QStringLiteral("</b></td></tr><tr><td>");
  const QString closer = QStringLiteral("</td></tr></table><br>");
  // Each section is one bordered table: a bold title row above a content row, followed by a line
  // break.
  const auto section = [&](const char *title, const QString &content) {
    return opener + QLatin1String(title) + separator + content + closer;
  };
  const int s = r->selectedDns;
  QString html;
  if (g->isEmailSynopsis) html += section("E-MAIL", g->emailVariants[currentSynopsis]);
  if (r->resolved) html += section("DNS", r->dns[s]);
  // Only a sentence whose networks are all known goes into a saved page.
  const QString hops = respondingHops != 0 && respondingHops == networkCount
                           ? kHopsSentence.arg(respondingHops).arg(networkList.size())
                           : QString();
  html += section("ROUTING", r->routing[s] + hops);
  html += section("REGISTRIES", r->registries[s]);
  html += section("INTERCEPT", r->intercept[s]);
  return html;
}

// The browser's visibility relative to the tab holds only after the ready state, even while
// another tab is showing. Otherwise, or when the HTML is empty, the fallback sentence is written.
void ReportTabsFrame::WriteSynopsisDocument(QTextDocument *document) const {
  document->setDefaultStyleSheet(QStringLiteral("font-family:'Verdana';\nfont-size:8pt;"));
  QString html = QStringLiteral("<span style=\"font-family:'Verdana';font-size:8pt;\">");
  const QString synopsis =
      form.SynopsisTextBrowser->isVisibleTo(form.SynopsisTab) && currentSynopsis >= 0
          ? SynopsisHtml()
          : QString();
  html += synopsis.isEmpty() ? QStringLiteral("There is no synopsis data.") : synopsis;
  html += QStringLiteral("</span>");
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::Start);
  // The text is inserted at the document's start, before anything the document already holds.
  cursor.insertHtml(html);
}

// Both commands need an "idx" item with a non-negative value. Any other command name is ignored.
void ReportTabsFrame::ExecScript(QString name, QList<QPair<QString, QString> > Params) {
  const std::optional<int> index = LinkIndex(Params);
  // A link's index must name an existing entry; a negative one would mean "the current".
  if (!index || *index < 0) return;
  // ShowSynopsis checks the index itself; an index out of range leaves the view unchanged.
  if (name == QLatin1String("changesynopsis")) {
    ShowSynopsis(*index);
  } else if (name == QLatin1String("changedns")) {
    // changedns switches the shown address of the current host.
    if (!synopsisGenerator || currentSynopsis < 0 ||
        currentSynopsis >= int(synopsisGenerator->hosts.size()))
      return;
    HostSynopsis *r = synopsisGenerator->hosts[size_t(currentSynopsis)].get();
    // An address index past the routing list is rejected before anything changes.
    if (!r || *index >= r->routing.size()) return;
    const int previous = r->selectedDns;
    r->selectedDns = *index;
    if (!ShownRecord(synopsisGenerator, currentSynopsis)) {
      r->selectedDns = previous;  // lists of unequal length: keep the address shown
      return;
    }
    // -1 redraws the current host with the newly selected address.
    ShowSynopsis(-1);
  }
}
