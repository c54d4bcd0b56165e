// Team Cymru bulk replies whose every address line is answered, followed by
// a line that names no address (an error note of the service): the entries
// answered by address keep their AS numbers.
//
// Fails today: cymru_bulk_parse gives a line without an address the next
// entry in reply order counting from 0, whether or not that entry was
// already answered by an address line, so the note overwrites entry 0.
#include <QtTest>

#include "whois_lab.h"
#include "whois_run.h"

using namespace whois_table;

class TestWhoisCymruNote : public QObject {
  Q_OBJECT
  std::unique_ptr<WhoisLab> m_lab;

 private slots:
  void initTestCase() {
    QString why;
    m_lab = openWhoisLab("wnote", &why);
    QVERIFY2(m_lab, qPrintable(why));
  }

  void cleanupTestCase() { m_lab.reset(); }

  void noteAfterTheLines_data() {
    QTest::addColumn<QString>("note");
    QTest::newRow("error note") << "Error: no ASN or IP match on line 4.";
    QTest::newRow("comment line") << "#end-of-reply";
  }

  void noteAfterTheLines() {
    QFETCH(QString, note);
    WhoisServices &services = m_lab->services();
    const auto cymru = WhoisServices::Cymru;
    QVERIFY2(services.start(cymru, entries(cymru), {"--trailer", note}),
             qPrintable(m_lab->lab().lastError()));
    const WhoisRun run = runWhois(m_lab->lab(), m_lab->client(), "cymru-bulk", {KNOWN, BIG_AS});
    QVERIFY2(run.clean() && run.outcome.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(run.lines, (QStringList{KNOWN + "\tasn=64500\tnetname=\torgname=",
                                     BIG_AS + "\tasn=4200000000\tnetname=\torgname="}));
  }
};

QTEST_GUILESS_MAIN(TestWhoisCymruNote)
#include "tst_whois_cymru_note.moc"
