// The Synopsis tab of a window that traces a lab name: the name's records come from the lab's
// dnsmasq (two A records, their PTR names and an alias), the routing and registry sentences
// from the fake whois services (RIPE RIS for the prefix and origin AS, ARIN for the registrar,
// which refers to the lab's RIPE), and the section links switch between the two addresses.
// The window runs as a child process inside the lab; the event loop's longest pause shows
// that the window never froze while the synopsis was written.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>
#include <cstdio>

#include "app/application_setup.h"
#include "app/main_form.h"
#include "dns_lab.h"
#include "lab.h"
#include "lookup_lab.h"
#include "modal_watcher.h"
#include "report/control/report_tabs_frame.h"
#include "services/synopsis_generator.h"
#include "tests/settings_sandbox.h"
#include "whois_lab.h"

namespace {

const QString kName = QStringLiteral("www.corvane-lab.test");
const QString kCanonical = QStringLiteral("far-end.corvane-lab.test");

QString Field(QString text) {
  return text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), "\\n");
}

QStringList Links(QTextDocument *document) {
  QStringList links;
  for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isAnchor()) links << it.fragment().charFormat().anchorHref();
  return links;
}

// The child: one trace of the name, then the synopsis as the tab shows it.
int RunChild(const QString &target) {
  QTextStream out(stdout);
  MainForm w;
  ReportTabsFrame *frame = w.form.ReportFrame;
  w.show();
  if (!QTest::qWaitForWindowExposed(&w, 5000)) return 3;
  w.form.ICMPRadioButton->setChecked(true);
  w.TogglePDOptions(true);
  w.form.LifetimeSpinBox->setValue(300);
  frame->form.TargetAddrComboBox->setEditText(target);
  ModalWatcher watcher([](QDialog *d) { d->reject(); });

  // The longest pause of the event loop while the trace and the synopsis run.
  QElapsedTimer sinceTick;
  qint64 maxGap = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout,
                   [&] { maxGap = std::max(maxGap, sinceTick.restart()); });
  sinceTick.start();
  ticker.start(10);

  FunTextBrowser *browser = frame->form.SynopsisTextBrowser;
  frame->form.RunStopButton->click();
  QElapsedTimer timer;
  timer.start();
  while ((browser->isHidden() || frame->IsRunning() || frame->IsResolving()) &&
         timer.elapsed() < 90000)
    QTest::qWait(20);
  ticker.stop();
  QCoreApplication::processEvents();

  const SynopsisGenerator *g = w.synopsisGenerator;
  out << "ready\t" << int(!browser->isHidden()) << '\n';
  out << "idle\t" << int(!frame->IsRunning()) << '\n';
  out << "maxgap\t" << maxGap << '\n';
  out << "hosts\t" << g->hosts.size() << '\n';
  for (const auto &h : g->hosts) {
    out << "resolved\t" << int(h->resolved) << '\n';
    for (const QString &s : h->dns) out << "dns\t" << Field(s) << '\n';
    for (const QString &s : h->routing) out << "routing\t" << Field(s) << '\n';
    for (const QString &s : h->registries) out << "registries\t" << Field(s) << '\n';
    for (const QString &s : h->intercept) out << "intercept\t" << Field(s) << '\n';
  }
  out << "shown\t" << Field(browser->toPlainText()) << '\n';
  const QStringList links = Links(browser->document());
  out << "links\t" << links.join(' ') << '\n';
  if (!links.isEmpty() && !g->hosts.empty()) {
    browser->setSource(QUrl(links.first()));
    QTest::qWait(50);
    out << "selected\t" << g->hosts[0]->selectedDns << '\n';
    out << "after\t" << Field(browser->toPlainText()) << '\n';
    out << "afterlinks\t" << Links(browser->document()).join(' ') << '\n';
  }
  out.flush();
  return 0;
}

// The child: a trace of an address whose reverse name never comes; the window is closed while
// the synopsis waits for it.
int RunClosingChild(const QString &target) {
  QTextStream out(stdout);
  auto *w = new MainForm;
  ReportTabsFrame *frame = w->form.ReportFrame;
  w->show();
  if (!QTest::qWaitForWindowExposed(w, 5000)) return 3;
  w->form.ICMPRadioButton->setChecked(true);
  frame->form.TargetAddrComboBox->setEditText(target);
  frame->form.RunStopButton->click();
  QElapsedTimer timer;
  timer.start();
  while (frame->form.SynopsisProgressMessage->text() != "Generating DNS synopsis..." &&
         timer.elapsed() < 30000)
    QTest::qWait(10);
  out << "stage\t" << frame->form.SynopsisProgressMessage->text() << '\n';
  QTest::qWait(300);  // the reverse lookup is under way
  timer.restart();
  w->close();
  delete w;
  out << "closed\t" << timer.elapsed() << '\n';
  out.flush();
  return 0;
}

