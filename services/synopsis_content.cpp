/*
 * Builds one generation of the synopsis by walking the target's hosts, calling the lookups in a
 * fixed order and appending escaped HTML fragments to the result. run posts the start stage, then
 * goes either straight to hostSynopsis for the analysed host or through emailTable, which calls
 * hostSynopsis once per table row. hostSynopsis calls sentences for each address of the host, or
 * once for the host text when it did not resolve. sentences chains the routing, registries and
 * intercept stages, and the routing stage hands its organisation to the other two. Each stage
 * tests for a stop first, and a lookup returning none ends the pass with the idle text posted, so
 * every false return means idle was already reported.
 */
#include "services/synopsis_content.h"

#include <arpa/inet.h>

const char *const kSynopsisStartText = "Generating synopsis...";
const char *const kSynopsisEmailText = "Generating e-mail synopsis...";
const char *const kSynopsisDnsText = "Generating DNS synopsis...";
const char *const kSynopsisRoutingText = "Generating routing synopsis...";
const char *const kSynopsisRegistriesText = "Generating registries synopsis...";
const char *const kSynopsisInterceptText = "Generating intercept synopsis...";
const char *const kSynopsisIdleText = "A synopsis will be generated when you execute a trace.";

namespace {

// Shown for the prefix and organisation when routing gives no answer, and for a missing registrar
// name.
const QString kUnknown = QStringLiteral("Unknown");

// Latin-1 conversion of the fixed English texts; every text passed here is a literal of this file.
QString L(const char *text) {
  return QString::fromLatin1(text);
}

// Link that switches the e-mail table to row idx; this opener also starts the row and its first
// cell. idx is a plain integer, so the href needs no escaping.
QString ChangeSynopsisRowOpener(int idx) {
  return QStringLiteral("<tr><td><a href=\"execscript.fun?name=changesynopsis&idx=%1\">").arg(idx);
}

// Same link as the row opener, but it starts only a later cell of the row.
QString ChangeSynopsisCellOpener(int idx) {
  return QStringLiteral("<td><a href=\"execscript.fun?name=changesynopsis&idx=%1\">").arg(idx);
}

// Link that switches the DNS fragment to address idx of the host's list.
QString ChangeDnsOpener(int idx) {
  return QStringLiteral("<a href=\"execscript.fun?name=changedns&idx=%1\">").arg(idx);
}

}  // namespace

// toHtmlEscaped covers &, <, > and the double quote; the single quote is added so text also stays
// inside single-quoted attributes. Example: O'Brien & Co becomes O&#39;Brien &amp; Co.
QString SynopsisEscape(const QString &text) {
  QString escaped = text.toHtmlEscaped();
  escaped.replace(QLatin1Char('\''), QLatin1String("&#39;"));
  return escaped;
}

bool IsDottedAddress(const QString &text) {
  in_addr parsed{};
  // An embedded NUL would end the C string early, so text made of an address, a NUL and more
  // characters is refused rather than read as the address alone.
  const QByteArray bytes = text.toLatin1();
  // toLatin1 turns characters outside Latin-1 into '?', which no address contains.
  return !bytes.contains('\0') && inet_pton(AF_INET, bytes.constData(), &parsed) == 1;
}

// Holds references to inputs and lookups, so both must outlive the pass.
SynopsisPass::SynopsisPass(const SynopsisInputs &inputs, SynopsisLookups &lookups,
                           std::function<void(QEvent::Type, const QString &)> post,
                           std::function<bool()> aborted)
    : in(inputs), lookups(lookups), post(std::move(post)), aborted(std::move(aborted)) {}

// On a stop it posts the idle text itself, so callers only need to return false.
bool SynopsisPass::abortTest() {
  if (!aborted()) return false;
  post(SynopsisIdleType, L(kSynopsisIdleText));
  return true;
}

// Each stage's text goes out as a progress event before that stage's lookups run.
void SynopsisPass::progress(const char *text) {
  post(SynopsisProgressType, L(text));
}

bool SynopsisPass::run() {
  progress(kSynopsisStartText);
  // Set first so the result says which kind it is, even for a pass that stops early.
  out.isEmailSynopsis = in.emailMode;
  if (!in.emailMode) {
    // A host synopsis has a single entry, so index 0 is the one shown.
    out.selectedIndex = 0;
    return hostSynopsis(in.analysedHost);
  }
  progress(kSynopsisEmailText);
  return emailTable();
}

