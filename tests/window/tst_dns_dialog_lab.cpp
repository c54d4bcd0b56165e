// The DNS acquisition dialog against the lab's name server (lab_dns, dns_lab.h), which answers
// MX and A questions after a set delay, or never. The dialog runs in a child process inside the
// lab's client namespace, whose resolv.conf names that server; the child prints what the test
// looks at, one tab-separated line per item.
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cstdio>

#include "child_run.h"
#include "dns_lab.h"
#include "services/dns_acquisition_dialog.h"
#include "services/dns_query.h"
#include "whois_lab.h"

namespace {

const QString kMailDomain = QStringLiteral("mail.corvane-lab.test");
const QString kHost = QStringLiteral("host.corvane-lab.test");
const QString kHostAddress = QStringLiteral("198.18.77.7");
// In the server's order: the two of preference 10 must keep it.
const QStringList kMxRecords{kMailDomain + ",mx-b.corvane-lab.test,20",
                             kMailDomain + ",mx-first.corvane-lab.test,10",
                             kMailDomain + ",mx-second.corvane-lab.test,10"};
const QStringList kMxTexts{"20 mx-b.corvane-lab.test", "10 mx-first.corvane-lab.test",
                           "10 mx-second.corvane-lab.test"};

void Line(const QString &key, const QString &value) {
  std::fputs(qPrintable(key + QLatin1Char('\t') + value + QLatin1Char('\n')), stdout);
  std::fflush(stdout);
}

QString MxTexts(const QList<MailServer> &servers) {
  QStringList out;
  for (const MailServer &s : servers) out << QStringLiteral("%1 %2").arg(s.preference).arg(s.name);
  return out.join(QLatin1Char('|'));
}

QString ATexts(const QList<QHostAddress> &addresses) {
  QStringList out;
  for (const QHostAddress &a : addresses) out << a.toString();
  return out.join(QLatin1Char('|'));
}

// The longest pause of a 20 ms timer on the GUI thread: the window never freezes.
struct GapMeter {
  GapMeter() {
    QObject::connect(&ticker, &QTimer::timeout,
                     [this] { maxGap = std::max(maxGap, since.restart()); });
    since.start();
    ticker.start(20);
  }
  QElapsedTimer since;
  QTimer ticker;
  qint64 maxGap = 0;
};

void Wait(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QTest::qWait(10);
}

// One lookup; the label as the window shows it while it waits, and how long it waited.
int Lookup(QDnsAcquisitionDialog *dialog, const QString &name, bool mx, const QString &tag,
           int cancelAtMs = -1) {
  QPointer<QDnsAcquisitionDialog> guard(dialog);
  QTimer::singleShot(100, [guard, tag] {
    if (guard && guard->isVisible()) Line(tag + "-label", guard->label->text());
  });
  if (cancelAtMs >= 0) {
    QTimer::singleShot(cancelAtMs, [guard] {
      if (guard) guard->pushButton->click();
    });
  }
  QElapsedTimer t;
  t.start();
  const int result = dialog->lookup(name, mx);
  Line(tag + "-result", result == QDialog::Accepted ? "accepted" : "rejected");
  Line(tag + "-ms", QString::number(t.elapsed()));
  return result;
}

// Scenarios:
//   answers DOMAIN NAME              MX of DOMAIN, then A of NAME on the same dialog
//   cancel DOMAIN CANCEL_MS WAIT_MS  MX cancelled, then the window watched for WAIT_MS
//   late DOMAIN NAME CANCEL_MS       MX cancelled, then A of NAME at once on the same dialog
//   destroy DOMAIN AT_MS WAIT_MS     the dialog deleted AT_MS into its wait, the process kept
//                                    running for WAIT_MS
int RunDialogChild(const QStringList &args) {
  const QString scenario = args.value(0);
  const QString domain = args.value(1);
  GapMeter gaps;
  auto *dialog = new QDnsAcquisitionDialog;
  QPointer<QDnsAcquisitionDialog> guard(dialog);
  Line("title", dialog->windowTitle());
  Line("size", QStringLiteral("%1x%2").arg(dialog->width()).arg(dialog->height()));
  Line("button", dialog->pushButton->text());
  if (scenario == "answers") {
    Lookup(dialog, domain, true, "mx");
    Line("mx", MxTexts(dialog->mailServers));
    QPointer<DnsQuery> mxQuery(dialog->query);
    Lookup(dialog, args.value(2), false, "a");
    Line("a", ATexts(dialog->addresses));
    Line("mx-after", MxTexts(dialog->mailServers));
    Line("mx-query-alive", QString::number(int(!mxQuery.isNull())));
    Line("query-type", dialog->query->type() == DnsQuery::RecordType::A ? "A" : "MX");
  } else if (scenario == "cancel") {
    Lookup(dialog, domain, true, "mx", args.value(2).toInt());
    Wait(args.value(3).toInt());
    Line("mx", MxTexts(dialog->mailServers));
    Line("visible", QString::number(int(dialog->isVisible())));
  } else if (scenario == "late") {
    Lookup(dialog, domain, true, "mx", args.value(3).toInt());
    Lookup(dialog, args.value(2), false, "a");
    Line("mx", MxTexts(dialog->mailServers));
    Line("a", ATexts(dialog->addresses));
  } else if (scenario == "destroy") {
    QTimer::singleShot(args.value(2).toInt(), [guard] { delete guard.data(); });
    Lookup(dialog, domain, true, "mx");
    Line("deleted", QString::number(int(guard.isNull())));
    Wait(args.value(3).toInt());
  } else {
    return 2;
  }
  delete guard.data();
  Line("maxgap", QString::number(gaps.maxGap));
  Line("done", "1");
  return 0;
}

struct DialogLab {
  explicit DialogLab(const QString &tag)
      : whois(tag), dns(whois.lab(), whois.services(), whois.client()) {}
  bool ok() const { return whois.ok() && dns.ok(); }
  QString error() { return whois.lab().lastError(); }
  bool start(int delayMs) {
    return dns.start(delayMs, {kHost + "," + kHostAddress}, QStringLiteral("timeout:5 attempts:2"),
                     kMxRecords);
  }
  ChildRun run(const QStringList &args) { return RunChild(whois.lab(), whois.client(), args); }

