// The host an e-mail address is traced at: the first exchanger of the lowest preference in the
// resolver's order, else the domain's first address, else none.
#include <QtTest>

#include "services/mail_exchanger.h"

namespace {

// "PREFERENCE HOST" entries.
QList<MailServer> Servers(const QStringList &entries) {
  QList<MailServer> out;
  for (const QString &e : entries)
    out.append(MailServer{e.section(' ', 1), quint16(e.section(' ', 0, 0).toUInt())});
  return out;
}

}  // namespace

class TestMailExchanger : public QObject {
  Q_OBJECT

 private slots:
  void choice_data() {
    QTest::addColumn<QStringList>("mx");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("host");  // empty: none, the user is told there is no mail server
    const QStringList a{"198.18.9.1", "198.18.9.2"};
    QTest::newRow("20, 10, 30: the 10")
        << QStringList{"20 b.test", "10 a.test", "30 c.test"} << a << "a.test";
    QTest::newRow("20, 10, 10: the first 10")
        << QStringList{"20 b.test", "10 first.test", "10 second.test"} << a << "first.test";
    QTest::newRow("single exchanger") << QStringList{"50 only.test"} << a << "only.test";
    QTest::newRow("preference 0 first")
        << QStringList{"0 zero.test", "0 also.test"} << a << "zero.test";
    QTest::newRow("highest possible preference")
        << QStringList{"65535 last.test"} << a << "last.test";
    QTest::newRow("no exchanger: the first address") << QStringList{} << a << "198.18.9.1";
    QTest::newRow("neither") << QStringList{} << QStringList{} << QString();
    QTest::newRow("root as best exchanger: takes no mail")
        << QStringList{"0 .", "10 backup.test"} << a << QString();
    QTest::newRow("root behind a better exchanger")
        << QStringList{"10 .", "5 real.test"} << a << "real.test";
  }
  void choice() {
    QFETCH(QStringList, mx);
    QFETCH(QStringList, addresses);
    QFETCH(QString, host);
    const std::optional<QString> chosen = MailTraceHost(Servers(mx), addresses);
    QCOMPARE(chosen.has_value(), !host.isEmpty());
    if (chosen) QCOMPARE(*chosen, host);
    QCOMPARE(BestMailExchanger(Servers(mx)).has_value(), !mx.isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestMailExchanger)

#include "tst_mail_exchanger.moc"
