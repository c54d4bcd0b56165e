// The Synopsis tab: its three looks, the framed sections drawn from the generator's records,
// the links between mail exchangers and addresses (indexes checked), the hops sentence, the
// plain HTML for export and printing, and the two link browsers.
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include "app/application_setup.h"
#include "fake_synopsis_lookups.h"
#include "report/control/report_tabs_frame.h"
#include "report/synopsis/link_browsers.h"
#include "services/synopsis_generator.h"
#include "tests/settings_sandbox.h"

using Params = QList<QPair<QString, QString>>;
Q_DECLARE_METATYPE(Params)

namespace {

// Builds a host record with `addresses` entries in each section, each text tagged "<tag>-<k>". For
// example, Record(true, 3, "mx1") yields "dns mx1-0" through "dns mx1-2", plus the matching
// routing, registries and intercept lines.
std::unique_ptr<HostSynopsis> Record(bool resolved, int addresses, const QString &tag) {
  auto r = std::make_unique<HostSynopsis>();
  r->resolved = resolved;
  for (int k = 0; k < addresses; ++k) {
    const QString id = QStringLiteral("%1-%2").arg(tag).arg(k);
    // Only resolved records get DNS lines, so an unresolved record has an empty DNS list while its
    // other lists still hold one entry per address.
    if (resolved) r->dns << "dns " + id;
    r->routing << "routing " + id;
    r->registries << "registries " + id;
    r->intercept << "intercept " + id;
  }
  return r;
}

// The generator never runs unless a test calls generate(). Its lookups answer from the given
// tables, which default to empty.
std::unique_ptr<SynopsisGenerator> IdleGenerator(FakeSynopsisTables tables = {}) {
  auto log = std::make_shared<FakeSynopsisLog>();
  return std::make_unique<SynopsisGenerator>(
      nullptr, [tables, log](std::shared_ptr<AbortSignal> abort) {
        return std::make_unique<FakeSynopsisLookups>(tables, log, abort);
      });
}

// The frame's link slot, as the browser's signal calls it.
void Exec(ReportTabsFrame &frame, const QString &name, const Params &params) {
  // Emitting the browser's signal reaches the frame's connected slot directly, skipping the URL
  // parsing that the browser's own link handling does.
  emit frame.form.SynopsisTextBrowser->ExecScript(name, params);
}

// Plain text, so the checks ignore markup, frame images and links.
QString Shown(const ReportTabsFrame &frame) {
  return frame.form.SynopsisTextBrowser->document()->toPlainText();
}

// Every link target in the browser's document.
QStringList Links(QTextDocument *document) {
  // Walks every block and every fragment in it, collecting the href of each anchor. Tests use it
  // to prove that the only links present are ones the frame wrote itself.
  QStringList links;
  for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isAnchor()) links << it.fragment().charFormat().anchorHref();
  return links;
}

// Registered as the QDesktopServices handler for a scheme, so opening such a URL records it here
// instead of launching an outside program.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl &url) { opened << url; }
};

}  // namespace

class TestSynopsisView : public QObject {
  Q_OBJECT

 private:
  // Pairs a frame with an idle generator; the frame only gets a non-owning pointer to the
  // generator's records.
  struct Fixture {
    Fixture() : generator(IdleGenerator()) { frame.synopsisGenerator = generator.get(); }
    ReportTabsFrame frame;
    std::unique_ptr<SynopsisGenerator> generator;
  };

 private slots:
  // Qt Test calls init before every test function and before every data row.
  void init() { ClearStore(); }

