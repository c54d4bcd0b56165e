// Whois reply parsing on canned replies in the services' formats: values,
// first-value rules, narrowest ranges, referrals' handles, bulk alignment,
// and the exact query texts.
#include <arpa/inet.h>

#include <QtTest>

#include "engine/whois.h"
#include "engine/whois_bulk.h"

namespace {

// Puts a carriage return before every line feed, turning an LF reply into CRLF so the same text
// tests both line endings.
std::string crlf(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Fills ip in the given order, so index i of every result array belongs to the i-th address.
// inet_addr gives network byte order, which is the order the parsers receive.
std::unique_ptr<BulkLookup> bulkOf(std::initializer_list<const char *> addresses) {
  auto b = std::make_unique<BulkLookup>();
  for (const char *a : addresses) b->ip[size_t(b->count++)] = inet_addr(a);
  return b;
}

// Comment lines beginning with % and a blank line, which the RIS parsers must pass over before the
// first object.
const char *RIS_HEADER =
    "% This is RIPE NCC's Routing Information Service\n"
    "% whois gateway to collected BGP Routing Tables\n"
    "% IPv4 or IPv6 address to origin prefix match\n"
    "%\n"
    "% For more information visit http://www.ripe.net/ris/riswhois.html\n"
    "\n";

}  // namespace

class TestWhoisParse : public QObject {
  Q_OBJECT
 private slots:
  // Keys match without regard to case. An uppercase AS followed by digits loses the AS, while AS
  // starting a word and a lowercase as both stay. A tab may separate key and value. A line with
  // another key, or one shorter than the key, gives no value.
  void values_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("value");  // "<none>" when the key does not start the line
    QTest::newRow("plain") << "netname:"
                           << "netname:      EXAMPLE-NET"
                           << "EXAMPLE-NET";
    QTest::newRow("case ignored") << "origin-as:"
                                  << "Origin-AS: AS15169"
                                  << "15169";
    QTest::newRow("AS before a name stays") << "org-name:"
                                            << "org-name: ASUS Computer"
                                            << "ASUS Computer";
    QTest::newRow("lower-case as stays") << "origin:"
                                         << "origin: as174"
                                         << "as174";
    QTest::newRow("tab after key") << "descr:"
                                   << "descr:\tTransit"
                                   << "Transit";
    QTest::newRow("other key") << "route:"
                               << "origin: AS1"
                               << "<none>";
    QTest::newRow("short line") << "route:"
                                << "rou"
                                << "<none>";
  }

  void values() {
    QFETCH(QString, key);
    QFETCH(QString, line);
    QFETCH(QString, value);
    const auto got = whois_value(key.toStdString(), line.toStdString());
    QCOMPARE(got ? QString::fromStdString(*got) : QString("<none>"), value);
  }

  void lines() {
    // The text splits into four lines: a line feed ends a line, a carriage return before it is
    // dropped, the empty line is kept, and the last line counts without a trailing line feed.
    const auto l = whois_lines("a\r\nb\n\nc");
    QCOMPARE(l.size(), size_t(4));
    QCOMPARE(std::string(l[0]), std::string("a"));
    QCOMPARE(std::string(l[2]), std::string(""));
    QCOMPARE(std::string(l[3]), std::string("c"));
  }

  void quillnet_data() {
    QTest::addColumn<bool>("windowsLines");
    QTest::newRow("LF") << false;
    QTest::newRow("CRLF") << true;
  }

  void quillnet() {
    QFETCH(bool, windowsLines);
    // The reply carries origin-as twice (15169, then 9999), so the origin_as check proves the
    // first occurrence is kept. The leading % line is a comment.
    std::string reply =
        "% Quillnet prefix whois\n"
        "Origin-AS: AS15169\n"
        "prefix: 8.8.8.0/24\n"
        "as-path: 3356 15169\n"
        "org-name: Google LLC\n"
        "net-name: GOGL\n"
        "cache-date: 1700000000\n"
        "origin-as: 9999\n";
    if (windowsLines) reply = crlf(reply);
    WhoisContext c;
    quillnet_parse(&c, reply);
    QCOMPARE(c.origin_as, std::string("15169"));  // the first value wins
    QCOMPARE(c.prefix, std::string("8.8.8.0/24"));
    QCOMPARE(c.as_path, std::string("3356 15169"));
    QCOMPARE(c.org_name, std::string("Google LLC"));
    QCOMPARE(c.net_name, std::string("GOGL"));
    // The cache-date seconds are kept as a number and also turned into text, of which only a
    // fragment is checked.
    QCOMPARE(c.cache_time, int64_t(1700000000));
    QVERIFY(QString::fromStdString(c.cache_date).contains("Nov-23"));
  }

