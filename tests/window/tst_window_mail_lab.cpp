// A window traces an e-mail address in the lab: the lab's dnsmasq serves the MX and A records of
// three domains (one with several mail exchangers, one with an address only, one with neither),
// the DNS acquisition dialog looks them up, and the trace goes to the best exchanger's address
// with the synopsis listing the exchangers. The window runs as a child process inside the lab.
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <cstdio>

#include "app/main_form.h"
#include "child_run.h"
#include "dns_lab.h"
#include "lookup_lab.h"
#include "modal_watcher.h"
#include "report/control/report_tabs_frame.h"
#include "report/synopsis/link_browsers.h"
#include "services/dns_acquisition_dialog.h"
#include "services/synopsis_generator.h"
#include "whois_lab.h"

namespace {

const QString kSeveral = QStringLiteral("several.corvane-lab.test");
const QString kAddressOnly = QStringLiteral("aonly.corvane-lab.test");
const QString kNeither = QStringLiteral("neither.corvane-lab.test");

QString Field(QString text) {
  return text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), "\\n");
}

void Line(const QString &key, const QString &value) {
  std::fputs(qPrintable(key + QLatin1Char('\t') + Field(value) + QLatin1Char('\n')), stdout);
  std::fflush(stdout);
}

// Records each showing of the DNS acquisition dialog with its label: the lab's server answers
// within milliseconds, before a dialog watcher would see the window.
class DnsDialogShows : public QObject {
 public:
  QStringList labels;
  bool eventFilter(QObject *o, QEvent *e) override {
    if (e->type() == QEvent::Show)
      if (auto *d = qobject_cast<QDnsAcquisitionDialog *>(o))
        labels << d->windowTitle() + "|" + d->label->text();
    return false;
  }
};

// The child: types the address, presses Trace, and reports once the trace and its synopsis are
// done, or the window said there was no mail server.
int RunMailChild(const QStringList &args) {
  MainForm w;
  ReportTabsFrame *frame = w.form.ReportFrame;
  w.show();
  if (!QTest::qWaitForWindowExposed(&w, 5000)) return 3;
  w.form.ICMPRadioButton->setChecked(true);
  w.TogglePDOptions(true);
  w.form.LifetimeSpinBox->setValue(300);
  frame->form.TargetAddrComboBox->setEditText(args.value(0));
  // The DNS dialog closes by itself when its answer comes; message boxes are answered.
  // With --cancel, Cancel is pressed 300 ms into the DNS dialog's wait.
  const bool cancel = args.contains(QStringLiteral("--cancel"));
  ModalWatcher watcher([cancel](QDialog *d) {
    if (auto *box = qobject_cast<QMessageBox *>(d)) box->done(QMessageBox::Ok);
    if (auto *dns = qobject_cast<QDnsAcquisitionDialog *>(d); dns && cancel)
      QTimer::singleShot(300, dns, [dns] { dns->pushButton->click(); });
  });

  QElapsedTimer sinceTick;
  qint64 maxGap = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout,
                   [&] { maxGap = std::max(maxGap, sinceTick.restart()); });
  sinceTick.start();
  ticker.start(20);

  DnsDialogShows shows;
  qApp->installEventFilter(&shows);
  bool started = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] { started = started || frame->IsRunning(); });
  watch.start(5);

  const auto messageSeen = [&] {
    for (const SeenDialog &d : watcher.seen)
      if (d.className == QLatin1String("QMessageBox")) return true;
    return false;
  };
  FunTextBrowser *browser = frame->form.SynopsisTextBrowser;
  frame->form.RunStopButton->click();
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 90000) {
    QTest::qWait(20);
    if (QApplication::activeModalWidget()) continue;
    if (cancel && !watcher.seen.isEmpty()) break;
    if (messageSeen() && !frame->IsResolving() && !frame->IsRunning()) break;
    if (started && !frame->IsRunning() && !browser->isHidden()) break;
  }
  Line("ended-ms", QString::number(timer.elapsed()));
  QTest::qWait(100);
  ticker.stop();

  for (const QString &label : shows.labels) Line("dns-dialog", label);
  for (const SeenDialog &d : watcher.seen)
    Line("dialog",
         d.className + "|" + d.title + "|" + d.text + "|" + QString::number(int(d.plainText)));
  QComboBox *combo = frame->form.TargetAddrComboBox;
  Line("combo", combo->currentText());
  Line("item0", combo->itemText(0));
  Line("items", QString::number(combo->count()));
  Line("started", QString::number(int(started)));
  Line("traced", frame->targetIp);
  const QTreeWidget *tree = frame->form.TraceReportTree;
  if (tree->topLevelItemCount() > 0)
    Line("last-row", tree->topLevelItem(tree->topLevelItemCount() - 1)->text(1));
  const SynopsisGenerator *g = w.synopsisGenerator;
  QStringList mx;
  for (const MailServer &s : g->mxList) mx << QStringLiteral("%1 %2").arg(s.preference).arg(s.name);
  Line("mx", mx.join('|'));
  Line("a", g->aList.join('|'));
  Line("email-mode", QString::number(int(g->emailMode)));
  Line("email-address", g->emailAddress);
  Line("domain", g->domain);
  Line("analysed", g->analysedHost);
  Line("ready", QString::number(int(!browser->isHidden())));
  Line("email-synopsis", QString::number(int(g->isEmailSynopsis)));
  Line("selected", QString::number(g->selectedIndex));
  for (const QString &v : g->emailVariants) Line("variant", v);
  Line("maxgap", QString::number(maxGap));
  Line("done", "1");
  return 0;
}