bool SynopsisPass::emailTable() {
  // MX records decide the rows when there are any; otherwise the domain's addresses become
  // A-record-only rows.
  const bool byMx = !in.mxList.isEmpty();
  const qsizetype rows = byMx ? in.mxList.size() : in.aList.size();
  QString header;
  // More than one row gets the wording that names analysedHost as the one analysed; zero or one
  // row gets the single-exchanger wording.
  if (rows > 1) {
    header = L("Multiple mail exchangers were found for the e-mail address <b>") +
             SynopsisEscape(in.emailAddress) +
             L("</b>. All the records will be listed below, but only the mail exchanger with the "
               "highest preference (<b>") +
             SynopsisEscape(in.analysedHost) + L("</b>) will be used for the analysis.");
  } else {
    header = L("One mail exchanger was found for the e-mail address <b>") +
             SynopsisEscape(in.emailAddress) + L("</b>.");
  }
  header += L("<i>") + L("<br />Mail Exchangers (DNS MX records) for <b>") +
            SynopsisEscape(in.domain) + L("</b>:</i>");
  header += L("<table border=\"0\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\">") +
            L("<tr><td><i><b>Hostname</b></i></td>") + L("<td><i><b>IP Address</b></i></td>") +
            L("<td><i><b>Preference<br />(lower = more specific)</b></i></td></tr>");

  // One full copy of the table is built per row: variant i shows row i as plain text and every
  // other row as a link. With three rows, variant 1 has rows 0 and 2 linked and row 1 plain.
  QStringList &variants = out.emailVariants;
  for (qsizetype i = 0; i < rows; ++i) variants.append(header);

  for (int j = 0; j < int(rows); ++j) {
    QString name, address, last;
    if (byMx) {
      name = in.mxList[j].name;
      // The last row whose name equals the analysed host sets selectedIndex.
      if (name == in.analysedHost) out.selectedIndex = j;
      if (IsDottedAddress(name)) {
        address = name;
      } else {
        // Looked up by name only to show its first address. None means stopped; an inner none or
        // an empty address list shows "unknown".
        const auto entry = lookups.host(name, false);
        if (!entry) {
          post(SynopsisIdleType, L(kSynopsisIdleText));
          return false;
        }
        address = *entry && !(*entry)->addresses.isEmpty() ? (*entry)->addresses.first()
                                                           : QStringLiteral("unknown");
      }
      // The preference number goes in as the last cell of the row.
      last = QStringLiteral("<td><i>%1</i></td></tr>").arg(in.mxList[j].preference);
    } else {
      name = address = in.aList[j];
      if (name == in.analysedHost) out.selectedIndex = j;
      last = L("<td><i>A-record only</i></td></tr>");
    }
    const QString shownName = SynopsisEscape(name);
    const QString shownAddress = SynopsisEscape(address);
    for (int i = 0; i < int(rows); ++i) {
      if (i == j) {
        variants[i] += L("<tr><td><i>") + shownName + L("</i></td>") + L("<td><i>") + shownAddress +
                       L("</i></td>") + last;
      } else {
        variants[i] += ChangeSynopsisRowOpener(j) + shownName + L("</a></td>") +
                       ChangeSynopsisCellOpener(j) + shownAddress + L("</a></td>") + last;
      }
    }
    // Each row gets its own host synopsis, appended to out.hosts in row order, so on a complete
    // pass host k belongs to row k.
    if (abortTest()) return false;
    if (!hostSynopsis(name)) return false;
  }
  // Reached only by a complete pass; a stopped pass leaves the variants without their closing tag.
  for (QString &variant : variants) variant += L("</table>");
  return true;
}