struct ChildRun {
  Lab::Outcome outcome;
  QMultiMap<QString, QString> lines;
  QStringList all(const QString &key) const {
    QStringList values = lines.values(key);
    std::reverse(values.begin(), values.end());  // in output order
    return values;
  }
  QString one(const QString &key) const { return lines.value(key); }
  QString describe() const {
    return QStringLiteral("exit code %1\n--- child stdout\n%2--- child stderr\n%3")
        .arg(outcome.exitCode)
        .arg(outcome.out, outcome.err.right(6000));
  }
};

}  // namespace

class TestWindowSynopsisLab : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (const QString why = lookupLabProblem(); !why.isEmpty()) QFAIL(qPrintable(why));
  }

  void synopsisOfALabName() {
    ChainLab chain(QStringLiteral("wsyn"), 2);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    WhoisServices whois(chain.lab(), chain.tracer());
    LookupServices services(chain.lab(), whois, chain.tracer());
    QVERIFY2(whois.ok() && services.ok(), qPrintable(chain.lab().lastError()));

    // The name has two addresses: the target's and the far router's.
    const QStringList addresses{chain.targetAddress(), chain.routerAddress(2)};
    QVERIFY2(services.startDns({kCanonical + "," + addresses[0], kCanonical + "," + addresses[1],
                                "r1.corvane-lab.test," + chain.routerAddress(1)},
                               {}, {kName + "," + kCanonical}),
             qPrintable(chain.lab().lastError()));
    QStringList ris, arin, ripe;
    for (const QString &a : addresses) {
      ris << a + "|64511|LAB-NET|Lab Transit AG";
      arin << a + "|64511|LAB-NET|RIPE Network Coordination Centre";
      ripe << a + "|64511|LAB-NET|Lab Carrier GmbH";
    }
    QVERIFY(whois.start(WhoisServices::Ris, ris));
    QVERIFY(whois.start(WhoisServices::Arin, arin));
    QVERIFY(whois.start(WhoisServices::Ripe, ripe));

    ChildRun run;
    run.outcome = chain.lab().execOutcome(
        chain.tracer(),
        {QCoreApplication::applicationFilePath(), QStringLiteral("--lab-child"), kName}, 120000);
    for (const QString &text : run.outcome.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      const qsizetype tab = text.indexOf(QLatin1Char('\t'));
      run.lines.insert(text.left(tab), tab < 0 ? QString() : text.mid(tab + 1));
    }
    QVERIFY2(run.outcome.finished && !run.outcome.crashed && run.outcome.exitCode == 0,
             qPrintable(run.describe()));
    QVERIFY2(run.one("ready") == "1" && run.one("idle") == "1", qPrintable(run.describe()));
    qInfo("longest pause of the event loop: %s ms", qPrintable(run.one("maxgap")));
    QVERIFY2(run.one("maxgap").toInt() < 2000, qPrintable(run.describe()));
    QCOMPARE(run.one("hosts"), QStringLiteral("1"));
    QCOMPARE(run.one("resolved"), QStringLiteral("1"));

    // DNS: both addresses, the canonical name as the entry's name, the alias.
    const QStringList dns = run.all("dns");
    QCOMPARE(dns.size(), 2);
    for (const QString &entry : dns) {
      QVERIFY2(entry.startsWith("Multiple DNS address records were found for the hostname <b>" +
                                kName + "</b>."),
               qPrintable(entry));
      QVERIFY2(entry.contains("<i>" + kCanonical + "</i>"), qPrintable(entry));
      QVERIFY2(entry.contains("<tr><td><b><i>Alternate Name</i></b></td><td><i>" + kName +
                              "</i></td></tr></table>"),
               qPrintable(entry));
    }
    // Routing and registries, entry by entry in the resolver's order.
    const QStringList routing = run.all("routing");
    const QStringList registries = run.all("registries");
    const QStringList intercept = run.all("intercept");
    QCOMPARE(routing.size(), 2);
    QStringList seen;
    for (int k = 0; k < 2; ++k) {
      static const QRegularExpression sentence(
          R"(^The IP address <b>([0-9.]+)</b> is part of the network prefix <b>([0-9.]+)/24</b> )"
          R"(whose origin autonomous system is <b>64511</b>\.$)");
      const QRegularExpressionMatch m = sentence.match(routing[k]);
      QVERIFY2(m.hasMatch(), qPrintable(routing[k]));
      seen << m.captured(1);
      QVERIFY(m.captured(1).startsWith(m.captured(2).section('.', 0, 2)));
      QCOMPARE(registries[k],
               QStringLiteral("The organization name on file at the registrar for this IP is "
                              "<b>Lab Carrier GmbH</b> and the organization associated with the "
                              "originating autonomous system is <b>LAB-NET - Lab Transit AG</b>."));
      QCOMPARE(intercept[k], QStringLiteral("The best point of lawful intercept is within the "
                                            "facilities of <b>LAB-NET - Lab Transit AG</b>."));
    }
    std::sort(seen.begin(), seen.end());
    QStringList wanted = addresses;
    std::sort(wanted.begin(), wanted.end());
    QCOMPARE(seen, wanted);
    // ARIN was asked for each address and referred to RIPE.
    QCOMPARE(whois.queries(WhoisServices::Arin).size(), 2);
    QCOMPARE(whois.queries(WhoisServices::Ripe).size(), 2);
    QCOMPARE(whois.queries(WhoisServices::Ris).size(), 2);

    // The tab shows the sections; the link goes to the other address.
    const QString shown = run.one("shown");
    for (const char *title : {"DNS", "ROUTING", "REGISTRIES", "INTERCEPT"})
      QVERIFY2(shown.contains(QLatin1String(title)), qPrintable(shown));
    QVERIFY(!shown.contains("E-MAIL"));
    QCOMPARE(run.one("links"), QStringLiteral("execscript.fun?name=changedns&idx=1"));
    QCOMPARE(run.one("selected"), QStringLiteral("1"));
    QCOMPARE(run.one("afterlinks"), QStringLiteral("execscript.fun?name=changedns&idx=0"));
    QVERIFY2(run.one("after").contains("The IP address " + seen.value(0) + " is part") ||
                 run.one("after").contains("The IP address " + seen.value(1) + " is part"),
             qPrintable(run.one("after")));
    QVERIFY(run.one("after") != shown);
  }

  // Closing the window while the synopsis waits for a name server that never answers: the
  // window goes at once, leaving the lookup behind. Closing takes milliseconds (a few seconds
  // on a busy machine); waiting for the lookup takes the rest of its 30 s.
  void closingDuringASlowLookup() {
    ChainLab chain(QStringLiteral("wsyc"), 1);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    WhoisServices whois(chain.lab(), chain.tracer());
    FakeDns dns(chain.lab(), whois, chain.tracer());
    QVERIFY2(whois.ok() && dns.ok(), qPrintable(chain.lab().lastError()));
    QVERIFY2(dns.start(-1, {}, QStringLiteral("timeout:15 attempts:2")),
             qPrintable(chain.lab().lastError()));
    ChildRun run;
    run.outcome = chain.lab().execOutcome(
        chain.tracer(),
        {QCoreApplication::applicationFilePath(), QStringLiteral("--close"), chain.targetAddress()},
        60000);
    for (const QString &text : run.outcome.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      const qsizetype tab = text.indexOf(QLatin1Char('\t'));
      run.lines.insert(text.left(tab), tab < 0 ? QString() : text.mid(tab + 1));
    }
    QVERIFY2(run.outcome.finished && !run.outcome.crashed && run.outcome.exitCode == 0,
             qPrintable(run.describe()));
    QCOMPARE(run.one("stage"), QStringLiteral("Generating DNS synopsis..."));
    QVERIFY(dns.ptrQueries(chain.targetAddress()) >= 1);
    qInfo("closing the window took %s ms", qPrintable(run.one("closed")));
    QVERIFY2(run.one("closed").toInt() < 10000, qPrintable(run.describe()));
  }
};

int main(int argc, char *argv[]) {
  if (argc >= 3 && (QByteArray(argv[1]) == "--lab-child" || QByteArray(argv[1]) == "--close")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    SettingsSandbox settings;
    QApplication app(argc, argv);
    SetUpApplication();
    const QString target = QString::fromLocal8Bit(argv[2]);
    return QByteArray(argv[1]) == "--close" ? RunClosingChild(target) : RunChild(target);
  }
  SettingsSandbox settings;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetUpApplication();
  TestWindowSynopsisLab test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_window_synopsis_lab.moc"
