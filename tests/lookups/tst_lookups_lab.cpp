// The lookup object in the lab: lookup_agent runs it inside the tracer's
// namespace under `ip netns exec`, so the services' real host names lead to
// the lab's fake whois and geolocation servers and reverse names come from
// the lab's dnsmasq. Public addresses appear only as synthetic probe
// results and as text in queries to those fake servers.
#include <QtTest>

#include "lab.h"
#include "lookup_lab.h"
#include "whois_lab.h"

namespace {

struct Setup {
  explicit Setup(const QString &tag)
      : chain(tag, 2),
        whois(chain.lab(), chain.tracer()),
        services(chain.lab(), whois, chain.tracer()) {}
  bool ok() const { return chain.ok() && whois.ok() && services.ok(); }
  ChainLab chain;
  WhoisServices whois;
  LookupServices services;

  // The agent's output lines, sorted; fails the test through `error` when it did not end well.
  QStringList agent(const QStringList &options, QString *error, int timeoutMs = 60000) {
    const Lab::Outcome o = chain.lab().execOutcome(
        chain.tracer(), QStringList{CORVANE_LOOKUP_AGENT} + options, timeoutMs);
    if (!o.finished || o.crashed || o.exitCode != 0) *error = "agent: " + o.err + o.out;
    QStringList lines = o.out.split('\n', Qt::SkipEmptyParts);
    lines.sort();
    return lines;
  }
};

QStringList withPrefix(const QStringList &lines, const QString &prefix) {
  QStringList out;
  for (const QString &l : lines)
    if (l.startsWith(prefix + " ")) out << l;
  return out;
}

const QStringList kEntries{
    "193.0.6.139|3333|RIPE-NCC-AS|RIPE NCC|52.37|4.89|NL|Noord-Holland|Amsterdam",
    "62.40.98.1|20965|GEANT|GEANT Vereniging|52.2|0.12|GB|England|Cambridge",
    "80.146.191.1|3320|DTAG|Deutsche Telekom AG|50.11|8.68|DE|Hessen|Frankfurt"};
const QStringList kGeoEntries{"193.0.6.139|52.37|4.89|NL|Noord-Holland|Amsterdam",
                              "62.40.98.1|52.2|0.12|GB|England|Cambridge",
                              "80.146.191.1|50.11|8.68|DE|Hessen|Frankfurt"};

}  // namespace

