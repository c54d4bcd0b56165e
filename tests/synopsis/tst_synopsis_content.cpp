// One synopsis generation over table-driven lookups: the exact fragments and sentences of each
// kind of target, the stage texts, the lookups made (and not made), the abort, and values from
// strangers (names, aliases, whois fields, the typed target) coming out as inert text.
#include <QtTest>

#include "fake_synopsis_lookups.h"
#include "services/synopsis_content.h"

namespace {

using Posts = QList<QPair<int, QString>>;

// Everything one generation leaves: whether run() reported completion, the result it built, each
// posted (type, text) pair in order, and the lookups the fake recorded.
struct Run {
  bool complete = false;
  SynopsisResult result;
  Posts posts;
  QStringList calls;
};

// Runs one SynopsisPass over a fake answering from the tables. With abortAfterPosts at -1 the stop
// callback never fires; with n, it turns true once n posts have been collected, e.g. 2 stops after
// the overall and the DNS stage texts.
Run Generate(const SynopsisInputs &inputs, const FakeSynopsisTables &tables,
             int abortAfterPosts = -1) {
  // A fresh log per run, so run.calls holds only this generation's lookups.
  auto log = std::make_shared<FakeSynopsisLog>();
  FakeSynopsisLookups lookups(tables, log);
  Run run;
  SynopsisPass pass(
      inputs, lookups,
      [&](QEvent::Type type, const QString &text) {
        // The event type is stored as an int, so expected lists can be written with plain numbers.
        run.posts.append({int(type), text});
      },
      [&] { return abortAfterPosts >= 0 && run.posts.size() >= abortAfterPosts; });
  // run() gives false when the stop callback ended the pass (see abortEndsWithIdle) and true when
  // every stage ran.
  run.complete = pass.run();
  run.result = std::move(pass.result());
  run.calls = log->all();
  return run;
}

// A plain host trace: only analysedHost is set, every other input keeps its default.
SynopsisInputs HostInputs(const QString &host) {
  SynopsisInputs in;
  in.analysedHost = host;
  return in;
}

// Fixed HTML pieces copied as written, so any change in the generated markup fails the
// comparisons.
const QString kDnsTable =
    QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"3\">");
const QString kPtrRow =
    QStringLiteral("<tr><td><b><i>Reverse DNS (PTR-record)</i></b></td><td><i>");
const QString kEmailHeaderTail = QStringLiteral(
    "<table border=\"0\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr><td><i><b>Hostname"
    "</b></i></td><td><i><b>IP Address</b></i></td><td><i><b>Preference<br />(lower = more "
    "specific)</b></i></td></tr>");

// Expected routing sentence; note the order address, prefix, AS here against as, prefix in
// Whois().
QString Routing(const QString &address, const QString &prefix, const QString &as) {
  return QStringLiteral(
             "The IP address <b>%1</b> is part of the network prefix <b>%2</b> whose "
             "origin autonomous system is <b>%3</b>.")
      .arg(address, prefix, as);
}
// Registrar's name first, then the AS organisation from the routing answer; in the "fields
// missing" row the first is "Unknown" because only the registrar lookup fails.
QString Registries(const QString &registrar, const QString &org) {
  return QStringLiteral(
             "The organization name on file at the registrar for this IP is <b>%1</b> "
             "and the organization associated with the originating autonomous system "
             "is <b>%2</b>.")
      .arg(registrar, org);
}
QString Intercept(const QString &org) {
  return QStringLiteral("The best point of lawful intercept is within the facilities of <b>%1</b>.")
      .arg(org);
}

// Returns a copy of the tables with a routing answer built as {as, prefix, org} and a registrar
// answer for one address.
FakeSynopsisTables Whois(FakeSynopsisTables t, const QString &address, const QString &as,
                         const QString &prefix, const QString &org, const QString &registrar) {
  t.routing.insert(address, SynopsisRouting{as, prefix, org});
  t.registrar.insert(address, registrar);
  return t;
}