bool SynopsisPass::hostSynopsis(const QString &host) {
  if (abortTest()) return false;
  progress(kSynopsisDnsText);
  // A dotted host is looked up by address and its fragment has no header or forward lines; a name
  // is looked up forward.
  const bool byAddress = IsDottedAddress(host);
  const auto looked = lookups.host(host, byAddress);
  if (!looked) {
    post(SynopsisIdleType, L(kSynopsisIdleText));
    return false;
  }
  // The record is added before any sentence is written, so even an unresolved host gets one.
  out.hosts.push_back(std::make_unique<HostSynopsis>());
  HostSynopsis &record = *out.hosts.back();

  const std::optional<SynopsisHostEntry> &entry = *looked;
  // With nothing resolved, the sentences run once on the host text; for a dotted host the whois
  // stages still look it up, for a name they show the defaults.
  if (!entry || entry->addresses.isEmpty()) {
    record.resolved = false;
    return sentences(record, host);
  }
  record.resolved = true;
  const QStringList &addresses = entry->addresses;
  // The header names the first address as the analysed one in every fragment, whichever k is
  // shown.
  const QString first = SynopsisEscape(addresses.first());
  QString aliases;
  for (const QString &alias : entry->aliases) {
    if (!aliases.isEmpty()) aliases += L("<br>");
    aliases += L("<i>") + SynopsisEscape(alias) + L("</i>");
  }

  // One DNS fragment and one set of sentences per address: fragment k shows address k plain and
  // the others as changedns links, so dns[k] pairs with routing[k].
  for (int k = 0; k < int(addresses.size()); ++k) {
    if (abortTest()) return false;
    QString lines;
    for (int e = 0; e < int(addresses.size()); ++e) {
      if (e == k)
        lines += SynopsisEscape(addresses[e]) + L("<br>");
      else
        lines += ChangeDnsOpener(e) + SynopsisEscape(addresses[e]) + L("</a><br>");
    }
    if (!sentences(record, addresses[k])) return false;

    QString w;
    if (!byAddress) {
      if (addresses.size() >= 2) {
        w = L("Multiple DNS address records were found for the hostname <b>") +
            SynopsisEscape(host) +
            L("</b>. All the records will be listed below, but the first record (<b>") + first +
            L("</b>) will be used for the analysis.");
      } else {
        w = L("One DNS address record was found for the hostname <b>") + SynopsisEscape(host) +
            L("</b> (<b>") + first + L("</b>).");
      }
    }
    w += L("<table border=\"0\" cellspacing=\"0\" cellpadding=\"3\">");
    if (!byAddress) {
      w += L("<tr><td><b><i>Forward DNS (A-records)</i></b></td><td>") + L("<i>") + lines +
           L("</i></td></tr>");
    }
    w += L("<tr><td><b><i>Reverse DNS (PTR-record)</i></b></td><td>") + L("<i>") +
         SynopsisEscape(entry->officialName) + L("</i>");
    // The label is singular or plural by alias count; with no alias the row is left out.
    if (entry->aliases.size() == 1)
      w += L("</td></tr><tr><td><b><i>Alternate Name</i></b></td><td>") + aliases;
    else if (entry->aliases.size() > 1)
      w += L("</td></tr><tr><td><b><i>Alternate Names</i></b></td><td>") + aliases;
    w += L("</td></tr></table>");
    record.dns.append(w);
  }
  return true;
}

// The routing stage fills organisation, which the registries and intercept sentences reuse; &&
// stops at the first stage that returns false.
bool SynopsisPass::sentences(HostSynopsis &record, const QString &address) {
  QString organisation;
  return routingSynopsis(record, address, organisation) &&
         registriesSynopsis(record, address, organisation) &&
         interceptSynopsis(record, organisation);
}

bool SynopsisPass::routingSynopsis(HostSynopsis &record, const QString &address,
                                   QString &organisation) {
  if (abortTest()) return false;
  progress(kSynopsisRoutingText);
  std::optional<SynopsisRouting> answer;
  // Only a validated address goes to a whois server; a name that did not resolve is not sent.
  if (IsDottedAddress(address)) {
    const auto looked = lookups.routing(address, in.asnSourceIsQuillnet);
    if (!looked) {
      post(SynopsisIdleType, L(kSynopsisIdleText));
      return false;
    }
    answer = *looked;
  }
  // No lookup or a failed one gives origin AS "0", prefix Unknown and organisation Unknown, in the
  // struct's field order originAs, prefix, organisation.
  const SynopsisRouting routing =
      answer.value_or(SynopsisRouting{QStringLiteral("0"), kUnknown, kUnknown});
  record.routing.append(L("The IP address <b>") + SynopsisEscape(address) +
                        L("</b> is part of the network prefix <b>") +
                        SynopsisEscape(routing.prefix) +
                        L("</b> whose origin autonomous system is <b>") +
                        SynopsisEscape(routing.originAs) + L("</b>."));
  organisation = routing.organisation;
  return true;
}

bool SynopsisPass::registriesSynopsis(HostSynopsis &record, const QString &address,
                                      const QString &organisation) {
  if (abortTest()) return false;
  progress(kSynopsisRegistriesText);
  std::optional<QString> registrar;
  // Same gate as routing: only a dotted address is looked up.
  if (IsDottedAddress(address)) {
    const auto looked = lookups.registrar(address);
    if (!looked) {
      post(SynopsisIdleType, L(kSynopsisIdleText));
      return false;
    }
    registrar = *looked;
  }
  // A skipped or failed registrar lookup shows Unknown.
  record.registries.append(
      L("The organization name on file at the registrar for this IP is <b>") +
      SynopsisEscape(registrar.value_or(kUnknown)) +
      L("</b> and the organization associated with the originating autonomous system is <b>") +
      SynopsisEscape(organisation) + L("</b>."));
  return true;
}

bool SynopsisPass::interceptSynopsis(HostSynopsis &record, const QString &organisation) {
  if (abortTest()) return false;
  progress(kSynopsisInterceptText);
  // Built only from the organisation the routing stage found, with no lookup of its own.
  record.intercept.append(L("The best point of lawful intercept is within the facilities of <b>") +
                          SynopsisEscape(organisation) + L("</b>."));
  return true;
}
