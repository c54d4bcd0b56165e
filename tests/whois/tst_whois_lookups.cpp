// The whois client against the fake services over the wire: every single
// and bulk lookup through corvane-whois with the services' reply variants,
// the exact query bytes each lookup sends, 1024 addresses in one exchange,
// and addresses refused before any connection.
#include <QtTest>

#include "whois_lab.h"
#include "whois_run.h"

using namespace whois_table;

namespace {

QString line(const QString &address, const QStringList &fields) {
  return (QStringList{address} + fields).join('\t');
}

// A row name showing control characters as escapes.
QByteArray shown(const QString &text) {
  QString out = text;
  out.replace("\r", "\\r").replace("\n", "\\n");
  return out.toUtf8();
}

}  // namespace

// Every slot drives corvane-whois through runWhois against the fake services of one WhoisLab,
// which is shared by the whole test case.
class TestWhoisLookups : public QObject {
  Q_OBJECT
  std::unique_ptr<WhoisLab> m_lab;

 private slots:
  // The lab is opened once. If it cannot be opened, why holds the reason, and a failure here stops
  // Qt from running any test function.
  void initTestCase() {
    QString why;
    m_lab = openWhoisLab("wlook", &why);
    QVERIFY2(m_lab, qPrintable(why));
  }

  void cleanupTestCase() { m_lab.reset(); }

  // Each row gives one address to one program, together with the options passed to every fake
  // server, the fields expected after the address, the exit status, and the exact queries the
  // services receive, in order, as "service=bytes".
  void single_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("options");  // of every fake server
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("queries");