// Every anchor the fragments carry, as written.
QStringList Anchors(const QString &html) {
  QStringList found;
  // Matches opening anchor tags with any attributes; closing tags and the text between are not
  // collected.
  static const QRegularExpression anchor(QStringLiteral("<a [^>]*>"));
  for (auto it = anchor.globalMatch(html); it.hasNext();) found << it.next().captured(0);
  return found;
}

// Joins every fragment a result carries, the e-mail variants and each host's four lists, so one
// search covers all of them.
QString AllText(const SynopsisResult &r) {
  QString all = r.emailVariants.join(QString());
  for (const auto &h : r.hosts)
    all += h->dns.join(QString()) + h->routing.join(QString()) + h->registries.join(QString()) +
           h->intercept.join(QString());
  return all;
}

}  // namespace

class TestSynopsisContent : public QObject {
  Q_OBJECT

 private slots:
  // An address with no host entry stays unresolved and gets no DNS fragment, yet both whois
  // lookups still run on the address, and the intercept names the AS organisation, not the
  // registrar.
  void addressWithoutPtr() {
    const Run run = Generate(
        HostInputs("203.0.113.9"),
        Whois({}, "203.0.113.9", "64500", "203.0.113.0/24", "Example Org", "Example Registrant"));
    QVERIFY(run.complete);
    QCOMPARE(run.result.hosts.size(), size_t(1));
    const HostSynopsis &h = *run.result.hosts[0];
    QVERIFY(!h.resolved);
    QVERIFY(h.dns.isEmpty());
    QCOMPARE(h.routing, QStringList{Routing("203.0.113.9", "203.0.113.0/24", "64500")});
    QCOMPARE(h.registries, QStringList{Registries("Example Registrant", "Example Org")});
    QCOMPARE(h.intercept, QStringList{Intercept("Example Org")});
    QCOMPARE(run.calls,
             (QStringList{"host 203.0.113.9", "routing 203.0.113.9 ris", "registrar 203.0.113.9"}));
    // The overall text, then one text per stage, each posted before its stage runs and all of type
    // 1052.
    const Posts expected{{1052, "Generating synopsis..."},
                         {1052, "Generating DNS synopsis..."},
                         {1052, "Generating routing synopsis..."},
                         {1052, "Generating registries synopsis..."},
                         {1052, "Generating intercept synopsis..."}};
    QCOMPARE(run.posts, expected);
    QVERIFY(!run.result.isEmailSynopsis);
    QCOMPARE(run.result.selectedIndex, 0);
  }

  void addressWithPtr() {
    FakeSynopsisTables t = Whois({}, "203.0.113.9", "64500", "203.0.113.0/24", "Org", "Reg");
    t.hosts.insert("203.0.113.9", {"gw.example.net", {"203.0.113.9"}, {}});
    SynopsisInputs in = HostInputs("203.0.113.9");
    // With this flag the routing lookup is recorded with " quillnet" instead of " ris"; index 1 is
    // the call right after the host lookup.
    in.asnSourceIsQuillnet = true;
    const Run run = Generate(in, t);
    QVERIFY(run.complete);
    const HostSynopsis &h = *run.result.hosts[0];
    QVERIFY(h.resolved);
    // An address target gets a DNS table with only the reverse row, holding the host entry's name.
    QCOMPARE(h.dns, QStringList{kDnsTable + kPtrRow + "gw.example.net</i></td></tr></table>"});
    QCOMPARE(h.routing.size(), 1);
    QCOMPARE(run.calls.at(1), QStringLiteral("routing 203.0.113.9 quillnet"));
  }