  void looks() {
    Fixture f;
    // Encodes the visibility of the label, the progress frame and the browser as three characters.
    // For example, "T--" means only the idle label is shown.
    const auto look = [&] {
      return QString("%1%2%3")
          .arg(f.frame.form.TempSynopsisLabel->isHidden() ? '-' : 'T')
          .arg(f.frame.form.SynopsisProgressFrame->isHidden() ? '-' : 'P')
          .arg(f.frame.form.SynopsisTextBrowser->isHidden() ? '-' : 'B');
    };
    QCOMPARE(look(), QStringLiteral("T--"));
    // Type 1052 (progress) shows the progress frame with the status text, and 1051 (ready) shows
    // the browser and ignores the text. Type 1050 (idle) brings back the label with the given
    // text, and any other type, such as 1053, leaves the look as it was.
    f.frame.SynopsisStateChanged(1052, "Generating routing synopsis...");
    QCOMPARE(look(), QStringLiteral("-P-"));
    QCOMPARE(f.frame.form.SynopsisProgressMessage->text(),
             QStringLiteral("Generating routing synopsis..."));
    f.frame.SynopsisStateChanged(1051, "ignored");
    QCOMPARE(look(), QStringLiteral("--B"));
    f.frame.SynopsisStateChanged(1050, "idle text");
    QCOMPARE(look(), QStringLiteral("T--"));
    QCOMPARE(f.frame.form.TempSynopsisLabel->text(), QStringLiteral("idle text"));
    f.frame.SynopsisStateChanged(1053, "other");
    QCOMPARE(look(), QStringLiteral("T--"));
  }

  void nothingBeforeReady() {
    Fixture f;
    f.generator->hosts.push_back(Record(false, 1, "a"));
    // Index -1 means no record is chosen, so nothing is drawn even though one exists.
    f.frame.ShowSynopsis(-1);
    QVERIFY(f.frame.form.SynopsisTextBrowser->document()->isEmpty());
    QCOMPARE(f.frame.currentSynopsis, -1);
  }

  void sectionsOfAnUnresolvedHost() {
    Fixture f;
    f.generator->hosts.push_back(Record(false, 1, "a"));
    // This record is unresolved and the generator is not in e-mail mode, so neither the E-MAIL nor
    // the DNS section is expected.
    f.frame.ShowSynopsis(0);
    const QString text = Shown(f.frame);
    QVERIFY(!text.contains("E-MAIL"));
    QVERIFY(!text.contains("DNS"));
    const qsizetype rou = text.indexOf("ROUTING"), reg = text.indexOf("REGISTRIES"),
                    itc = text.indexOf("INTERCEPT");
    QVERIFY(rou >= 0 && rou < reg && reg < itc);
    QVERIFY(text.contains("routing a-0") && text.contains("intercept a-0"));
    const QString html = f.frame.form.SynopsisTextBrowser->toHtml();
    // Each section is framed by images from the :/SynRes/ resources, named by section prefix and
    // edge.
    for (const char *image :
         {"rou_lt.png", "rou_rt.png", "reg_lt.png", "int_rt.png", "lb.png", "rb.png"})
      QVERIFY2(html.contains(QLatin1String(":/SynRes/") + QLatin1String(image)), image);
  }

  void framesAreEmbedded() {
    // Every frame part must be compiled in: five section prefixes times three top pieces, plus
    // five shared edges, gives 20 files.
    for (const char *prefix : {"eml", "dns", "rou", "reg", "int"})
      for (const char *part : {"_lt.png", "_t.png", "_rt.png"})
        QVERIFY(QFile::exists(QStringLiteral(":/SynRes/%1%2").arg(prefix, part)));
    for (const char *name : {"left", "right", "lb", "rb", "bottom"})
      QVERIFY(QFile::exists(QStringLiteral(":/SynRes/%1.png").arg(name)));
  }

  void mailExchangerLinks() {
    Fixture f;
    SynopsisGenerator &g = *f.generator;
    // In e-mail mode an E-MAIL section comes first, showing the variant whose index matches the
    // shown exchanger.
    g.isEmailSynopsis = true;
    g.emailVariants = QStringList{"variant 0", "variant 1", "variant 2"};
    g.hosts.push_back(Record(true, 1, "mx0"));
    g.hosts.push_back(Record(true, 3, "mx1"));
    g.hosts.push_back(Record(false, 1, "mx2"));
    f.frame.ShowSynopsis(1);
    const QString shown = Shown(f.frame);
    QVERIFY(shown.indexOf("E-MAIL") >= 0 && shown.indexOf("E-MAIL") < shown.indexOf("DNS"));
    QVERIFY(Shown(f.frame).contains("variant 1"));
    QVERIFY(Shown(f.frame).contains("dns mx1-0"));

    // The address chosen on a host stays with it while other exchangers are shown.
    Exec(f.frame, "changedns", {{"idx", "2"}});
    QVERIFY(Shown(f.frame).contains("dns mx1-2") && Shown(f.frame).contains("routing mx1-2"));
    Exec(f.frame, "changesynopsis", {{"idx", "2"}});
    QCOMPARE(f.frame.currentSynopsis, 2);
    QVERIFY(Shown(f.frame).contains("variant 2") && !Shown(f.frame).contains("DNS"));
    // Returning to exchanger 1 shows the address chosen earlier, not its first one.
    Exec(f.frame, "changesynopsis", {{"idx", "1"}});
    QVERIFY(Shown(f.frame).contains("dns mx1-2"));
  }