    const QStringList quillnet{"origin-as=64500",     "prefix=198.18.7.0/24",
                               "as-path=64496 64500", "org-name=Example Networks Inc",
                               "net-name=EXAMPLENET", "cache-time=1700000000"};
    const QStringList quillnetNothing{"origin-as=?", "prefix=?",   "as-path=?",
                                      "org-name=?",  "net-name=?", "cache-time=0"};
    // Each variant is added twice. With "--crlf" the servers end their lines with CR LF, and the
    // output must be the same either way.
    for (const QString ends : {"LF", "CRLF"}) {
      const QStringList o = ends == QString("CRLF") ? QStringList{"--crlf"} : QStringList{};
      QTest::addRow("quillnet %s", qPrintable(ends))
          << "quillnet" << o << KNOWN << quillnet << 0 << QStringList{"quillnet=198.18.7.7\n"};
      // The ris lookup sends "-1 -M" ahead of the address. Its org-name and net-name both come
      // back in the joined "netname - org" form.
      QTest::addRow("ris %s", qPrintable(ends))
          << "ris" << o << KNOWN
          << QStringList{"origin-as=64500", "prefix=198.18.7.0/24",
                         "org-name=EXAMPLENET - Example Networks Inc",
                         "net-name=EXAMPLENET - Example Networks Inc"}
          << 0 << QStringList{"ris=-1 -M 198.18.7.7\n"};
      QTest::addRow("radb nested routes %s", qPrintable(ends))
          << "radb" << o << KNOWN << QStringList{"asn=64500"} << 0
          << QStringList{"radb=198.18.7.7\n"};
      QTest::addRow("arin-net %s", qPrintable(ends))
          << "arin-net" << o << KNOWN << QStringList{"netname=EXAMPLENET"} << 0
          << QStringList{"arin=198.18.7.7\n"};
      QTest::addRow("arin-org %s", qPrintable(ends))
          << "arin-org" << o << KNOWN << QStringList{"orgname=Example Networks Inc"} << 0
          << QStringList{"arin=198.18.7.7\n"};
      // With "--arin-list" the server first answers with a list. The client then asks again with
      // "!" and the handle, and gets the same netname as a direct answer.
      QTest::addRow("arin-net list, then the handle %s", qPrintable(ends))
          << "arin-net" << (o + QStringList{"--arin-list"}) << KNOWN
          << QStringList{"netname=EXAMPLENET"} << 0
          << QStringList{"arin=198.18.7.7\n", "arin=!NET-198-18-7-0-1\n"};
      // A referral makes the client ask the named registry for the same address. The fields come
      // from that second reply.
      QTest::addRow("arin-net referral to RIPE %s", qPrintable(ends))
          << "arin-net" << o << TO_RIPE << QStringList{"netname=RIPE-ERX-198-18-9/EU-LAB-NET"} << 0
          << QStringList{"arin=198.18.9.9\n", "ripe=198.18.9.9\n"};
      QTest::addRow("arin-org referral to APNIC %s", qPrintable(ends))
          << "arin-org" << o << TO_APNIC << QStringList{"orgname=Asia Lab Org"} << 0
          << QStringList{"arin=198.18.10.10\n", "apnic=198.18.10.10\n"};
    }
    // An address without data still exits 0 and gives "?" fields. radb and ARIN report "not found"
    // with exit 1 instead (rows below).
    QTest::newRow("quillnet, address without data")
        << "quillnet" << QStringList{} << UNKNOWN << quillnetNothing << 0
        << QStringList{"quillnet=198.18.99.1\n"};
    QTest::newRow("ris, a note instead of an object")
        << "ris" << QStringList{} << UNKNOWN
        << QStringList{"origin-as=?", "prefix=?", "org-name=?", "net-name=?"} << 0
        << QStringList{"ris=-1 -M 198.18.99.1\n"};
    // "--local-as" makes the server put a local-as line ahead of the routes; the asn must still be
    // the route's 64500.
    QTest::newRow("radb local-as ahead of the routes")
        << "radb" << QStringList{"--local-as"} << KNOWN << QStringList{"asn=64500"} << 0
        << QStringList{"radb=198.18.7.7\n"};
    // 4200000000 is larger than 2147483647, so this number only survives if it is not held in a
    // signed 32-bit int.
    QTest::newRow("radb 32-bit AS number")
        << "radb" << QStringList{} << BIG_AS << QStringList{"asn=4200000000"} << 0
        << QStringList{"radb=198.18.8.8\n"};
    QTest::newRow("radb, no route")
        << "radb" << QStringList{} << UNKNOWN << QStringList{"not found"} << 1
        << QStringList{"radb=198.18.99.1\n"};
    QTest::newRow("arin-org list, then the handle")
        << "arin-org" << QStringList{"--arin-list"} << KNOWN
        << QStringList{"orgname=Example Networks Inc"} << 0
        << QStringList{"arin=198.18.7.7\n", "arin=!NET-198-18-7-0-1\n"};
    QTest::newRow("arin-org referral to RIPE")
        << "arin-org" << QStringList{} << TO_RIPE << QStringList{"orgname=European Lab Org"} << 0
        << QStringList{"arin=198.18.9.9\n", "ripe=198.18.9.9\n"};
    QTest::newRow("arin-net referral to APNIC")
        << "arin-net" << QStringList{} << TO_APNIC
        << QStringList{"netname=APNIC-ERX-198-18-10/AP-LAB-NET"} << 0
        << QStringList{"arin=198.18.10.10\n", "apnic=198.18.10.10\n"};
    QTest::newRow("arin-net list, handle, then RIPE")
        << "arin-net" << QStringList{"--arin-list", "--crlf"} << TO_RIPE
        << QStringList{"netname=RIPE-ERX-198-18-9/EU-LAB-NET"} << 0
        << QStringList{"arin=198.18.9.9\n", "arin=!NET-198-18-9-0-1\n", "ripe=198.18.9.9\n"};
    QTest::newRow("arin-net, no match")
        << "arin-net" << QStringList{} << UNKNOWN << QStringList{"not found"} << 1
        << QStringList{"arin=198.18.99.1\n"};
  }

  // startServices starts every fake server with the same options. The output must be exactly one
  // line, and receivedQueries collects the queries of all services.
  void single() {
    QFETCH(QString, program);
    QFETCH(QStringList, options);
    QFETCH(QString, address);
    QFETCH(QStringList, fields);
    QFETCH(int, exitCode);
    QFETCH(QStringList, queries);
    WhoisServices &services = m_lab->services();
    QVERIFY2(startServices(services, options), qPrintable(m_lab->lab().lastError()));

    const WhoisRun run = runWhois(m_lab->lab(), m_lab->client(), program, {address});
    QVERIFY2(run.clean(), qPrintable(run.describe()));
    QVERIFY2(run.outcome.exitCode == exitCode, qPrintable(run.describe()));
    QCOMPARE(run.lines, QStringList{line(address, fields)});
    QCOMPARE(receivedQueries(services), queries);
  }

  // Bulk rows send several addresses in one query. The result lines must follow the order of the
  // addresses given, whatever the server answers.
  void bulk_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("options");  // of every fake server
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("queries");

    const QStringList three{KNOWN, UNKNOWN, BIG_AS};
    const QString threeLines = "198.18.7.7\n198.18.99.1\n198.18.8.8\n";
    // In bulk form an address without data gives asn=0 and empty names, not the "?" fields of
    // single lookups. ris shows orgname as "netname - org".
    const QStringList risLines{line(KNOWN, {"asn=64500", "netname=EXAMPLENET",
                                            "orgname=EXAMPLENET - Example Networks Inc"}),
                               line(UNKNOWN, {"asn=0", "netname=", "orgname="}),
                               line(BIG_AS, {"asn=4200000000", "netname=BIGASN-NET",
                                             "orgname=BIGASN-NET - Four Byte Org"})};
    const QStringList namedLines{
        line(KNOWN, {"asn=64500", "netname=EXAMPLENET", "orgname=Example Networks Inc"}),
        line(UNKNOWN, {"asn=0", "netname=", "orgname="}),
        line(BIG_AS, {"asn=4200000000", "netname=BIGASN-NET", "orgname=Four Byte Org"})};
    // Cymru replies carry no names, so netname and orgname stay empty even for known addresses.
    const QStringList cymruLines{line(KNOWN, {"asn=64500", "netname=", "orgname="}),
                                 line(UNKNOWN, {"asn=0", "netname=", "orgname="}),
                                 line(BIG_AS, {"asn=4200000000", "netname=", "orgname="})};
    // The quillnet bulk query is "begin", an app line with the quoted id, one address per line,
    // then "end".
    const QString quillnetQuery = "quillnet=begin\napp=\"corvane-whois\"\n" + threeLines + "end\n";

    for (const QString ends : {"LF", "CRLF"}) {
      const QStringList o = ends == QString("CRLF") ? QStringList{"--crlf"} : QStringList{};
      QTest::addRow("ris-bulk, a note in the middle, %s", qPrintable(ends))
          << "ris-bulk" << o << three << risLines
          << QStringList{"ris=-k -1 -M\n" + threeLines + "-k\n"};
      QTest::addRow("cymru-bulk %s", qPrintable(ends))
          << "cymru-bulk" << o << three << cymruLines
          << QStringList{"cymru=begin\n" + threeLines + "end\n"};
      QTest::addRow("quillnet-bulk %s", qPrintable(ends))
          << "quillnet-bulk" << o << three << namedLines << QStringList{quillnetQuery};
    }
    // The missing object belongs to the first address, and the lines must stay aligned all the
    // same.
    QTest::newRow("ris-bulk, first address without an object")
        << "ris-bulk" << QStringList{} << QStringList{UNKNOWN, KNOWN}
        << QStringList{risLines[1], risLines[0]}
        << QStringList{"ris=-k -1 -M\n198.18.99.1\n198.18.7.7\n-k\n"};
    // An address given twice is sent twice and answered twice, in place.
    QTest::newRow("cymru-bulk, one address twice")
        << "cymru-bulk" << QStringList{} << QStringList{KNOWN, BIG_AS, KNOWN}
        << QStringList{cymruLines[0], cymruLines[2], cymruLines[0]}
        << QStringList{"cymru=begin\n198.18.7.7\n198.18.8.8\n198.18.7.7\nend\n"};
    // The quote characters inside the "--app" value are dropped: lab "quoted" id becomes app="lab
    // quoted id".
    QTest::newRow("quillnet-bulk, application id of our choice")
        << "quillnet-bulk" << QStringList{} << (QStringList{"--app", "lab \"quoted\" id"} + three)
        << namedLines
        << QStringList{"quillnet=begin\napp=\"lab quoted id\"\n" + threeLines + "end\n"};

    const QStringList place{"latitude=37.4056", "longitude=-122.0775", "country=US",
                            "region=California", "city=Mountain View"};
    const QStringList nowhere{"latitude=0", "longitude=0", "country=", "region=", "city="};
    for (const QString ends : {"LF", "CRLF"}) {
      const QStringList o = ends == QString("CRLF") ? QStringList{"--crlf"} : QStringList{};
      // Only "--geo" makes the server send positions. The output then ends with an extra
      // "geo-found=" line.
      QTest::addRow("quillnet-geo with positions %s", qPrintable(ends))
          << "quillnet-geo" << (o + QStringList{"--geo"}) << three
          << QStringList{namedLines[0] + "\t" + place.join('\t'),
                         namedLines[1] + "\t" + nowhere.join('\t'),
                         namedLines[2] + "\t" + nowhere.join('\t'), "geo-found=5"}
          << QStringList{quillnetQuery};
    }
    // Without positions each address gets zeroed coordinates, empty place names and "geo-found=0".
    QTest::newRow("quillnet-geo, reply without positions")
        << "quillnet-geo" << QStringList{} << three
        << QStringList{namedLines[0] + "\t" + nowhere.join('\t'),
                       namedLines[1] + "\t" + nowhere.join('\t'),
                       namedLines[2] + "\t" + nowhere.join('\t'), "geo-found=0"}
        << QStringList{quillnetQuery};
  }

  // Exit status 0 is expected for every bulk row, including those with addresses the server does
  // not know.
  void bulk() {
    QFETCH(QString, program);
    QFETCH(QStringList, options);
    QFETCH(QStringList, args);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, queries);
    WhoisServices &services = m_lab->services();
    QVERIFY2(startServices(services, options), qPrintable(m_lab->lab().lastError()));

    const WhoisRun run = runWhois(m_lab->lab(), m_lab->client(), program, args);
    QVERIFY2(run.clean() && run.outcome.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(run.lines, lines);
    QCOMPARE(receivedQueries(services), queries);
  }

  // The single Quillnet lookup asks the host of the context when it has
  // one: the same query there, and failures name that host.
  void otherServer_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // The answer is the same as the plain quillnet lookup, but it comes from the host named with
    // --server.
    QTest::newRow("answering") << true
                               << line(KNOWN,
                                       {"origin-as=64500", "prefix=198.18.7.0/24",
                                        "as-path=64496 64500", "org-name=Example Networks Inc",
                                        "net-name=EXAMPLENET", "cache-time=1700000000"}) +
                                      "\n"
                               << "";
    // With -v the refusal is reported on stderr, naming the RADB host that was asked.
    QTest::newRow("refusing") << false << line(KNOWN, {"no reply"}) + "\n"
                              << "No reply from whois.radb.net.\n";
  }

  void otherServer() {
    QFETCH(bool, running);
    QFETCH(QString, out);
    QFETCH(QString, err);
    WhoisServices &services = m_lab->services();
    QVERIFY2(startServices(services), qPrintable(m_lab->lab().lastError()));
    // A Quillnet-speaking server where RADB would be.
    const auto radb = WhoisServices::Radb;
    // The RADB slot is started with quillnet entries and "--mode quillnet", so it answers in that
    // format. Its queries are recorded under "radb=".
    QVERIFY2(services.start(radb, entries(WhoisServices::Quillnet), {"--mode", "quillnet"}),
             qPrintable(m_lab->lab().lastError()));
    // The server is stopped after it has been started, so the connection is refused.
    if (!running) services.stop(radb);
    const WhoisRun run = runWhois(m_lab->lab(), m_lab->client(), "quillnet",
                                  {"--server", WhoisServices::hostName(radb), "-v", KNOWN});
    QVERIFY2(run.clean() && run.outcome.exitCode == (running ? 0 : 1), qPrintable(run.describe()));
    QCOMPARE(run.outcome.out, out);
    QCOMPARE(run.outcome.err, err);
    QCOMPARE(receivedQueries(services), running ? QStringList{"radb=198.18.7.7\n"} : QStringList{});
  }

  // A full record: 1024 addresses, each with its own AS number and names,
  // asked in one connection and all answered.
  void thousandAddresses_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("service");
    QTest::addColumn<QString>("first");  // the query up to the addresses
    QTest::addColumn<QString>("last");   // after them
    QTest::addColumn<bool>("names");     // netname and orgname come back
    // The first and last columns hold the text the query must have before and after the 1024
    // address lines.
    QTest::newRow("ris-bulk") << "ris-bulk" << int(WhoisServices::Ris) << "-k -1 -M\n"
                              << "-k\n"
                              << true;
    QTest::newRow("cymru-bulk") << "cymru-bulk" << int(WhoisServices::Cymru) << "begin\n"
                                << "end\n"
                                << false;
    QTest::newRow("quillnet-bulk")
        << "quillnet-bulk" << int(WhoisServices::Quillnet) << "begin\napp=\"corvane-whois\"\n"
        << "end\n"
        << true;
  }

  void thousandAddresses() {
    QFETCH(QString, program);
    QFETCH(int, service);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(bool, names);
    QStringList addresses, entries, expected;
    QString query = first;
    for (int i = 0; i < 1024; ++i) {
      const QString a = QString("198.18.%1.%2").arg(100 + i / 250).arg(1 + i % 250);
      // Each AS number is 100000 + 7i, so i = 1023 gives 107161.
      const QString as = QString::number(100000 + i * 7);
      const QString net = QString("NET-%1").arg(i);
      const QString org = QString("Org number %1").arg(i);
      addresses << a;
      // Service entries take the form "address|as|net|org".
      entries << QString("%1|%2|%3|%4").arg(a, as, net, org);
      query += a + "\n";
      // Only ris joins the netname to the organisation in orgname.
      const QString shownOrg = service == WhoisServices::Ris ? net + " - " + org : org;
      expected << line(a, {"asn=" + as, "netname=" + (names ? net : QString()),
                           "orgname=" + (names ? shownOrg : QString())});
    }
    query += last;
    WhoisServices &services = m_lab->services();
    const auto s = WhoisServices::Service(service);
    // Only the service under test is started, with this row's 1024 entries.
    QVERIFY2(services.start(s, entries), qPrintable(m_lab->lab().lastError()));

    const WhoisRun run = runWhois(m_lab->lab(), m_lab->client(), program, addresses);
    QVERIFY2(run.clean() && run.outcome.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(run.lines.size(), 1024);
    QCOMPARE(run.lines, expected);
    const QList<QByteArray> received = services.queries(s);
    // A single query received means all 1024 addresses went in one connection.
    QCOMPARE(received.size(), 1);  // one connection
    // Decoding as Latin-1 compares the query byte for byte with the text built above.
    QCOMPARE(QString::fromLatin1(received.front()), query);
  }

  // Text that is not a dotted IPv4 address never reaches a server: not as a
  // query, not as a second whois command.
  void refusedAddresses_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("exitCode");
    // The list covers a line break followed by more text, an option, an empty string, three parts,
    // IPv6, an address with a trailing option, and a host name.
    const QStringList bad{"1.2.3.4\r\n-i origin AS64500",
                          "-h",
                          "",
                          "198.18.7",
                          "::1",
                          "198.18.7.7 -B",
                          "example.invalid"};
    // For quillnet and ris a refused address gives "no reply" and exit 1, the same as a failed
    // exchange.
    for (const QString program : {"quillnet", "ris"}) {
      for (const QString &a : bad) {
        QTest::addRow("%s \"%s\"", qPrintable(program), shown(a).constData())
            << program << a << "no reply" << 1;
      }
    }
    for (const QString program : {"radb", "arin-net", "arin-org"}) {
      for (const QString &a : bad) {
        QTest::addRow("%s \"%s\"", qPrintable(program), shown(a).constData())
            << program << a << "not found" << 1;
      }
    }
    // The bulk lookups carry addresses as numbers; the program refuses the text.
    QTest::newRow("cymru-bulk with a command") << "cymru-bulk"
                                               << "1.2.3.4\nend\n-v"
                                               << "" << 2;
  }

  void refusedAddresses() {
    QFETCH(QString, program);
    QFETCH(QString, address);
    QFETCH(QString, result);
    QFETCH(int, exitCode);
    WhoisServices &services = m_lab->services();
    QVERIFY2(startServices(services), qPrintable(m_lab->lab().lastError()));

    // "--" ends the options, so "-h" and "" reach the program as addresses.
    const WhoisRun run = runWhois(m_lab->lab(), m_lab->client(), program, {"--", address});
    QVERIFY2(run.clean() && run.outcome.exitCode == exitCode, qPrintable(run.describe()));
    if (!result.isEmpty()) {
      QCOMPARE(run.outcome.out, address + "\t" + result + "\n");
    }
    // No refused address may produce a query at any service.
    QCOMPARE(receivedQueries(services), QStringList{});
  }
};

QTEST_GUILESS_MAIN(TestWhoisLookups)
#include "tst_whois_lookups.moc"