  void threeAddressRecords() {
    FakeSynopsisTables t;
    const QStringList addresses{"192.0.2.1", "192.0.2.2", "192.0.2.3"};
    for (const QString &a : addresses) t = Whois(t, a, "64501", a + "/32", "Org " + a, "Reg " + a);
    t.hosts.insert("www.example.org", {"web.example.org", addresses, {"www.example.org"}});
    const Run run = Generate(HostInputs("www.example.org"), t);
    QVERIFY(run.complete);
    const HostSynopsis &h = *run.result.hosts[0];
    // One fragment per address record; fragment k is the text shown when address k is the one
    // analysed.
    QCOMPARE(h.dns.size(), 3);
    const QString opening = QStringLiteral(
        "Multiple DNS address records were found for the hostname <b>www.example.org</b>. All "
        "the records will be listed below, but the first record (<b>192.0.2.1</b>) will be used "
        "for the analysis.");
    const QString rest =
        "</i></td></tr>" + kPtrRow +
        "web.example.org</i></td></tr><tr><td><b><i>Alternate Name</i></b></td><td><i>"
        "www.example.org</i></td></tr></table>";
    const QString forward = "<tr><td><b><i>Forward DNS (A-records)</i></b></td><td><i>";
    QCOMPARE(h.dns[1], opening + kDnsTable + forward +
                           "<a href=\"execscript.fun?name=changedns&idx=0\">192.0.2.1</a><br>"
                           "192.0.2.2<br>"
                           "<a href=\"execscript.fun?name=changedns&idx=2\">192.0.2.3</a><br>" +
                           rest);
    QCOMPARE(h.dns[0], opening + kDnsTable + forward + "192.0.2.1<br>" +
                           "<a href=\"execscript.fun?name=changedns&idx=1\">192.0.2.2</a><br>"
                           "<a href=\"execscript.fun?name=changedns&idx=2\">192.0.2.3</a><br>" +
                           rest);
    for (int k = 0; k < 3; ++k) {
      QCOMPARE(h.routing[k], Routing(addresses[k], addresses[k] + "/32", "64501"));
      QCOMPARE(h.registries[k], Registries("Reg " + addresses[k], "Org " + addresses[k]));
      QCOMPARE(h.intercept[k], Intercept("Org " + addresses[k]));
    }
    // A single host lookup, then routing and registrar for each address, in the order the host
    // entry lists them.
    QCOMPARE(run.calls,
             (QStringList{"host www.example.org", "routing 192.0.2.1 ris", "registrar 192.0.2.1",
                          "routing 192.0.2.2 ris", "registrar 192.0.2.2", "routing 192.0.2.3 ris",
                          "registrar 192.0.2.3"}));
  }

  void twoAliases() {
    FakeSynopsisTables t = Whois({}, "192.0.2.9", "1", "p", "o", "r");
    t.hosts.insert("a.example", {"c.example", {"192.0.2.9"}, {"a.example", "b.example"}});
    const Run run = Generate(HostInputs("a.example"), t);
    // Two aliases make the label plural, each name in its own italics joined by a line break.
    QVERIFY(run.result.hosts[0]->dns[0].endsWith(
        "c.example</i></td></tr><tr><td><b><i>Alternate Names</i></b></td><td><i>a.example</i>"
        "<br><i>b.example</i></td></tr></table>"));
  }

  // A single exchanger gives exactly one e-mail variant, its row plain, and the DNS sentence names
  // the one address in brackets.
  void oneMailExchanger() {
    SynopsisInputs in;
    in.emailMode = true;
    in.emailAddress = "ann@example.com";
    in.domain = "example.com";
    in.mxList = {{"mail.example.com", 10}};
    in.analysedHost = "mail.example.com";
    FakeSynopsisTables t = Whois({}, "192.0.2.25", "64502", "192.0.2.0/24", "Mail Org", "Reg");
    t.hosts.insert("mail.example.com", {"mail.example.com", {"192.0.2.25"}, {}});
    const Run run = Generate(in, t);
    QVERIFY(run.complete);
    QVERIFY(run.result.isEmailSynopsis);
    QCOMPARE(run.result.emailVariants,
             QStringList{"One mail exchanger was found for the e-mail address <b>ann@example.com"
                         "</b>.<i><br />Mail Exchangers (DNS MX records) for <b>example.com</b>:"
                         "</i>" +
                         kEmailHeaderTail +
                         "<tr><td><i>mail.example.com</i></td><td><i>192.0.2.25</i></td><td><i>"
                         "10</i></td></tr></table>"});
    QCOMPARE(run.result.hosts.size(), size_t(1));
    QCOMPARE(run.result.hosts[0]->dns,
             QStringList{"One DNS address record was found for the hostname <b>mail.example.com"
                         "</b> (<b>192.0.2.25</b>)." +
                         kDnsTable +
                         "<tr><td><b><i>Forward DNS (A-records)</i></b></td><td><i>192.0.2.25<br>"
                         "</i></td></tr>" +
                         kPtrRow + "mail.example.com</i></td></tr></table>"});
    // In e-mail mode the second post is the e-mail stage text, right after the overall text.
    QCOMPARE(run.posts.at(1).second, QStringLiteral("Generating e-mail synopsis..."));
  }

