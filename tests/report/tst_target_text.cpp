// Reading the target field: host names, host:port, address:port, URLs with service schemes
// and e-mail addresses, and the services database lookup behind scheme ports.
#include <netdb.h>

#include <QtTest>

#include "report/control/target_text.h"

// Data-driven cases for SplitTargetText, ServicePort and ResolveTargetAddress. QtTest feeds each
// row built by a "_data" slot, one at a time, to the slot of the same name without the suffix.
class TestTargetText : public QObject {
  Q_OBJECT

 private slots:
  void split_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    // A port of -1 means no port was written. A port of 0 means one was written but did not read
    // as a number.
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("scheme");
    QTest::newRow("host name") << "www.example.org"
                               << "www.example.org" << -1 << "";
    QTest::newRow("dotted address") << "198.18.2.2"
                                    << "198.18.2.2" << -1 << "";
    QTest::newRow("name:8080") << "name:8080"
                               << "name" << 8080 << "";
    QTest::newRow("Name:8080 keeps its case") << "Mixed.Example:8080"
                                              << "Mixed.Example" << 8080 << "";
    QTest::newRow("address:25") << "1.2.3.4:25"
                                << "1.2.3.4" << 25 << "";
    // A bare host:port with a non-numeric port keeps the port as 0, unlike a bad port inside a
    // URL, which gives -1 (row at 45).
    QTest::newRow("address:junk") << "1.2.3.4:abc"
                                  << "1.2.3.4" << 0 << "";
    QTest::newRow("e-mail with port") << "user@host:25"
                                      << "user@host" << 25 << "";
    QTest::newRow("e-mail") << "user@example.org"
                            << "user@example.org" << -1 << "";
    QTest::newRow("mailto") << "mailto:u@d"
                            << "u@d" << -1 << "mailto";
    QTest::newRow("http URL") << "http://host"
                              << "host" << -1 << "http";
    QTest::newRow("URL with port and path") << "http://www.example.org:8080/index.html"
                                            << "www.example.org" << 8080 << "http";
    QTest::newRow("colon in a URL's path") << "http://h/a:b"
                                           << "h" << -1 << "http";
    // Inside a URL a port past 65535 is dropped to -1. A bare host:port keeps 99999 (row at 53)
    // and clamps an overflowing one to INT_MAX (row at 55).
    QTest::newRow("URL with a port out of range") << "http://host:99999"
                                                  << "host" << -1 << "http";
    QTest::newRow("URL with a bad port") << "ftp://host:abc"
                                         << "host" << -1 << "ftp";
    QTest::newRow("mailto with port") << "mailto:u@d:25"
                                      << "u@d" << 25 << "mailto";
    // With two colons the first part is read as the scheme, so "host:abc:25" gives scheme "host",
    // host "abc" and port 25.
    QTest::newRow("name:name:port") << "host:abc:25"
                                    << "abc" << 25 << "host";
    QTest::newRow("host:0") << "host:0"
                            << "host" << 0 << "";
    QTest::newRow("host:99999") << "host:99999"
                                << "host" << 99999 << "";
    QTest::newRow("endless port") << "host:99999999999999999999999"
                                  << "host" << INT_MAX << "";
    // Blanks and tabs around the text are trimmed before splitting, so all-blank text ends like
    // empty text.
    QTest::newRow("blanks") << "   "
                            << "" << -1 << "";
    QTest::newRow("blanks around") << "  name:8080 \t"
                                   << "name" << 8080 << "";
    QTest::newRow("empty") << ""
                           << "" << -1 << "";
    // The path is read decoded: a colon written "%3A" separates the port like a typed one.
    QTest::newRow("encoded colon") << "host%3A25"
                                   << "host" << 25 << "";
    // The decoded colon splits first, giving host "a"; the rest, "b:25", is not a number, so the
    // port is 0.
    QTest::newRow("encoded colon, then a port") << "a%3Ab:25"
                                                << "a" << 0 << "";
  }
  void split() {
    QFETCH(QString, text);
    // Host, port and scheme are each checked against their own column, so a row fails on the first
    // field that differs.
    const TargetText parsed = SplitTargetText(text);
    QTEST(parsed.host, "host");
    QTEST(parsed.port, "port");
    QTEST(parsed.scheme, "scheme");
  }

  // Scheme ports come from the services database for the chosen protocol; "icmp" never has
  // service entries.
  void servicePort_data() {
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<int>("port");  // -1: unknown
    QTest::newRow("http tcp") << "http"
                              << "tcp" << 80;
    QTest::newRow("smtp tcp") << "smtp"
                              << "tcp" << 25;
    QTest::newRow("domain udp") << "domain"
                                << "udp" << 53;
    QTest::newRow("http icmp") << "http"
                               << "icmp" << -1;
    QTest::newRow("mailto tcp") << "mailto"
                                << "tcp" << -1;
    QTest::newRow("empty") << ""
                           << "tcp" << -1;
    // A service name with an embedded NUL must not match "http" by being cut short at the NUL.
    QTest::newRow("NUL inside") << QString::fromLatin1("ht\0tp", 5) << "tcp" << -1;
  }
  void servicePort() {
    QFETCH(QString, service);
    QFETCH(QString, protocol);
    QFETCH(int, port);
    // The protocol reaches ServicePort as a Latin-1 C string; the QByteArray temporary lives until
    // the end of this statement.
    const std::optional<int> found = ServicePort(service, protocol.toLatin1().constData());
    // An empty optional compares as -1, the table's "unknown".
    QCOMPARE(found.value_or(-1), port);
  }

  void resolve_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("address");  // empty: does not resolve
    QTest::newRow("dotted") << "198.18.0.1"
                            << "198.18.0.1";
    QTest::newRow("localhost") << "localhost"
                               << "127.0.0.1";
    QTest::newRow("empty") << ""
                           << "";
    // As with the NUL row at 95, the embedded NUL must not let the text resolve as if it ended
    // before it.
    QTest::newRow("NUL inside") << QString::fromLatin1("127.0.0.1\0x", 11) << "";
  }
  void resolve() {
    QFETCH(QString, host);
    QFETCH(QString, address);
    QCOMPARE(ResolveTargetAddress(host).value_or(QString()), address);
  }
};

// Runs the slots without creating a QApplication, so none of these calls may depend on one.
QTEST_APPLESS_MAIN(TestTargetText)
#include "tst_target_text.moc"
