// Interface naming rules on synthetic address tables, and names that follow the system.
#include <arpa/inet.h>

#include <QtTest>

#include "engine/interfaces.h"

namespace {

// inet_addr gives the address in network byte order, the same form the tables and the lookups use.
// So expected values compare directly, with no byte swapping on either side.
uint32_t ip(const char *dotted) {
  return inet_addr(dotted);
}

// Turns the short type tag of a spec row into a LinkType. Any tag not listed, such as "other" in
// the data rows, falls through to LinkType::Other.
LinkType typeNamed(const QString &t) {
  if (t == "eth") return LinkType::Ethernet;
  if (t == "tok") return LinkType::TokenRing;
  if (t == "ppp") return LinkType::Ppp;
  if (t == "slp") return LinkType::Slip;
  if (t == "lo") return LinkType::Loopback;
  return LinkType::Other;
}

// "if:type:address" per row, in the order the system lists them.
std::vector<InterfaceRow> rowsFrom(const QStringList &spec) {
  std::vector<InterfaceRow> rows;
  for (const QString &r : spec) {
    const QStringList p = r.split(':');
    // Each spec row needs at least three colon-separated fields, because p[2] is read without a
    // check. The spec order is name:type:address, but InterfaceRow is filled as name, address,
    // type. A name with a colon in it, like an alias, can't be written in a spec.
    rows.push_back({p[0].toStdString(), ip(qPrintable(p[2])), typeNamed(p[1])});
  }
  return rows;
}

}  // namespace

class TestInterfaces : public QObject {
  Q_OBJECT
 private slots:
  // Runs after every test function. An empty source drops any lambda installed by the previous
  // test, including one that captured that test's locals by reference. systemTableHasLoopback
  // relies on lookups then answering from the system table.
  void cleanup() { vkt_set_interface_source({}); }

  // The rows show the rules. The first address of an adapter takes prefix plus adapter number.
  // Later addresses become aliases ":0", ":1" and so on. Adapters of one prefix are numbered by
  // address, not by system order. Loopback stays "lo", and Other keeps the system's name.
  void naming_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("names");  // "address=name" after sorting by address