  // analysedHost names the second exchanger, so selectedIndex is 1; mx2 has no host entry, so its
  // address column reads "unknown".
  void threeMailExchangers() {
    SynopsisInputs in;
    in.emailMode = true;
    in.emailAddress = "bob@example.com";
    in.domain = "example.com";
    in.mxList = {{"mx0.example.com", 10}, {"mx1.example.com", 20}, {"mx2.example.com", 30}};
    in.analysedHost = "mx1.example.com";
    FakeSynopsisTables t;
    t = Whois(t, "192.0.2.30", "1", "p0", "o0", "r0");
    t = Whois(t, "192.0.2.31", "2", "p1", "o1", "r1");
    t.hosts.insert("mx0.example.com", {"mx0.example.com", {"192.0.2.30"}, {}});
    t.hosts.insert("mx1.example.com", {"mx1.example.com", {"192.0.2.31"}, {}});
    const Run run = Generate(in, t);
    QVERIFY(run.complete);
    QCOMPARE(run.result.selectedIndex, 1);
    QCOMPARE(run.result.emailVariants.size(), 3);
    const QString header =
        "Multiple mail exchangers were found for the e-mail address <b>bob@example.com</b>. All "
        "the records will be listed below, but only the mail exchanger with the highest "
        "preference (<b>mx1.example.com</b>) will be used for the analysis.<i><br />Mail "
        "Exchangers (DNS MX records) for <b>example.com</b>:</i>" +
        kEmailHeaderTail;
    // A linked row points both its name and address cells at the exchanger's index; a plain row,
    // the selected one, is italics only.
    const auto linked = [](int idx, const QString &name, const QString &address, int pref) {
      return QStringLiteral(
                 "<tr><td><a href=\"execscript.fun?name=changesynopsis&idx=%1\">%2"
                 "</a></td><td><a href=\"execscript.fun?name=changesynopsis&idx=%1\">"
                 "%3</a></td><td><i>%4</i></td></tr>")
          .arg(idx)
          .arg(name, address)
          .arg(pref);
    };
    const auto plain = [](const QString &name, const QString &address, int pref) {
      return QStringLiteral("<tr><td><i>%1</i></td><td><i>%2</i></td><td><i>%3</i></td></tr>")
          .arg(name, address)
          .arg(pref);
    };
    // Variant k leaves row k plain and links every other row, while the header names mx1 in every
    // variant.
    QCOMPARE(run.result.emailVariants[1], header + linked(0, "mx0.example.com", "192.0.2.30", 10) +
                                              plain("mx1.example.com", "192.0.2.31", 20) +
                                              linked(2, "mx2.example.com", "unknown", 30) +
                                              "</table>");
    QCOMPARE(run.result.emailVariants[2], header + linked(0, "mx0.example.com", "192.0.2.30", 10) +
                                              linked(1, "mx1.example.com", "192.0.2.31", 20) +
                                              plain("mx2.example.com", "unknown", 30) + "</table>");
    QCOMPARE(run.result.hosts.size(), size_t(3));
    QVERIFY(run.result.hosts[0]->resolved);
    QCOMPARE(run.result.hosts[1]->routing, QStringList{Routing("192.0.2.31", "p1", "2")});
    // The exchanger that does not resolve is described by its name, never sent to whois.
    const HostSynopsis &unresolved = *run.result.hosts[2];
    QVERIFY(!unresolved.resolved);
    // An unresolved host is described by its name in the address slot, with prefix "Unknown" and
    // AS "0".
    QCOMPARE(unresolved.routing, QStringList{Routing("mx2.example.com", "Unknown", "0")});
    QCOMPARE(unresolved.registries, QStringList{Registries("Unknown", "Unknown")});
    for (const QString &call : run.calls)
      QVERIFY2(!call.contains("mx2") || call.startsWith("host"), qPrintable(call));
  }