  void fieldsAreCut() {
    WhoisContext c;
    // A 400-character value is stored as its first 255 characters.
    quillnet_parse(&c, "org-name: " + std::string(400, 'x') + "\n");
    QCOMPARE(c.org_name.size(), size_t(255));
  }

  // For a single lookup, origin AS3333 becomes 3333, and both org_name and net_name take the first
  // descr line while the second is ignored.
  void ris() {
    WhoisContext c;
    ris_parse(&c, std::string(RIS_HEADER) +
                      "route:        193.0.0.0/21\n"
                      "origin:       AS3333\n"
                      "descr:        RIPE-NCC-AS Reseaux IP Europeens\n"
                      "descr:        second description\n");
    QCOMPARE(c.origin_as, std::string("3333"));
    QCOMPARE(c.prefix, std::string("193.0.0.0/21"));
    QCOMPARE(c.org_name, std::string("RIPE-NCC-AS Reseaux IP Europeens"));
    QCOMPARE(c.net_name, std::string("RIPE-NCC-AS Reseaux IP Europeens"));
  }

  // The narrowest route wins by prefix length, whatever the order: among /8 (AS1), /16 (AS2) and
  // /9 (AS3), the /16 gives 2. An origin with two numbers, a number past 4294967295, or no route
  // at all gives 0. A local-as line returns its number at once and ignores any routes after it.
  void radb_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<uint32_t>("asn");
    QTest::newRow("one route") << "route: 4.0.0.0/9\norigin: AS3356\n" << 3356u;
    QTest::newRow("two numbers are not a number") << "route: 4.0.0.0/9\norigin: AS3356 AS174\n"
                                                  << 0u;
    QTest::newRow("the narrowest route wins")
        << "route: 4.0.0.0/8\norigin: AS1\nroute: 4.2.0.0/16\norigin: AS2\nroute: 4.0.0.0/9\n"
           "origin: AS3\n"
        << 2u;
    QTest::newRow("a wider route later is not wanted")
        << "route: 4.2.0.0/16\norigin: AS2\nroute: 4.0.0.0/8\norigin: AS1\n"
        << 2u;
    QTest::newRow("local-as ends the scan") << "local-as: AS64500\nroute: 4.0.0.0/9\norigin: AS1\n"
                                            << 64500u;
    QTest::newRow("32-bit AS") << "route: 10.0.0.0/8\norigin: AS4200000000\n" << 4200000000u;
    QTest::newRow("beyond 32 bits") << "route: 10.0.0.0/8\norigin: AS99999999999\n" << 0u;
    QTest::newRow("no route") << "% no entries\n" << 0u;
  }

  void radb() {
    QFETCH(QString, reply);
    QFETCH(uint32_t, asn);
    QCOMPARE(radb_parse(reply.toStdString()), asn);
  }

  // Of three inetnum blocks, a /8 range, a 2048-address range and a /16, the middle one is
  // narrowest. Its netname and orgname are taken even though a wider block follows it.
  void regional() {
    const std::string reply =
        "inetnum:        193.0.0.0 - 193.255.255.255\n"
        "netname:        WIDE-BLOCK\n"
        "descr:          First description\n"
        "inetnum:        193.0.0.0 - 193.0.7.255\n"
        "netname:        RIPE-NCC\n"
        "orgname:        Reseaux IP Europeens\n"
        "inetnum:        193.0.0.0/16\n"
        "netname:        WIDER-AGAIN\n";
    QCOMPARE(regional_parse_netname(reply).value_or("-"), std::string("RIPE-NCC"));
    QCOMPARE(regional_parse_orgname(reply).value_or("-"), std::string("Reseaux IP Europeens"));
    // No orgname: the first description, while the last inetnum counts.
    const std::string descr = "inetnum: 10.0.0.0/8\ndescr: Only this\ndescr: Not this\n";
    QCOMPARE(regional_parse_orgname(descr).value_or("-"), std::string("Only this"));
  }

  void arin_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("found");  // name, or "!" + handle to ask again
    QTest::newRow("netname") << "NetRange: 8.0.0.0 - 8.127.255.255\nNetName: LVLT-ORG-8-8\n"
                             << "LVLT-ORG-8-8";
    QTest::newRow("list: the narrowest handle")
        << "Level 3 Parent, LLC LVLT-ORG-8-8 (NET-8-0-0-0-1) 8.0.0.0 - 8.127.255.255\n"
           "Google LLC LVLT-GOGL-8-8-8 (NET-8-8-8-0-1) 8.8.8.0 - 8.8.8.255\n"
        << "!NET-8-8-8-0-1";
    QTest::newRow("list with ranges on the next line")
        << "Wide (NET-A)\n1.0.0.0 - 1.255.255.255\nNarrow (NET-B)\n1.2.3.0 - 1.2.3.255\n"
        << "!NET-B";
    QTest::newRow("unsafe handle ignored")
        << "Evil (-i origin\nx) 8.8.8.0 - 8.8.8.255\nGood (NET-G) 8.0.0.0 - 8.255.255.255\n"
        << "!NET-G";
    QTest::newRow("nothing") << "No match found for n 203.0.113.1.\n"
                             << "<none>";
  }

  void arin() {
    QFETCH(QString, reply);
    QFETCH(QString, found);
    const auto got = arin_parse_netname_or_handle(reply.toStdString());
    QString text = "<none>";
    // A handle gets a leading "!" so name and handle results compare as one string.
    if (got) text = QString(got->second ? "!" : "") + QString::fromStdString(got->first);
    QCOMPARE(text, found);
  }

  void ranges() {
    QCOMPARE(range_from_cidr("10.1.2.3", 8), (AddressRange{0x0A000000, 0x0AFFFFFF}));
    QCOMPARE(range_from_cidr("10.1.2.3", 32), (AddressRange{0x0A010203, 0x0A010203}));
    QCOMPARE(range_from_cidr("10.1.2.3", 0), (AddressRange{0, 0xFFFFFFFF}));
    QVERIFY(!range_from_cidr("10.1.2.3", 33));
    QCOMPARE(parse_range_dash("1.2.3.0-1.2.3.255"), (AddressRange{0x01020300, 0x010203FF}));
    QCOMPARE(parse_range_dash("1.2.3.0 - 1.2.3.255"), (AddressRange{0x01020300, 0x010203FF}));
    QCOMPARE(parse_range_cidr("192.0.2.0/24"), (AddressRange{0xC0000200, 0xC00002FF}));
    // A prefix length that is not a number and an octet of 300 are both refused.
    QVERIFY(!parse_range_cidr("192.0.2.0/x"));
    QVERIFY(!parse_range_cidr("300.0.2.0/24"));
    QVERIFY(parse_ipv4("198.18.0.1"));
    QVERIFY(!parse_ipv4("198.18.0.256"));
    // An address followed by a line break and further text is not accepted as an address.
    QVERIFY(!parse_ipv4("198.18.0.1\n-i origin"));
    QCOMPARE(paren_content("Name (NET-1) 1.0.0.0 - 1.0.0.255").value_or("-"), std::string("NET-1"));
    QCOMPARE(after_paren("Name (NET-1)   1.0.0.0").value_or("-"), std::string("1.0.0.0"));
    // after_paren gives the text after the closing parenthesis, with spaces skipped, and nothing
    // when only spaces remain.
    QVERIFY(!after_paren("Name (NET-1)   "));
    std::string spaced = " a b\tc\n";
    // strip_spaces removes spaces, tabs and line feeds anywhere in the string, in place.
    strip_spaces(spaced);
    QCOMPARE(spaced, std::string("abc"));
  }

  void queries() {
    auto b = bulkOf({"8.8.8.8", "198.18.0.2"});
    // The RIS query opens with "-k -1 -M", puts one address per line, and ends with "-k" and no
    // newline. cymru_bulk_query wraps the addresses in begin and end lines, each ending in a
    // newline.
    QCOMPARE(ris_bulk_query(*b), std::string("-k -1 -M\n8.8.8.8\n198.18.0.2\n-k"));
    QCOMPARE(cymru_bulk_query(*b), std::string("begin\n8.8.8.8\n198.18.0.2\nend\n"));
    const char id[] = "VKT \"0.1b1\"\n";
    // std::end includes the terminating NUL, so app_id holds a terminated string. The query drops
    // the id's quotes and trailing newline inside app="...".
    std::copy(std::begin(id), std::end(id), b->app_id.begin());
    QCOMPARE(quillnet_bulk_query(*b),
             std::string("begin\napp=\"VKT 0.1b1\"\n8.8.8.8\n198.18.0.2\nend\n"));
  }

  void thousandAddresses() {
    auto b = std::make_unique<BulkLookup>();
    std::string reply = "Bulk mode; whois.cymru.com [2026-12-14 10:00:00 +0000]\n";
    for (int i = 0; i < BULK_MAX; ++i) {
      const uint32_t a = htonl(0x01000000u + uint32_t(i));
      b->ip[size_t(i)] = a;
      in_addr in{a};
      reply += std::to_string(100000 + i) + " | " + inet_ntoa(in) + " | NAME\n";
    }
    b->count = BULK_MAX;
    const std::string query = cymru_bulk_query(*b);
    // The expected count is BULK_MAX address lines plus the begin and end lines.
    QCOMPARE(std::count(query.begin(), query.end(), '\n'), long(BULK_MAX + 2));
    // Called with a null context; results go only into b.
    cymru_bulk_parse(nullptr, b.get(), reply);
    for (int i = 0; i < BULK_MAX; ++i) QCOMPARE(b->asn[size_t(i)], uint32_t(100000 + i));
  }

  void risBulk() {
    auto b = bulkOf({"193.0.6.139", "198.18.0.2", "8.8.8.8"});
    // Three addresses get three answers separated by blank lines, the middle one a "% No entries"
    // note, all with CRLF endings.
    ris_bulk_parse(nullptr, b.get(),
                   crlf(std::string(RIS_HEADER) + "route:        193.0.0.0/21\n"
                                                  "origin:       AS3333\n"
                                                  "descr:        EXAMPLENET Reseaux IP\n"
                                                  "descr:        RIPE-NCC-AS Reseaux IP Europeens\n"
                                                  "\n"
                                                  "% No entries found for 198.18.0.2\n"
                                                  "\n"
                                                  "route:        8.8.8.0/24\n"
                                                  "origin:       AS15169\n"
                                                  "descr:        GOOGLE\n"));
    QCOMPARE(b->asn[0], 3333u);
    // Unlike the single RIS lookup, the bulk parse takes the last descr for orgname and that
    // line's first word for netname. Address 1 gets 0 from its note, and address 2's only descr,
    // GOOGLE, becomes its netname.
    QCOMPARE(std::string(b->orgname[0].data()), std::string("RIPE-NCC-AS Reseaux IP Europeens"));
    QCOMPARE(std::string(b->netname[0].data()), std::string("RIPE-NCC-AS"));
    QCOMPARE(b->asn[1], 0u);
    QCOMPARE(b->asn[2], 15169u);
    QCOMPARE(std::string(b->netname[2].data()), std::string("GOOGLE"));
  }

  void risBulkFirstAddressWithoutObject() {
    auto b = bulkOf({"198.18.0.2", "8.8.8.8"});
    ris_bulk_parse(nullptr, b.get(),
                   std::string(RIS_HEADER) +
                       "% No entries found\n\nroute: 8.8.8.0/24\norigin: AS15169\ndescr: G\n");
    QCOMPARE(b->asn[0], 0u);
    QCOMPARE(b->asn[1], 15169u);
  }

  void cymruBulk_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QList<uint32_t>>("asns");
    const QString header = "Bulk mode; whois.cymru.com [2026-12-14 10:00:00 +0000]\n";
    QTest::newRow("in order") << header +
                                     "15169   | 8.8.8.8 | GOOGLE, US\n"
                                     "NA      | 198.18.0.2 | NA\n"
                                     "3356    | 4.2.2.2 | LEVEL3, US\n"
                              << QList<uint32_t>{15169, 0, 3356};
    QTest::newRow("out of order, by address") << header +
                                                     "3356 | 4.2.2.2 | L\n"
                                                     "15169 | 8.8.8.8 | G\n"
                                              << QList<uint32_t>{15169, 0, 3356};
    QTest::newRow("32-bit AS numbers") << header + "4200000001 | 8.8.8.8 | X\n"
                                       << QList<uint32_t>{4200000001u, 0, 0};
    QTest::newRow("an address nobody asked is dropped")
        << header + "64500 | 203.0.113.9 | X\n15169 | 8.8.8.8 | G\n"
        << QList<uint32_t>{15169, 0, 0};
    QTest::newRow("more lines than addresses")
        << header + "1 | 8.8.8.8 | a\n2 | 198.18.0.2 | b\n3 | 4.2.2.2 | c\n4 | 9.9.9.9 | d\n"
        << QList<uint32_t>{1, 2, 3};
    QTest::newRow("lines without the address column") << header + "15169\nNA\n3356 \n"
                                                      << QList<uint32_t>{15169, 0, 3356};
    QTest::newRow("a note after the answers keeps them")
        << header +
               "15169 | 8.8.8.8 | G\n3356 | 4.2.2.2 | L\nError: no ASN or IP match on line 4.\n"
        << QList<uint32_t>{15169, 0, 3356};
    // Unreadable bytes and empty columns yield no numbers, leaving all three entries at 0.
    QTest::newRow("garbage") << header + QString("\x01\x02\xff|||\n|\n")
                             << QList<uint32_t>{0, 0, 0};
  }

  void cymruBulk() {
    QFETCH(QString, reply);
    QFETCH(QList<uint32_t>, asns);
    auto b = bulkOf({"8.8.8.8", "198.18.0.2", "4.2.2.2"});
    cymru_bulk_parse(nullptr, b.get(), reply.toStdString());
    QList<uint32_t> got;
    // Three entries are read because bulkOf set three addresses.
    for (int i = 0; i < 3; ++i) got << b->asn[size_t(i)];
    QCOMPARE(got, asns);
  }

  void quillnetBulk() {
    // The same BulkGeoLookup receives both the AS results and the geo results.
    auto b = std::make_unique<BulkGeoLookup>();
    for (const char *a : {"8.8.8.8", "198.18.0.2", "4.2.2.2"})
      b->ip[size_t(b->count++)] = inet_addr(a);
    quillnet_bulk_parse(nullptr, b.get(), b.get(),
                        crlf("IP: 4.2.2.2\n"
                             "origin-as: AS3356\n"
                             "net-name: LVLT\n"
                             "IP: 203.0.113.5\n"
                             "origin-as: 64500\n"
                             "IP: 8.8.8.8\n"
                             "IP: 8.8.8.8\n"
                             "origin-as: 15169\n"
                             "org-name: Google LLC\n"
                             "Latitude: 37.4223\n"
                             "Longitude: -122.0838\n"
                             "City: Mountain View\n"
                             "Country: US\n"
                             "Region: California\n"));
    QCOMPARE(b->asn[0], 15169u);
    QCOMPARE(std::string(b->orgname[0].data()), std::string("Google LLC"));
    QCOMPARE(b->latitude[0], 37.4223);
    QCOMPARE(b->longitude[0], -122.0838);
    QCOMPARE(std::string(b->city[0].data()), std::string("Mountain View"));
    QCOMPARE(b->asn[1], 0u);
    QCOMPARE(b->asn[2], 3356u);
    QCOMPARE(std::string(b->netname[2].data()), std::string("LVLT"));
    QCOMPARE(b->geo_found, 5);
  }

  // "IP: unknown" matches no address, so entries are taken in reply order. The first block sets
  // index 0 to 1, the empty block after it claims nothing, and the third block sets index 1 to 2.
  void quillnetBulkInReplyOrder() {
    auto b = bulkOf({"8.8.8.8", "4.2.2.2"});
    quillnet_bulk_parse(nullptr, b.get(), nullptr,
                        "IP: unknown\norigin-as: 1\nIP: unknown\nIP: unknown\norigin-as: 2\n");
    QCOMPARE(b->asn[0], 1u);
    QCOMPARE(b->asn[1], 2u);  // consecutive "IP:" lines do not skip an entry
  }

  void namesAreCutToFit() {
    auto b = bulkOf({"8.8.8.8"});
    quillnet_bulk_parse(nullptr, b.get(), nullptr,
                        "IP: 8.8.8.8\nnet-name: " + std::string(100, 'n') +
                            "\norg-name: " + std::string(300, 'o') + "\n");
    // Values of 100 and 300 characters are cut to 31 and 99, with a NUL after each for strlen to
    // find.
    QCOMPARE(strlen(b->netname[0].data()), size_t(31));
    QCOMPARE(strlen(b->orgname[0].data()), size_t(99));
  }
};

QTEST_APPLESS_MAIN(TestWhoisParse)
#include "tst_whois_parse.moc"