// The message boxes the child saw, as "CLASS|TITLE|TEXT|PLAIN"; the DNS dialog is seen only when
// it waits long enough for the watcher.
QStringList MessageBoxes(const ChildRun &run) {
  QStringList out;
  for (const QStringList &line : run.all(QStringLiteral("dialog")))
    if (line.value(0).startsWith(QLatin1String("QMessageBox|"))) out << line.value(0);
  return out;
}

}  // namespace

class TestWindowMailLab : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (const QString why = lookupLabProblem(); !why.isEmpty()) QFAIL(qPrintable(why));
  }

  void traceOfAnEmailAddress_data() {
    QTest::addColumn<QString>("domain");
    QTest::newRow("several exchangers: the best preference") << kSeveral;
    QTest::newRow("no exchanger: the first address") << kAddressOnly;
    QTest::newRow("neither: no mail server") << kNeither;
  }
  void traceOfAnEmailAddress() {
    QFETCH(QString, domain);
    ChainLab chain(QStringLiteral("wmail"), 2);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    WhoisServices whois(chain.lab(), chain.tracer());
    LookupServices services(chain.lab(), whois, chain.tracer());
    QVERIFY2(whois.ok() && services.ok(), qPrintable(chain.lab().lastError()));
    // The best exchanger is the far end of the route; the others are the routers.
    const QString target = chain.targetAddress();
    QVERIFY2(
        services.startDns(
            {"mx-a.corvane-lab.test," + target, "mx-b.corvane-lab.test," + chain.routerAddress(2),
             "mx-c.corvane-lab.test," + chain.routerAddress(1), kAddressOnly + "," + target},
            {kSeveral + ",mx-b.corvane-lab.test,20", kSeveral + ",mx-a.corvane-lab.test,10",
             kSeveral + ",mx-c.corvane-lab.test,30"}),
        qPrintable(chain.lab().lastError()));

    const QString address = "user@" + domain;
    const ChildRun run = RunChild(chain.lab(), chain.tracer(), {address}, 120000);
    CHILD_VERIFY(run.ran() && run.value("done") == "1", run);
    CHILD_COMPARE(run.value("email-mode"), QStringLiteral("1"), run);
    CHILD_COMPARE(run.value("email-address"), address, run);
    // The dialog looked up the MX records, and the A records when there were none.
    QStringList lookups;
    for (const QStringList &line : run.all("dns-dialog")) lookups << line.value(0);
    const QString mxLookup = QStringLiteral("DNS query|Performing DNS MX records lookup...");
    const QString aLookup = QStringLiteral("DNS query|Performing DNS A records lookup...");
    QStringList wanted{mxLookup};
    if (domain != kSeveral) wanted << aLookup;
    CHILD_COMPARE(lookups, wanted, run);

    if (domain == kNeither) {
      const QStringList boxes = MessageBoxes(run);
      CHILD_COMPARE(boxes.size(), qsizetype(1), run);
      CHILD_COMPARE(boxes[0],
                    "QMessageBox|Corvane|There is currently no mail server associated\\nwith " +
                        address + "|1",
                    run);
      CHILD_COMPARE(run.value("started"), QStringLiteral("0"), run);
      CHILD_COMPARE(run.value("combo"), address, run);
      CHILD_COMPARE(run.value("mx"), QString(), run);
      CHILD_COMPARE(run.value("a"), QString(), run);
      return;
    }
    CHILD_VERIFY(MessageBoxes(run).isEmpty(), run);
    CHILD_COMPARE(run.value("started"), QStringLiteral("1"), run);
    CHILD_COMPARE(run.value("traced"), target, run);
    CHILD_COMPARE(run.value("last-row"), target, run);
    CHILD_COMPARE(run.value("domain"), domain, run);
    CHILD_COMPARE(run.value("ready"), QStringLiteral("1"), run);
    CHILD_COMPARE(run.value("email-synopsis"), QStringLiteral("1"), run);
    const QList<QStringList> variants = run.all("variant");
    if (domain == kSeveral) {
      const QString best = QStringLiteral("mx-a.corvane-lab.test");
      CHILD_COMPARE(run.value("combo"), best, run);
      CHILD_COMPARE(run.value("item0"), best, run);
      CHILD_COMPARE(run.value("analysed"), best, run);
      // The exchangers in the resolver's order, whichever the server chose.
      QStringList mx = run.value("mx").split('|');
      const int bestRow = int(mx.indexOf("10 " + best));
      std::sort(mx.begin(), mx.end());
      CHILD_COMPARE(mx,
                    QStringList({"10 mx-a.corvane-lab.test", "20 mx-b.corvane-lab.test",
                                 "30 mx-c.corvane-lab.test"}),
                    run);
      CHILD_COMPARE(run.number("selected"), qint64(bestRow), run);
      CHILD_COMPARE(variants.size(), qsizetype(3), run);
      for (const QStringList &v : variants) {
        const QString text = v.value(0);
        CHILD_VERIFY(text.startsWith("Multiple mail exchangers were found for the e-mail address "
                                     "<b>" +
                                     address + "</b>.") &&
                         text.contains("(<b>" + best + "</b>) will be used"),
                     run);
        for (const char *name : {"mx-a", "mx-b", "mx-c"})
          CHILD_VERIFY(text.contains(name + QStringLiteral(".corvane-lab.test")), run);
        CHILD_VERIFY(text.contains("<i>" + target + "</i>") || text.contains(">" + target + "</a>"),
                     run);
      }
    } else {
      CHILD_COMPARE(run.value("combo"), target, run);
      CHILD_COMPARE(run.value("item0"), target, run);
      CHILD_COMPARE(run.value("analysed"), target, run);
      CHILD_COMPARE(run.value("mx"), QString(), run);
      CHILD_COMPARE(run.value("a"), target, run);
      CHILD_COMPARE(variants.size(), qsizetype(1), run);
      CHILD_VERIFY(
          variants[0].value(0).startsWith(
              "One mail exchanger was found for the e-mail address <b>" + address + "</b>.") &&
              variants[0].value(0).contains("<i>A-record only</i>"),
          run);
    }
    qInfo("longest pause of the GUI thread: %lld ms", run.number("maxgap"));
  }

  // The name server never answers and the user cancels the DNS dialog: the click ends without
  // a word and starts nothing, the target text stays, and the window never froze.
  void cancelledLookupEndsTheClickSilently() {
    ChainLab chain(QStringLiteral("wmailc"), 1);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    WhoisServices whois(chain.lab(), chain.tracer());
    FakeDns dns(chain.lab(), whois, chain.tracer());
    QVERIFY2(whois.ok() && dns.ok() && dns.start(-1), qPrintable(chain.lab().lastError()));
    const QString address = "user@" + kSeveral;
    const ChildRun run = RunChild(chain.lab(), chain.tracer(), {address, "--cancel"}, 60000);
    CHILD_VERIFY(run.ran() && run.value("done") == "1", run);
    CHILD_VERIFY(MessageBoxes(run).isEmpty(), run);
    CHILD_COMPARE(run.value("dialog").section('|', 0, 0), QStringLiteral("QDnsAcquisitionDialog"),
                  run);
    CHILD_VERIFY(run.number("ended-ms") < 2000, run);
    CHILD_COMPARE(run.value("started"), QStringLiteral("0"), run);
    CHILD_COMPARE(run.value("combo"), address, run);
    CHILD_COMPARE(run.value("email-mode"), QStringLiteral("1"), run);
    CHILD_COMPARE(run.value("email-address"), address, run);
    CHILD_COMPARE(run.value("domain"), QString(), run);
    CHILD_VERIFY(run.number("maxgap") < 300, run);
    CHILD_VERIFY(dns.queries().value(kSeveral) >= 1, run);
  }
};

WINDOW_TEST_MAIN(TestWindowMailLab, "--window-child", RunMailChild)

#include "tst_window_mail_lab.moc"