    QTest::newRow("two addresses on ethernet, then PPP")
        << QStringList{"a:eth:10.0.0.1", "a:eth:10.0.0.2", "b:ppp:10.0.0.3"}
        << QStringList{"10.0.0.1=eth0", "10.0.0.2=eth0:0", "10.0.0.3=ppp0"};
    QTest::newRow("two ethernet adapters in address order")
        << QStringList{"b:eth:10.0.0.9", "a:eth:10.0.0.4"}
        << QStringList{"10.0.0.4=eth0", "10.0.0.9=eth1"};
    QTest::newRow("third address is alias 1")
        << QStringList{"a:eth:10.0.0.1", "a:eth:10.0.0.2", "a:eth:10.0.0.3"}
        << QStringList{"10.0.0.1=eth0", "10.0.0.2=eth0:0", "10.0.0.3=eth0:1"};
    QTest::newRow("each prefix counts on its own")
        << QStringList{"a:eth:10.0.0.1", "p:ppp:10.0.0.2", "b:eth:10.0.0.3", "q:ppp:10.0.0.4"}
        << QStringList{"10.0.0.1=eth0", "10.0.0.2=ppp0", "10.0.0.3=eth1", "10.0.0.4=ppp1"};
    QTest::newRow("token ring, SLIP, loopback")
        << QStringList{"t:tok:10.1.0.1", "s:slp:10.2.0.1", "lo:lo:127.0.0.1", "t:tok:10.1.0.2"}
        << QStringList{"10.1.0.1=tok0", "10.1.0.2=tok0:0", "10.2.0.1=slp0", "127.0.0.1=lo"};
    // The expected list is ordered by address (10.7 < 10.8 < 10.9), so wg1, listed last by the
    // system, comes first. The second address of tun0 becomes tun0:0, as an Ethernet alias would.
    QTest::newRow("other link types keep the system's name")
        << QStringList{"tun0:other:10.8.0.1", "a:eth:10.9.0.1", "tun0:other:10.8.0.7",
                       "wg1:other:10.7.0.1"}
        << QStringList{"10.7.0.1=wg1", "10.8.0.1=tun0", "10.8.0.7=tun0:0", "10.9.0.1=eth0"};
    QTest::newRow("loopback is never numbered") << QStringList{"lo:lo:127.0.0.1", "lo:lo:127.0.0.2"}
                                                << QStringList{"127.0.0.1=lo", "127.0.0.2=lo"};
    QTest::newRow("no addresses") << QStringList{} << QStringList{};
  }

  void naming() {
    QFETCH(QStringList, rows);
    QFETCH(QStringList, names);
    QStringList got;
    // The result is used in the order vkt_name_interfaces returns it. The comparison passes only
    // if that order is by address, the way "names" is written.
    for (const NamedAddress &n : vkt_name_interfaces(rowsFrom(rows))) {
      in_addr a{n.address};
      // inet_ntoa returns a static buffer, and arg() copies it straight away, so each loop pass
      // reads its own address.
      got << QString("%1=%2").arg(inet_ntoa(a), QString::fromStdString(n.name));
    }
    QCOMPARE(got, names);
  }

  void nameToAddress() {
    vkt_set_interface_source([] {
      return rowsFrom({"lo:lo:127.0.0.1", "a:eth:198.18.0.2", "a:eth:198.18.0.9"});
    });
    QCOMPARE(interface_address("lo"), ip("127.0.0.1"));
    QCOMPARE(interface_address("eth0"), ip("198.18.0.2"));
    QCOMPARE(interface_address("eth0:0"), ip("198.18.0.9"));
    // Both a name absent from the table and the empty name give VKT_ADDRESS_NONE rather than some
    // address.
    QCOMPARE(interface_address("wlan0"), VKT_ADDRESS_NONE);
    QCOMPARE(interface_address(""), VKT_ADDRESS_NONE);
  }

  void addressToNameFollowsTheSystem() {
    QStringList rows{"a:eth:198.18.0.2", "p:ppp:198.18.5.5"};
    int queries = 0;
    // The lambda captures rows by reference, so the prepend below changes what the next query
    // returns. queries counts how often the table is read.
    vkt_set_interface_source([&queries, &rows] {
      ++queries;
      return rowsFrom(rows);
    });
    QCOMPARE(interface_name(ip("198.18.0.2")).value_or("-"), std::string("eth0"));
    QCOMPARE(interface_name(ip("198.18.5.5")).value_or("-"), std::string("ppp0"));
    QVERIFY(!interface_name(ip("203.0.113.1")).has_value());
    // Three lookups, three reads of the table: interface_name asks the source each time. That is
    // why the renaming below shows up on the very next call.
    QCOMPARE(queries, 3);

    // An interface appears with a lower address: the names move with it,
    // and the next question sees them.
    rows.prepend("z:eth:198.18.0.1");
    QCOMPARE(interface_name(ip("198.18.0.2")).value_or("-"), std::string("eth1"));
    QCOMPARE(interface_name(ip("198.18.0.1")).value_or("-"), std::string("eth0"));
  }

  void systemTableHasLoopback() {
    // Every Linux network namespace has lo with 127.0.0.1 once it is up.
    const auto rows = vkt_system_interfaces();
    bool found = false;
    for (const InterfaceRow &r : rows) {
      if (r.address == ip("127.0.0.1")) {
        found = true;
        // Both sides are cast to int, so a mismatch prints as numbers in the test log.
        QCOMPARE(int(r.type), int(LinkType::Loopback));
      }
    }
    QVERIFY(found);
    QCOMPARE(interface_address("lo"), ip("127.0.0.1"));
  }
};

QTEST_APPLESS_MAIN(TestInterfaces)
#include "tst_interfaces.moc"