  // With no exchangers, the address records become the rows: the address in both columns and
  // "A-record only" as preference; analysedHost matches the second, so index 1.
  void addressRecordsOnly() {
    SynopsisInputs in;
    in.emailMode = true;
    in.emailAddress = "c@example.net";
    in.domain = "example.net";
    in.aList = {"192.0.2.40", "192.0.2.41"};
    in.analysedHost = "192.0.2.41";
    const Run run = Generate(in, Whois({}, "192.0.2.40", "1", "p", "o", "r"));
    QVERIFY(run.complete);
    QCOMPARE(run.result.selectedIndex, 1);
    QVERIFY(run.result.emailVariants[0].endsWith(
        "<tr><td><i>192.0.2.40</i></td><td><i>192.0.2.40</i></td><td><i>A-record only</i></td>"
        "</tr><tr><td><a href=\"execscript.fun?name=changesynopsis&idx=1\">192.0.2.41</a></td>"
        "<td><a href=\"execscript.fun?name=changesynopsis&idx=1\">192.0.2.41</a></td><td><i>"
        "A-record only</i></td></tr></table>"));
    QVERIFY(run.result.emailVariants[0].startsWith("Multiple mail exchangers were found"));
    // By address, and no look-up for the address column.
    QCOMPARE(run.calls.filter("host "), (QStringList{"host 192.0.2.40", "host 192.0.2.41"}));
    QCOMPARE(run.result.hosts.size(), size_t(2));
  }

  // E-mail mode with no exchangers and no addresses still completes, with no variants and no
  // hosts.
  void emptyLists() {
    SynopsisInputs in;
    in.emailMode = true;
    const Run run = Generate(in, {});
    QVERIFY(run.complete);
    QVERIFY(run.result.emailVariants.isEmpty());
    QVERIFY(run.result.hosts.empty());
  }

  void whoisFailureAndMissingFields_data() {
    QTest::addColumn<bool>("routingAnswers");
    QTest::addColumn<bool>("registrarAnswers");
    QTest::addColumn<QString>("routing");
    QTest::addColumn<QString>("registries");
    QTest::addColumn<QString>("intercept");
    QTest::newRow("both fail") << false << false << Routing("198.51.100.1", "Unknown", "0")
                               << Registries("Unknown", "Unknown") << Intercept("Unknown");
    QTest::newRow("fields missing") << true << false << Routing("198.51.100.1", "?", "?")
                                    << Registries("Unknown", "?") << Intercept("?");
  }
  void whoisFailureAndMissingFields() {
    QFETCH(bool, routingAnswers);
    QFETCH(bool, registrarAnswers);
    FakeSynopsisTables t;
    // A routing answer whose three fields are all "?" shows "?" wherever the sentences take AS,
    // prefix or organisation.
    if (routingAnswers) t.routing.insert("198.51.100.1", {"?", "?", "?"});
    if (registrarAnswers) t.registrar.insert("198.51.100.1", "R");
    const Run run = Generate(HostInputs("198.51.100.1"), t);
    QVERIFY(run.complete);
    const HostSynopsis &h = *run.result.hosts[0];
    // value(0) yields an empty string on an empty list, so a missing fragment fails the comparison
    // instead of reading past the end.
    QTEST(h.routing.value(0), "routing");
    QTEST(h.registries.value(0), "registries");
    QTEST(h.intercept.value(0), "intercept");
  }

  // A name that does not resolve goes to no whois server.
  void unresolvedNameIsNotSent() {
    // The name is not in the empty tables, so the host lookup finds no entry and it is the only
    // call made.
    const Run run = Generate(HostInputs("no-such-host.invalid"), {});
    QVERIFY(run.complete);
    QCOMPARE(run.calls, QStringList{"host no-such-host.invalid"});
    QCOMPARE(run.result.hosts[0]->routing,
             QStringList{Routing("no-such-host.invalid", "Unknown", "0")});
  }

