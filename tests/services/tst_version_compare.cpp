// Whether an offered version is newer than the running 2.7 build 177, as a table.
#include <QtTest>

#include "services/version_compare.h"

// Each row gives the two lines of a version reply to NewerVersionOffered; the expected text is
// what it must return, and an empty expectation means it must return no value at all.
class TstVersionCompare : public QObject {
  Q_OBJECT

 private slots:
  void newerVersion_data() {
    QTest::addColumn<QString>("verstr");
    QTest::addColumn<QString>("build");
    // The expected text is the version line without its line end, so "2.7\r\n" must come back as
    // "2.7".
    QTest::addColumn<QString>("newer");  // empty: not newer
    // The same version and build is not newer; for 2.7 only a build above 177 counts, as the next
    // row shows with 178.
    QTest::newRow("2.7 build 177") << "2.7\n"
                                   << "177\n"
                                   << "";
    QTest::newRow("2.7 build 178") << "2.7\n"
                                   << "178\n"
                                   << "2.7";
    QTest::newRow("2.7 build 178 CRLF") << "2.7\r\n"
                                        << "178\r\n"
                                        << "2.7";
    // Version 2.7 with an empty build is not newer, while a higher version such as 2.8 needs no
    // build at all.
    QTest::newRow("2.7 empty build") << "2.7\n"
                                     << ""
                                     << "";
    QTest::newRow("2.8 empty build") << "2.8"
                                     << ""
                                     << "2.8";
    QTest::newRow("3.0") << "3.0\n"
                         << "1\n"
                         << "3.0";
    QTest::newRow("3.0 any build") << "3.0"
                                   << "garbage"
                                   << "3.0";
    // The parts compare as numbers, so 10 beats 7; compared as text, "2.10" would sort before
    // "2.7".
    QTest::newRow("2.10: numbers, not texts") << "2.10\n"
                                              << ""
                                              << "2.10";
    QTest::newRow("1.99") << "1.99\n"
                          << "999\n"
                          << "";
    // Any single character may separate the two parts: "2x7" with build 178 counts like 2.7 build
    // 178, and the text comes back as given.
    QTest::newRow("2x7: any character between") << "2x7"
                                                << "178"
                                                << "2x7";
    QTest::newRow("2x8") << "2x8\n"
                         << ""
                         << "2x8";
    // Letters after the second part spoil the whole version even with build 999; a trailing space
    // and line feed are accepted, but a leading space is not.
    QTest::newRow("2.7beta: letters after") << "2.7beta"
                                            << "999"
                                            << "";
    QTest::newRow("trailing space and line feed") << "2.9 \n"
                                                  << ""
                                                  << "2.9";
    QTest::newRow("leading space") << " 2.9"
                                   << ""
                                   << "";
    // A build with a non-digit inside refuses the offer, even though "17" alone would not be newer
    // anyway.
    QTest::newRow("build not a number") << "2.7"
                                        << "17x8"
                                        << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    // The Arabic-Indic digit three is not taken as a digit, so this is not newer although 3 would
    // beat 2.
    QTest::newRow("digits of another script") << QString::fromUtf8("\u0663.0") << ""
                                              << "";
    // A second part too long for an integer gives no value rather than being counted as newer.
    QTest::newRow("too long a number") << "2.99999999999999999999999"
                                       << ""
                                       << "";
  }
  // The value and its presence are checked apart, so a returned empty string is not mistaken for
  // no value.
  void newerVersion() {
    QFETCH(QString, verstr);
    QFETCH(QString, build);
    QFETCH(QString, newer);
    const std::optional<QString> result = NewerVersionOffered(verstr, build);
    QCOMPARE(result.value_or(QString()), newer);
    QCOMPARE(result.has_value(), !newer.isEmpty());
  }
};

QTEST_GUILESS_MAIN(TstVersionCompare)
#include "tst_version_compare.moc"