class TestLookupsLab : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (const QString why = lookupLabProblem(); !why.isEmpty()) QFAIL(qPrintable(why));
  }

  // A trace on the engine thread: its responders end with the lab's names.
  void traceGetsTheLabsHostNames() {
    Setup lab("lkname");
    QVERIFY2(lab.ok(), qPrintable(lab.chain.lab().lastError()));
    const QString r1 = lab.chain.routerAddress(1), r2 = lab.chain.routerAddress(2);
    const QString target = lab.chain.targetAddress();
    // The second router has no reverse entry: its name is its address.
    QVERIFY2(
        lab.services.startDns({"r1.corvane-lab.test," + r1, "far-end.corvane-lab.test," + target}),
        qPrintable(lab.chain.lab().lastError()));
    QString error;
    const QStringList out = lab.agent({"--trace", target}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Lab addresses are special-use: entered with AS 0, never asked for.
    QCOMPARE(
        withPrefix(out, "row"),
        (QStringList{"row 1 " + r1 + " r1.corvane-lab.test 0 ", "row 2 " + r2 + " " + r2 + " 0 ",
                     "row 3 " + target + " far-end.corvane-lab.test 0 "}));
    QVERIFY2(lab.whois.queries(WhoisServices::Ris).isEmpty(), "a lab address went to whois");
  }

  // Synthetic public responders of a report model get the fake services'
  // AS numbers, network names and positions.
  void publicRespondersGetAnswers_data() {
    QTest::addColumn<int>("asnSource");
    QTest::addColumn<bool>("geoQuillnet");
    QTest::addColumn<int>("whoisService");
    QTest::newRow("RIPE RIS, NetGeo") << 0 << false << int(WhoisServices::Ris);
    QTest::newRow("Cymru, Quillnet page") << 2 << true << int(WhoisServices::Cymru);
    QTest::newRow("Quillnet, NetGeo") << 1 << false << int(WhoisServices::Quillnet);
    QTest::newRow("Quillnet for both") << 1 << true << int(WhoisServices::Quillnet);
  }
  void publicRespondersGetAnswers() {
    QFETCH(int, asnSource);
    QFETCH(bool, geoQuillnet);
    QFETCH(int, whoisService);
    Setup lab("lkpub");
    QVERIFY2(lab.ok(), qPrintable(lab.chain.lab().lastError()));
    QVERIFY(lab.services.startDns({"ae1.geant.lab.test,62.40.98.1"}));
    const auto service = WhoisServices::Service(whoisService);
    QVERIFY(
        lab.whois.start(service, kEntries,
                        service == WhoisServices::Quillnet ? QStringList{"--geo"} : QStringList{}));
    const auto geo = geoQuillnet ? LookupServices::QuillnetGeo : LookupServices::NetGeo;
    QVERIFY(lab.services.startGeo(geo, kGeoEntries));
    QStringList options{"--asn-source", QString::number(asnSource), "--geo-enabled"};
    if (geoQuillnet) options << "--geo-quillnet";
    for (const QString &ip : {"193.0.6.139", "62.40.98.1", "80.146.191.1"})
      options << "--model" << ip;
    QString error;
    const QStringList out = lab.agent(options, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Team Cymru's bulk answer carries AS numbers only.
    const bool names = service != WhoisServices::Cymru;
    const auto name = [names](const char *net) { return names ? QString(net) : QString(); };
    QCOMPARE(withPrefix(out, "row"),
             (QStringList{"row 1 193.0.6.139 193.0.6.139 3333 " + name("RIPE-NCC-AS"),
                          "row 2 62.40.98.1 ae1.geant.lab.test 20965 " + name("GEANT"),
                          "row 3 80.146.191.1 80.146.191.1 3320 " + name("DTAG")}));
    QCOMPARE(withPrefix(out, "geo"),
             (QStringList{"geo 193.0.6.139 52.37 4.89 NL|Noord-Holland|Amsterdam",
                          "geo 62.40.98.1 52.2 0.12 GB|England|Cambridge",
                          "geo 80.146.191.1 50.11 8.68 DE|Hessen|Frankfurt"}));
    // One bulk query; positions over HTTP unless the bulk query brought them.
    QCOMPARE(lab.whois.queries(service).size(), 1);
    const bool bulkGeo = asnSource == 1 && geoQuillnet;
    QCOMPARE(lab.services.requestLines(geo).size(), bulkGeo ? 0 : 1);
    QVERIFY(withPrefix(out, "unavailable").isEmpty());
  }

  void bulkBatchesOf1024() {
    Setup lab("lkbulk");
    QVERIFY2(lab.ok(), qPrintable(lab.chain.lab().lastError()));
    QStringList entries, options{"--asn-source", "0"};
    for (int i = 0; i < 1500; ++i) {
      const QString ip = QStringLiteral("100.%1.%2.1").arg(128 + i / 250).arg(i % 250);
      entries << QStringLiteral("%1|%2|NET-%3|Org").arg(ip).arg(64512 + i).arg(i);
      options << "--asn" << ip;
    }
    options << "--asn"
            << "100.128.0.1";  // asked twice, queued once
    QVERIFY(lab.whois.start(WhoisServices::Ris, entries));
    QString error;
    const QStringList out = lab.agent(options, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(withPrefix(out, "asn").size(), 1500);
    QVERIFY(out.contains("asn 100.133.249.1 66011 NET-1499"));
    const QList<QByteArray> queries = lab.whois.queries(WhoisServices::Ris);
    QCOMPARE(queries.size(), 2);
    // "-k -1 -M", the addresses, "-k".
    const auto addresses = [](const QByteArray &query) {
      QList<QByteArray> lines = query.split('\n');
      lines.removeIf([](const QByteArray &l) { return l.isEmpty() || l.startsWith("-k"); });
      return lines;
    };
    const QList<QByteArray> first = addresses(queries[0]), second = addresses(queries[1]);
    QCOMPARE(first.size(), 1024);
    QCOMPARE(second.size(), 476);
    QCOMPARE(first[0], QByteArray("100.128.0.1"));
    QCOMPARE(first[1023], QByteArray("100.132.23.1"));
    QCOMPARE(second[0], QByteArray("100.132.24.1"));  // the 1025th, in queue order
    QCOMPARE(second[475], QByteArray("100.133.249.1"));
  }

  // Addresses asked again while their batch waits for the whois server's
  // answer are not queued again: the server gets one query naming each of
  // them once, and each gets one answer, announced once.
  void askedAgainWhileInFlight_data() {
    QTest::addColumn<int>("asnSource");
    QTest::addColumn<int>("whoisService");
    QTest::addColumn<QString>("againFrom");  // empty: the window that asked first
    // Asked again while the query runs, or after it, while its answers are on their way to
    // the cache.
    QTest::addColumn<bool>("afterBatch");
    QTest::newRow("RIPE RIS, same window") << 0 << int(WhoisServices::Ris) << "" << false;
    QTest::newRow("Cymru, other window") << 2 << int(WhoisServices::Cymru) << "B" << false;
    QTest::newRow("Quillnet, other window") << 1 << int(WhoisServices::Quillnet) << "B" << false;
    QTest::newRow("RIPE RIS, answers on their way") << 0 << int(WhoisServices::Ris) << "" << true;
    QTest::newRow("Cymru, answers on their way, other window")
        << 2 << int(WhoisServices::Cymru) << "B" << true;
  }
  void askedAgainWhileInFlight() {
    QFETCH(int, asnSource);
    QFETCH(int, whoisService);
    QFETCH(QString, againFrom);
    QFETCH(bool, afterBatch);
    const int delayMs = 1500, againMs = 400;
    Setup lab("lkagain");
    QVERIFY2(lab.ok(), qPrintable(lab.chain.lab().lastError()));
    const auto service = WhoisServices::Service(whoisService);
    QVERIFY(lab.whois.start(service, kEntries, {"--delay-ms", QString::number(delayMs)}));
    QStringList options{"--asn-source", QString::number(asnSource), "--again-after-ms",
                        QString::number(againMs)};
    if (!againFrom.isEmpty()) options << "--again-from" << againFrom;
    if (afterBatch) options << "--again-after-batch";
    QStringList asked;
    for (const QString &entry : kEntries) {
      asked << entry.section('|', 0, 0);
      options << "--asn" << asked.back();
    }
    QString error;
    const QStringList out = lab.agent(options, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // Asked again before any answer could be back, with the batch's pass running; or after
    // the batch, before its answers reached the cache.
    const QStringList againAt = withPrefix(out, "again-at");
    QCOMPARE(againAt.size(), 1);
    const int againAtMs = againAt[0].section(' ', 1, 1).toInt();
    QVERIFY2(afterBatch ? againAtMs >= delayMs : againAtMs < delayMs, qPrintable(againAt[0]));
    QCOMPARE(againAt[0].section(' ', 2, 2), QString(afterBatch ? "idle" : "busy"));
    QStringList misses;
    for (const QString &ip : asked) misses << "again " + ip + " -";
    misses.sort();
    QCOMPARE(withPrefix(out, "again"), misses);

    // One bulk query naming every address once.
    const QList<QByteArray> queries = lab.whois.queries(service);
    QCOMPARE(queries.size(), 1);
    static const QRegularExpression dotted("^\\d+\\.\\d+\\.\\d+\\.\\d+$");
    QStringList queried;
    for (const QByteArray &line : queries[0].split('\n'))
      if (dotted.match(QString::fromLatin1(line.trimmed())).hasMatch())
        queried << QString::fromLatin1(line.trimmed());
    queried.sort();
    QStringList sortedAsked = asked;
    sortedAsked.sort();
    QCOMPARE(queried, sortedAsked);

    // Each address announced once, its AS number in the cache.
    for (const QString &entry : kEntries) {
      const QString ip = entry.section('|', 0, 0);
      const QStringList answers = withPrefix(out, "asn " + ip);
      QCOMPARE(answers.size(), 1);
      QCOMPARE(answers[0].section(' ', 2, 2), entry.section('|', 1, 1));
    }
  }

  // A failed bulk lookup writes one line into the log of the window whose
  // request came last in the batch.
  void failureLineGoesToTheRightWindow_data() {
    QTest::addColumn<int>("asnSource");
    QTest::addColumn<QStringList>("asks");
    QTest::addColumn<QString>("released");
    QTest::addColumn<QStringList>("logs");
    QTest::newRow("RIS, B last") << 0 << QStringList{"A:193.0.6.139", "B:62.40.98.1"} << ""
                                 << QStringList{"log B The RIPE NCC RIS lookup failed."};
    QTest::newRow("Cymru, A last") << 2 << QStringList{"B:193.0.6.139", "A:62.40.98.1"} << ""
                                   << QStringList{"log A The Cymru lookup failed."};
    QTest::newRow("Quillnet, B gone") << 1 << QStringList{"A:193.0.6.139", "B:62.40.98.1"} << "B"
                                      << QStringList{"log A The Quillnet lookup failed."};
    QTest::newRow("the only window gone")
        << 0 << QStringList{"A:193.0.6.139"} << "A" << QStringList{};
  }
  void failureLineGoesToTheRightWindow() {
    QFETCH(int, asnSource);
    QFETCH(QStringList, asks);
    QFETCH(QString, released);
    QFETCH(QStringList, logs);
    Setup lab("lkfail");
    QVERIFY2(lab.ok(), qPrintable(lab.chain.lab().lastError()));
    // No whois server runs: every connection is refused, at once; the wait for the lines is
    // half the 20 s read timeout that a refusal must not wait out.
    QStringList options{"--asn-source", QString::number(asnSource),
                        "--expect",     "asn=0",
                        "--expect",     "log=" + QString::number(logs.size()),
                        "--wait-ms",    "10000"};
    for (const QString &a : asks) options << "--asn" << a;
    if (!released.isEmpty()) options << "--release" << released;
    QString error;
    const QStringList out = lab.agent(options, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(withPrefix(out, "log"), logs);
    QVERIFY(withPrefix(out, "asn").isEmpty());  // AS 0 answers are dropped
  }

  // The geolocation thread against the fake servers' reply variants.
  void geolocationReplies_data() {
    QTest::addColumn<bool>("quillnet");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("serverOptions");
    QTest::addColumn<QStringList>("positions");  // the addresses that get one
    const QStringList all{"193.0.6.139", "62.40.98.1", "80.146.191.1"};
    const QStringList noLatitude{"193.0.6.139|52.37|4.89|NL|Noord-Holland|Amsterdam",
                                 "62.40.98.1||0.12|GB|England|Cambridge",
                                 "80.146.191.1|50.11|8.68|DE|Hessen|Frankfurt"};
    for (bool q : {false, true}) {
      const QString s = q ? "Quillnet " : "NetGeo ";
      QTest::newRow(qPrintable(s + "plain")) << q << kGeoEntries << QStringList{} << all;
      QTest::newRow(qPrintable(s + "<BR>")) << q << kGeoEntries << QStringList{"--br"} << all;
      QTest::newRow(qPrintable(s + "lower case"))
          << q << kGeoEntries << QStringList{"--lower"} << all;
      QTest::newRow(qPrintable(s + "missing latitude"))
          << q << noLatitude << QStringList{} << QStringList{"193.0.6.139", "80.146.191.1"};
      QTest::newRow(qPrintable(s + "extra records"))
          << q << kGeoEntries << QStringList{"--extra", "3"} << all;
      QTest::newRow(qPrintable(s + "repeated lines"))
          << q << kGeoEntries << QStringList{"--repeat"} << all;
      QTest::newRow(qPrintable(s + "reverse order"))
          << q << kGeoEntries << QStringList{"--reverse"} << all;
      QTest::newRow(qPrintable(s + "unknown addresses"))
          << q << QStringList{} << QStringList{} << QStringList{};
      QTest::newRow(qPrintable(s + "garbage"))
          << q << kGeoEntries << QStringList{"--mode", "garbage", "--bytes", "300000"}
          << QStringList{};
      QTest::newRow(qPrintable(s + "no answer"))
          << q << kGeoEntries << QStringList{"--mode", "silent"} << QStringList{};
    }
  }
  void geolocationReplies() {
    QFETCH(bool, quillnet);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, serverOptions);
    QFETCH(QStringList, positions);
    Setup lab("lkgeo");
    QVERIFY2(lab.ok(), qPrintable(lab.chain.lab().lastError()));
    const auto geo = quillnet ? LookupServices::QuillnetGeo : LookupServices::NetGeo;
    QVERIFY(lab.services.startGeo(geo, entries, serverOptions));
    // RIPE RIS for AS numbers, so positions always come over HTTP.
    QStringList options{"--asn-source", "0",
                        "--geo-limits", "1500,800,4000",
                        "--expect",     "geo=" + QString::number(positions.size()),
                        "--expect",     QString("unavailable=%1").arg(positions.isEmpty() ? 1 : 0),
                        "--wait-ms",    "8000"};
    if (quillnet) options << "--geo-quillnet";
    for (const QString &ip : {"193.0.6.139", "62.40.98.1", "80.146.191.1"})
      options << "--geo" << ip;
    QString error;
    QElapsedTimer timer;
    timer.start();
    const QStringList out = lab.agent(options, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));

    const QString list = "193.0.6.139,62.40.98.1,80.146.191.1";
    QCOMPARE(lab.services.requestLines(geo),
             QStringList{quillnet ? "GET /crvquery.who?q=" + list + " HTTP/1.0"
                                  : "GET /perl/netgeo.cgi?target=" + list + " HTTP/1.0"});
    QStringList located;
    for (const QString &l : withPrefix(out, "geo")) located << l.section(' ', 1, 1);
    QStringList sortedPositions = positions;
    sortedPositions.sort();
    QCOMPARE(located, sortedPositions);
    if (positions.contains("62.40.98.1"))
      QVERIFY(out.contains("geo 62.40.98.1 52.2 0.12 GB|England|Cambridge"));
    // One report for a batch without positions, with the batch's session.
    QCOMPARE(withPrefix(out, "unavailable"),
             positions.isEmpty() ? QStringList{QString("unavailable %1 103").arg(int(quillnet))}
                                 : QStringList{});
  }

  void geolocationBatchesOf50() {
    Setup lab("lkgeo50");
    QVERIFY2(lab.ok(), qPrintable(lab.chain.lab().lastError()));
    QStringList entries, options{"--asn-source", "0"};
    for (int i = 0; i < 120; ++i) {
      const QString ip = QStringLiteral("100.64.%1.%2").arg(i / 100).arg(i % 100 + 1);
      entries << QStringLiteral("%1|%2|%3|XX||").arg(ip).arg(i % 90).arg(i);
      options << "--geo" << ip;
    }
    QVERIFY(lab.services.startGeo(LookupServices::NetGeo, entries));
    QString error;
    const QStringList out = lab.agent(options, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(withPrefix(out, "geo").size(), 120);
    QVERIFY(out.contains("geo 100.64.1.20 29 119 XX||"));
    const QStringList lines = lab.services.requestLines(LookupServices::NetGeo);
    QCOMPARE(lines.size(), 3);
    QList<int> sizes;
    for (const QString &l : lines)
      sizes << int(l.section('=', 1).section(' ', 0, 0).split(',').size());
    QCOMPARE(sizes, (QList<int>{50, 50, 20}));
    QVERIFY(lines[0].contains("target=100.64.0.1,100.64.0.2,"));
    QVERIFY(lines[2].contains("target=100.64.1.1,"));
  }

  // Destroying the object while a batch waits for its silent or slow server
  // abandons that batch at once rather than waiting it out, and starts no other.
  // Either server holds the batch for 20 s; the destruction takes milliseconds
  // (a few hundred on a busy machine).
  void destroyedDuringABatch_data() {
    QTest::addColumn<bool>("whois");  // an AS batch; else a geolocation batch
    QTest::newRow("geolocation") << false;
    QTest::newRow("AS numbers") << true;
  }
  void destroyedDuringABatch() {
    QFETCH(bool, whois);
    Setup lab("lkdel");
    QVERIFY2(lab.ok(), qPrintable(lab.chain.lab().lastError()));
    QStringList options{"--asn-source",    "0",  "--geo-limits", "20000,500,30000",
                        "--destroy-after", "300"};
    if (whois) {
      QVERIFY(lab.whois.start(WhoisServices::Ris, kEntries, {"--delay-ms", "20000"}));
      for (const QString &entry : kEntries) options << "--asn" << entry.section('|', 0, 0);
    } else {
      QVERIFY(lab.services.startGeo(LookupServices::NetGeo, kGeoEntries, {"--mode", "silent"}));
      for (int i = 0; i < 60; ++i) options << "--geo" << QStringLiteral("100.64.0.%1").arg(i + 1);
    }
    QString error;
    const QStringList out = lab.agent(options, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QStringList destroyed = withPrefix(out, "destroyed");
    QCOMPARE(destroyed.size(), 1);
    const int ms = destroyed[0].section(' ', 1).toInt();
    qInfo("the destruction took %d ms", ms);
    QVERIFY2(ms < 5000, qPrintable(destroyed[0]));
    // The batch under way was sent; of the geolocation requests, the other 10 never were.
    if (whois) {
      QCOMPARE(lab.whois.queries(WhoisServices::Ris).size(), 1);
      QVERIFY(withPrefix(out, "asn").isEmpty());
    } else {
      QCOMPARE(lab.services.requestLines(LookupServices::NetGeo).size(), 1);
    }
  }
};

QTEST_GUILESS_MAIN(TestLookupsLab)
#include "tst_lookups_lab.moc"