  // Every value from outside carries markup; it must come out HTML-escaped, quotes included, with
  // none of it acting as a tag.
  void hostileValuesAreInert() {
    const QString evilLink = R"(<a href="execscript.fun?name=changesynopsis&idx=999">x</a>)";
    const QString evilDns = R"(<a href="execscript.fun?name=changedns&idx=-1">y</a>)";
    const QString evilImage = R"(<img src="file:///etc/passwd">)";
    SynopsisInputs in;
    in.emailMode = true;
    in.emailAddress = "<script>alert(1)</script>@example.com";
    in.domain = "ex'ample\".com" + evilImage;
    in.mxList = {{evilLink, 5}, {"ok.example", 6}};
    in.analysedHost = evilLink;
    FakeSynopsisTables t = Whois({}, "192.0.2.66", evilDns, evilImage, evilLink, evilDns);
    // The host resolves to two addresses and there are two exchangers, so the generator's own
    // anchors can only carry index 0 or 1, which is what the pattern below allows.
    t.hosts.insert(evilLink, {evilImage, {"192.0.2.66", "192.0.2.67"}, {evilDns, "'q'"}});
    t.hosts.insert("ok.example", {"ok.example", {"192.0.2.66"}, {}});
    const Run run = Generate(in, t);
    QVERIFY(run.complete);
    const QString all = AllText(run.result);
    // An escaped value still contains its text, but with its quote turned into an entity, so
    // idx=999 followed by a raw quote could only come from an unescaped anchor.
    for (const char *forbidden : {"<img", "<script", "idx=999\"", "idx=-1\"", "'q'", "ex'ample"})
      QVERIFY2(!all.contains(QLatin1String(forbidden)), forbidden);
    QVERIFY(all.contains("&lt;img src=&quot;file:///etc/passwd&quot;&gt;"));
    QVERIFY(all.contains("&#39;q&#39;"));
    // Only the generator's own anchors: rows of the e-mail table and addresses of the host.
    for (const QString &anchor : Anchors(all)) {
      static const QRegularExpression own(
          R"(^<a href="execscript\.fun\?name=(changesynopsis|changedns)&idx=[01]">$)");
      QVERIFY2(own.match(anchor).hasMatch(), qPrintable(anchor));
    }
    QCOMPARE(run.result.selectedIndex, 0);  // the exact text matched, escaped only when shown
  }

  void abortEndsWithIdle_data() {
    QTest::addColumn<int>("postsBeforeAbort");
    QTest::addColumn<int>("records");
    // Each row: posts collected before the stop, and hosts expected in the result; stopping after
    // the overall text leaves no host, later stops leave one.
    QTest::newRow("before the DNS stage") << 1 << 0;
    QTest::newRow("before routing") << 2 << 1;
    QTest::newRow("before intercept") << 4 << 1;
  }
  void abortEndsWithIdle() {
    QFETCH(int, postsBeforeAbort);
    QFETCH(int, records);
    const Run run = Generate(HostInputs("203.0.113.9"), {}, postsBeforeAbort);
    QVERIFY(!run.complete);
    // Exactly one more post follows the stop: the idle text of type 1050, in place of the
    // remaining stages.
    QCOMPARE(run.posts.size(), postsBeforeAbort + 1);
    QCOMPARE(run.posts.last(),
             (QPair<int, QString>{1050, "A synopsis will be generated when you execute a trace."}));
    QCOMPARE(int(run.result.hosts.size()), records);
  }

  // Only four dot-separated parts of ASCII digits with nothing after count; the two-part form,
  // trailing text, an embedded NUL and an Arabic-Indic digit are refused.
  void dottedAddresses_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dotted");
    QTest::newRow("address") << "192.0.2.1" << true;
    QTest::newRow("short form") << "10.1" << false;
    QTest::newRow("name") << "example.org" << false;
    QTest::newRow("trailing text") << "192.0.2.1 x" << false;
    QTest::newRow("embedded nul") << QString("192.0.2.1") + QChar(0) + "x" << false;
    QTest::newRow("non-latin") << QString::fromUtf8("192.0.2.\u0661") << false;
  }
  void dottedAddresses() {
    QFETCH(QString, text);
    QTEST(IsDottedAddress(text), "dotted");
  }
};

QTEST_GUILESS_MAIN(TestSynopsisContent)
#include "tst_synopsis_content.moc"