  WhoisLab whois;
  FakeDns dns;
};

}  // namespace

class TestDnsDialogLab : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QString why;
    if (!Lab::available(&why)) QFAIL(qPrintable(why));
  }

  // An MX query, then an A query on the same dialog: each is accepted with its answer in the
  // server's order, the MX answer stays, and only the A query is alive after the second call.
  // A domain without records is accepted all the same, with empty lists. The server answers
  // after 3 s (within the resolver's 5 s timeout), so a lookup that held the GUI thread would
  // pause it that long; showing the dialog pauses it for tens of milliseconds (up to 650 ms on
  // a busy 2-core machine).
  void answers_data() {
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mx");
    QTest::addColumn<QString>("a");
    QTest::newRow("exchangers and an address")
        << kMailDomain << kHost << kMxTexts.join('|') << kHostAddress;
    QTest::newRow("no such records") << "none.corvane-lab.test"
                                     << "none.corvane-lab.test" << QString() << QString();
  }
  void answers() {
    QFETCH(QString, domain);
    QFETCH(QString, name);
    QFETCH(QString, mx);
    QFETCH(QString, a);
    DialogLab lab(QStringLiteral("dlgok"));
    QVERIFY2(lab.ok() && lab.start(3000), qPrintable(lab.error()));
    const ChildRun run = lab.run({"answers", domain, name});
    CHILD_VERIFY(run.ran() && run.value("done") == "1", run);
    CHILD_COMPARE(run.value("title"), QStringLiteral("DNS query"), run);
    CHILD_COMPARE(run.value("size"), QStringLiteral("254x110"), run);
    CHILD_COMPARE(run.value("button"), QStringLiteral("Cancel"), run);
    CHILD_COMPARE(run.value("mx-label"), QStringLiteral("Performing DNS MX records lookup..."),
                  run);
    CHILD_COMPARE(run.value("a-label"), QStringLiteral("Performing DNS A records lookup..."), run);
    CHILD_COMPARE(run.value("mx-result"), QStringLiteral("accepted"), run);
    CHILD_COMPARE(run.value("a-result"), QStringLiteral("accepted"), run);
    CHILD_COMPARE(run.value("mx"), mx, run);
    CHILD_COMPARE(run.value("mx-after"), mx, run);
    CHILD_COMPARE(run.value("a"), a, run);
    CHILD_COMPARE(run.value("mx-query-alive"), QStringLiteral("0"), run);
    CHILD_COMPARE(run.value("query-type"), QStringLiteral("A"), run);
    // Each answer took the server's delay: the dialog waited for it.
    CHILD_VERIFY(run.number("mx-ms") >= 2950 && run.number("a-ms") >= 2950, run);
    qInfo("longest pause of the GUI thread: %lld ms", run.number("maxgap"));
    CHILD_VERIFY(run.number("maxgap") < 1500, run);
    const QMap<QString, int> asked = lab.dns.queries();
    CHILD_COMPARE(asked.value(domain), name == domain ? 2 : 1, run);
  }

  // Cancel ends the wait at once, with a server that never answers or one that answers later;
  // the late answer changes nothing and does not show the window again. The wait ends a few
  // milliseconds after Cancel (a few hundred on a busy machine); waiting for the answer takes
  // 4 s, or the resolver's 10 s, and so would a pause of the GUI thread by a blocking lookup.
  void cancel_data() {
    QTest::addColumn<int>("delayMs");  // -1: never
    QTest::newRow("server never answers") << -1;
    QTest::newRow("answer comes after Cancel") << 4000;
  }
  void cancel() {
    QFETCH(int, delayMs);
    DialogLab lab(QStringLiteral("dlgcan"));
    QVERIFY2(lab.ok() && lab.start(delayMs), qPrintable(lab.error()));
    const ChildRun run = lab.run({"cancel", kMailDomain, "300", "6000"});
    CHILD_VERIFY(run.ran() && run.value("done") == "1", run);
    CHILD_COMPARE(run.value("mx-result"), QStringLiteral("rejected"), run);
    qInfo("Cancel at 300 ms returned after %lld ms", run.number("mx-ms"));
    CHILD_VERIFY(run.number("mx-ms") >= 300 && run.number("mx-ms") < 2000, run);
    CHILD_COMPARE(run.value("mx"), QString(), run);
    CHILD_COMPARE(run.value("visible"), QStringLiteral("0"), run);
    qInfo("longest pause of the GUI thread: %lld ms", run.number("maxgap"));
    CHILD_VERIFY(run.number("maxgap") < 2000, run);
    CHILD_COMPARE(lab.dns.queries().value(kMailDomain) >= 1, true, run);
  }

  // An MX query cancelled, then an A query on the same dialog: the MX answer arrives while the
  // A query waits and neither closes its window nor lands in a list.
  void lateAnswerLeavesTheNextQueryAlone() {
    DialogLab lab(QStringLiteral("dlglate"));
    QVERIFY2(lab.ok() && lab.start(1500), qPrintable(lab.error()));
    const ChildRun run = lab.run({"late", kMailDomain, kHost, "100"});
    CHILD_VERIFY(run.ran() && run.value("done") == "1", run);
    CHILD_COMPARE(run.value("mx-result"), QStringLiteral("rejected"), run);
    CHILD_COMPARE(run.value("a-result"), QStringLiteral("accepted"), run);
    CHILD_COMPARE(run.value("a"), kHostAddress, run);
    CHILD_COMPARE(run.value("mx"), QString(), run);
    CHILD_VERIFY(run.number("a-ms") >= 1300, run);
    const QMap<QString, int> asked = lab.dns.queries();
    CHILD_VERIFY(asked.value(kMailDomain) >= 1 && asked.value(kHost) >= 1, run);
  }

  // The dialog deleted while its query waits: its wait ends, and the answer that comes 4 s later
  // reaches nothing (the sanitizers would see a use after free).
  void destroyedWhileWaiting() {
    DialogLab lab(QStringLiteral("dlgdel"));
    QVERIFY2(lab.ok() && lab.start(4000), qPrintable(lab.error()));
    const ChildRun run = lab.run({"destroy", kMailDomain, "200", "6000"});
    CHILD_VERIFY(run.ran() && run.value("done") == "1", run);
    CHILD_COMPARE(run.value("mx-result"), QStringLiteral("rejected"), run);
    CHILD_COMPARE(run.value("deleted"), QStringLiteral("1"), run);
    qInfo("deleted at 200 ms, the wait returned after %lld ms", run.number("mx-ms"));
    CHILD_VERIFY(run.number("mx-ms") < 2000, run);
  }
};

WINDOW_TEST_MAIN(TestDnsDialogLab, "--window-child", RunDialogChild)

#include "tst_dns_dialog_lab.moc"