  // Each row should leave the view untouched. The rows cover an index past the end, a negative
  // index, a missing idx, an index equal to the count (valid addresses are 0 to 2) and an unknown
  // command.
  void badIndexesChangeNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Params>("params");
    QTest::newRow("row 999") << "changesynopsis" << Params{{"idx", "999"}};
    QTest::newRow("row -1") << "changesynopsis" << Params{{"idx", "-1"}};
    QTest::newRow("row without idx") << "changesynopsis" << Params{{"x", "0"}};
    QTest::newRow("address 999") << "changedns" << Params{{"idx", "999"}};
    QTest::newRow("address -1") << "changedns" << Params{{"idx", "-1"}};
    QTest::newRow("address 3 of 3") << "changedns" << Params{{"idx", "3"}};
    QTest::newRow("unknown command") << "format" << Params{{"idx", "0"}};
  }
  void badIndexesChangeNothing() {
    QFETCH(QString, name);
    QFETCH(Params, params);
    Fixture f;
    SynopsisGenerator &g = *f.generator;
    g.isEmailSynopsis = true;
    g.emailVariants = QStringList{"variant 0", "variant 1"};
    g.hosts.push_back(Record(true, 3, "a"));
    g.hosts.push_back(Record(true, 1, "b"));
    f.frame.ShowSynopsis(1);
    // Switching to exchanger 0, which has three addresses, makes "address 3 of 3" one past its
    // last valid index.
    Exec(f.frame, "changesynopsis", {{"idx", "0"}});
    const QString before = Shown(f.frame);
    Exec(f.frame, name, params);
    QCOMPARE(Shown(f.frame), before);
    QCOMPARE(f.frame.currentSynopsis, 0);
    // The selection on the shown record must stay at its first address.
    QCOMPARE(g.hosts[0]->selectedDns, 0);
  }

  void changeDnsWithoutSynopsis() {
    Fixture f;
    f.generator->hosts.push_back(Record(true, 2, "a"));
    // No synopsis has been shown on this new frame, so the address change has no record to apply
    // to.
    Exec(f.frame, "changedns", {{"idx", "1"}});
    QCOMPARE(f.generator->hosts[0]->selectedDns, 0);
    QVERIFY(f.frame.form.SynopsisTextBrowser->document()->isEmpty());
  }

  // Each row sets the responding hops and the network count against a two-entry network list.
  // inView and inHtml say whether the sentence should appear in the tab and in the exported HTML.
  void hopsSentence_data() {
    QTest::addColumn<int>("hops");
    QTest::addColumn<int>("networks");
    QTest::addColumn<bool>("inView");
    QTest::addColumn<bool>("inHtml");
    QTest::newRow("5 of 6") << 5 << 6 << true << false;
    QTest::newRow("5 of 5") << 5 << 5 << true << true;
    QTest::newRow("6 of 5") << 6 << 5 << false << false;
    QTest::newRow("none") << 0 << 0 << false << false;
  }
  void hopsSentence() {
    QFETCH(int, hops);
    QFETCH(int, networks);
    Fixture f;
    f.generator->hosts.push_back(Record(false, 1, "a"));
    f.frame.respondingHops = hops;
    f.frame.networkCount = networks;
    f.frame.networkList = QStringList{"AS1", "AS2"};
    f.frame.SynopsisStateChanged(1051, QString());
    // With zero hops the expected text shrinks to "The target is", so that row checks that no part
    // of the sentence appears in the tab.
    const QString sentence = QString::number(hops) == "0"
                                 ? QStringLiteral("The target is")
                                 : QStringLiteral(
                                       "routing a-0 The target is %1 hops away and "
                                       "packets must cross 2 networks to reach it.")
                                       .arg(hops);
    QTEST(Shown(f.frame).contains(sentence), "inView");
    // The HTML form puts both numbers in bold, and the sentence closes the routing cell.
    QTEST(f.frame.SynopsisHtml().contains(
              QStringLiteral("routing a-0 The target is <b>%1</b> hops away and packets must "
                             "cross <b>2</b> networks to reach it.</td>")
                  .arg(hops)),
          "inHtml");
  }

  void plainHtml() {
    Fixture f;
    SynopsisGenerator &g = *f.generator;
    g.isEmailSynopsis = true;
    g.emailVariants = QStringList{"V"};
    g.hosts.push_back(Record(true, 2, "h"));
    // Selecting the second address makes every section of the plain HTML use its "-1" texts.
    g.hosts[0]->selectedDns = 1;
    f.frame.SynopsisStateChanged(1051, QString());
    const auto section = [](const char *title, const char *content) {
      return QStringLiteral(
                 "<table border=\"1\" cellpadding=\"3\" cellspacing=\"0\" "
                 "width=\"100%\"><tr><td width=\"100%\"><b>%1</b></td></tr><tr><td>%2"
                 "</td></tr></table><br>")
          .arg(QLatin1String(title), QLatin1String(content));
    };
    // In the plain HTML each section is a bordered one-column table with a bold title row and a
    // content row, followed by <br>, and no frame images.
    QCOMPARE(f.frame.SynopsisHtml(), section("E-MAIL", "V") + section("DNS", "dns h-1") +
                                         section("ROUTING", "routing h-1") +
                                         section("REGISTRIES", "registries h-1") +
                                         section("INTERCEPT", "intercept h-1"));
  }

  void documentForExport() {
    Fixture f;
    f.generator->hosts.push_back(Record(false, 1, "a"));
    QTextDocument empty;
    // Before a ready event the export carries only this notice, even though a record exists.
    f.frame.WriteSynopsisDocument(&empty);
    QCOMPARE(empty.toPlainText(), QStringLiteral("There is no synopsis data."));
    f.frame.SynopsisStateChanged(1051, QString());
    QTextDocument filled;
    f.frame.WriteSynopsisDocument(&filled);
    QVERIFY(filled.toPlainText().contains("ROUTING"));
    QVERIFY(filled.toPlainText().contains("intercept a-0"));
    // The export document gets its own default style sheet of Verdana at 8pt.
    QCOMPARE(filled.defaultStyleSheet(), QStringLiteral("font-family:'Verdana';\nfont-size:8pt;"));
  }

  // From the generator's events to the tab: a host whose DNS and whois data carry markup.
  void hostileSynopsisEndToEnd() {
    FakeSynopsisTables t;
    // The markup goes into the host name, the addresses' routing fields and the registrar. The
    // routing organisation field even carries a command link with idx=-1.
    const QString evil = R"(<a href="file:///etc/passwd"><img src="/etc/x.png">x</a>)";
    t.hosts.insert("evil.example", {evil, {"192.0.2.66", "192.0.2.67"}, {evil}});
    for (const QString a : {"192.0.2.66", "192.0.2.67"}) {
      t.routing.insert(a, {evil, evil, R"(<a href="execscript.fun?name=changedns&idx=-1">o</a>)"});
      t.registrar.insert(a, evil);
    }
    ReportTabsFrame frame;
    auto generator = IdleGenerator(t);
    frame.synopsisGenerator = generator.get();
    // Routes the generator's events to the frame the same way the application does.
    generator->display = [&frame](QEvent::Type type, const QString &status) {
      frame.SynopsisStateChanged(type, status);
    };
    generator->analysedHost = "evil.example";
    generator->generate();
    // The browser appears only once the ready event has been handled.
    QTRY_VERIFY(!frame.form.SynopsisTextBrowser->isHidden());
    QTextDocument *document = frame.form.SynopsisTextBrowser->document();
    // The host has two addresses and the first is selected, so the only link is the frame's own
    // offer of idx=1. None of the supplied anchors survive as links.
    QCOMPARE(Links(document), QStringList{"execscript.fun?name=changedns&idx=1"});
    QVERIFY(document->toPlainText().contains(evil));
    QVERIFY(!frame.form.SynopsisTextBrowser->toHtml().contains("/etc/x.png\""));
    // The command link works through the browser.
    frame.form.SynopsisTextBrowser->setSource(QUrl("execscript.fun?name=changedns&idx=1"));
    QTRY_COMPARE(generator->hosts[0]->selectedDns, 1);
    // After the switch, the link offers the other address, idx 0.
    QCOMPARE(Links(document), QStringList{"execscript.fun?name=changedns&idx=0"});
  }

  void funBrowserCommands_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Params>("params");
    // The path matches regardless of case, and the first name parameter is taken as the command
    // wherever it stands. The remaining parameters, including a second name, are passed on in
    // order. An empty or missing name, or a URL that is not a command, emits nothing.
    QTest::newRow("capital path") << "EXECSCRIPT.FUN?name=changedns&idx=2"
                                  << "changedns" << Params{{"idx", "2"}};
    QTest::newRow("name after idx") << "execscript.fun?idx=1&name=changesynopsis&name=x"
                                    << "changesynopsis" << Params{{"idx", "1"}, {"name", "x"}};
    QTest::newRow("empty name") << "execscript.fun?name=&idx=1"
                                << "" << Params{};
    QTest::newRow("no name") << "execscript.fun?idx=1"
                             << "" << Params{};
    QTest::newRow("local file") << "file:///etc/passwd"
                                << "" << Params{};
    QTest::newRow("web page") << "https://example.org/"
                              << "" << Params{};
    QTest::newRow("relative document") << "other.html"
                                       << "" << Params{};
  }
  void funBrowserCommands() {
    QFETCH(QString, url);
    QFETCH(QString, name);
    QFETCH(Params, params);
    // A real other.html exists in the search path, so the check that the text stays "shown" proves
    // the fun browser did not navigate to it.
    QTemporaryDir dir;
    QFile other(dir.filePath("other.html"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("<p>other document</p>");
    other.close();
    FunTextBrowser browser;
    browser.setSearchPaths({dir.path()});
    browser.setHtml("<p>shown</p>");
    QSignalSpy spy(&browser, &FunTextBrowser::ExecScript);
    browser.setSource(QUrl(url));
    // The command is emitted only once the event loop runs, not inside setSource.
    QCOMPARE(spy.count(), 0);  // not before the event loop turns
    QCoreApplication::processEvents();
    QCOMPARE(browser.toPlainText(), QStringLiteral("shown"));
    if (name.isEmpty()) {
      QCOMPARE(spy.count(), 0);
      return;
    }
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), name);
    QCOMPARE(spy.at(0).at(1).value<Params>(), params);
  }

  void extBrowserLinks() {
    QTemporaryDir dir;
    QFile other(dir.filePath("other.html"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("<p>other document</p>");
    other.close();
    UrlCatcher catcher;
    // Handlers catch all four schemes. Only the http and https links reach desktop services, the
    // ftp link reaches neither the handler nor the view, and the shown page stays.
    for (const char *scheme : {"http", "https", "ftp", "file"})
      QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    ExtTextBrowser browser;
    browser.setSearchPaths({dir.path()});
    browser.setHtml("<p>shown</p>");
    browser.setSource(QUrl("https://example.org/page?q=1"));
    browser.setSource(QUrl("http://example.org/"));
    browser.setSource(QUrl("ftp://example.org/file"));
    QCOMPARE(browser.toPlainText(), QStringLiteral("shown"));
    QCOMPARE(catcher.opened,
             (QList<QUrl>{QUrl("https://example.org/page?q=1"), QUrl("http://example.org/")}));
    // A relative document, unlike the web links, is loaded into the browser itself.
    browser.setSource(QUrl("other.html"));
    QCOMPARE(browser.toPlainText(), QStringLiteral("other document"));
    // Removes the handlers so later code does not reach this catcher after it is gone.
    for (const char *scheme : {"http", "https", "ftp", "file"})
      QDesktopServices::unsetUrlHandler(scheme);
  }
};

// Widgets need a QApplication. The settings sandbox is declared first, so it is destroyed after
// the application.
int main(int argc, char *argv[]) {
  SettingsSandbox settings;
  QApplication app(argc, argv);
  SetUpApplication();
  TestSynopsisView test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_synopsis_view.moc"
