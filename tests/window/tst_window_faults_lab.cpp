// The main window in the lab where a new user finds its faults: Stop with a long probe
// lifetime, a closed window that traced on, the port of later passes, the loss of a router that
// drops replies, a missing raw-socket right and a send that fails. Each case runs a window
// child (window_child.h) in the tracer's namespace.
#include <QApplication>
#include <QtTest>

#include "app/application_setup.h"
#include "child_run.h"
#include "lab.h"
#include "tests/settings_sandbox.h"

namespace {

// A short probe lifetime keeps the passes over silent hops short.
const QStringList kQuick{QStringLiteral("--lifetime"), QStringLiteral("300")};

QStringList Fields(const ChildRun &run, const QString &key, int field) {
  QStringList out;
  for (const QStringList &line : run.all(key)) out << line.value(field);
  return out;
}

}  // namespace

class TestWindowFaultsLab : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QString why;
    if (!Lab::available(&why)) QFAIL(qPrintable(why));
  }

  // Stop with a 60 s lifetime while the engine waits for a silent hop: the click returns at
  // once, the window keeps answering, a second click made before the stop has finished starts
  // nothing, and the engine has returned soon. Both take milliseconds (a few hundred on a busy
  // machine); waiting out the silent hop's probe takes most of a minute.
  void stopWithALongLifetime() {
    ChainLab chain(QStringLiteral("fstop"), 3);
    QVERIFY2(chain.ok() && chain.apply(QStringLiteral("silent:2")),
             qPrintable(chain.lab().lastError()));
    const ChildRun run = RunChild(chain.lab(), chain.tracer(),
                                  {"--lifetime", "60000", "--stop-at-ms", "1500", "--click-again",
                                   "--limit", "80000", "--target", chain.targetAddress()},
                                  100000);
    CHILD_VERIFY(run.ran(), run);
    CHILD_VERIFY(run.number("stop-click-ms") < 5000, run);
    CHILD_VERIFY(run.number("max-gap-ms") < 1000, run);
    // One trace: the click made while the stop was under way started none.
    CHILD_COMPARE(run.number("ids", 1) - run.number("ids", 0), qint64(1), run);
    CHILD_COMPARE(run.value("state", 0), QStringLiteral("1"), run);
    CHILD_COMPARE(run.value("state", 1), QStringLiteral("0"), run);
    // The engine ends its wait for replies at once when asked.
    CHILD_VERIFY(run.number("stopped-ms") < 10000, run);
    qInfo("Stop: click %lld ms, engine returned after %lld ms, longest GUI pause %lld ms",
          run.number("stop-click-ms"), run.number("stopped-ms"), run.number("max-gap-ms"));
  }

  // A window opened with File > New traces continuously and is closed: its trace stops, and
  // no pass starts after the close.
  void closingATracingWindowStopsIt() {
    ChainLab chain(QStringLiteral("fclose"), 3);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    const ChildRun run =
        RunChild(chain.lab(), chain.tracer(),
                 kQuick + QStringList{"--new-window", "--trace-style", "2", "--close-after-passes",
                                      "2", "--target", chain.targetAddress()});
    CHILD_VERIFY(run.ran(), run);
    CHILD_VERIFY(run.lines.contains("closed-at"), run);
    // The passes before the close; none after it.
    const QStringList lines = run.outcome.out.split('\n');
    const qsizetype closedAt = lines.indexOf(QRegularExpression("^closed-at\t.*"));
    CHILD_VERIFY(closedAt > 0, run);
    for (qsizetype i = closedAt; i < lines.size(); ++i)
      CHILD_VERIFY(!lines[i].startsWith("pass\t"), run);
    CHILD_COMPARE(run.value("state", 1), QStringLiteral("0"), run);  // its engine is idle
    CHILD_COMPARE(run.value("state", 0), QStringLiteral("1"), run);
  }

  // A target written with its port ("address:port") is traced on that port in every pass of
  // a continuous trace, although the Smart box is checked again right after the start. The
  // port is read from each ended pass's session: a UDP session, whose probes count up from one
  // below the port, holds the port of TTL 1 by then (read while the pass runs, it is either).
  void laterPassesKeepTheGivenPort_data() {
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<int>("port");
    QTest::newRow("tcp 8080") << "tcp" << 8080;
    QTest::newRow("udp 5353") << "udp" << 5353;
  }
  void laterPassesKeepTheGivenPort() {
    QFETCH(QString, protocol);
    QFETCH(int, port);
    ChainLab chain(QStringLiteral("fport"), 2);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    const ChildRun run = RunChild(
        chain.lab(), chain.tracer(),
        kQuick + QStringList{"--protocol", protocol, "--smart", "--trace-style", "2",
                             "--stop-after-passes", "3", "--target",
                             QStringLiteral("%1:%2").arg(chain.targetAddress()).arg(port)});
    CHILD_VERIFY(run.ran(), run);
    // The passes that ended before the Stop; the stopped one ends before its conclusion.
    const QStringList ports = Fields(run, "exit", 2).mid(0, 3);
    CHILD_COMPARE(ports, QStringList(3, QString::number(port)), run);
  }

  // Router 2 drops every other time-exceeded reply: half of the probes that reach it are
  // lost, and its loss says so; the other hops lose nothing.
  void lossOfARouterDroppingEveryOtherReply() {
    ChainLab chain(QStringLiteral("floss"), 3);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QVERIFY2(chain.lab().nft(chain.router(2),
                             "table ip crv_alternate {\n"
                             "  chain output {\n"
                             "    type filter hook output priority 0;\n"
                             "    icmp type time-exceeded numgen inc mod 2 == 0 drop\n"
                             "  }\n"
                             "}\n"),
             qPrintable(chain.lab().lastError()));
    const ChildRun run = RunChild(chain.lab(), chain.tracer(),
                                  kQuick + QStringList{"--target", chain.targetAddress()});
    CHILD_VERIFY(run.ran(), run);
    QStringList rows;
    for (const QStringList &row : run.all("row")) rows << row.value(0) + " " + row.value(3);
    CHILD_COMPARE(rows, (QStringList{"1 0.00", "2 50.00", "3 0.00", "4 0.00"}), run);
  }

  // Without the raw-socket right the message box and the trace log say what is missing and
  // how to give it; the status says so too.
  void noRawSocketRight() {
    ChainLab chain(QStringLiteral("fcap"), 1);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    const ChildRun run =
        RunChild(chain.lab(), chain.tracer(), {"--target", chain.targetAddress()}, 60000,
                 {"setpriv", "--inh-caps=-net_raw", "--bounding-set=-net_raw", "--"});
    CHILD_VERIFY(run.ran(), run);
    const QString command = "sudo setcap cap_net_raw+ep " + QCoreApplication::applicationFilePath();
    CHILD_COMPARE(run.all("dialog").size(), qsizetype(1), run);
    const QString box = run.value("dialog", 2);
    CHILD_VERIFY(box.contains("CAP_NET_RAW") && box.contains(command), run);
    const QString log = Fields(run, "log", 0).join('\n');
    CHILD_VERIFY(log.contains("CAP_NET_RAW") && log.contains(command), run);
    CHILD_COMPARE(run.value("status"), QStringLiteral("No raw-socket right"), run);
  }

  // Probes larger than the link's MTU cannot be sent: the trace ends with the send error, not
  // as a route that never answered.
  void sendErrorShowsAsSuch() {
    ChainLab chain(QStringLiteral("fmtu"), 2);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    QVERIFY2(chain.lab().exec(chain.tracer(), {"ip", "link", "set", "right", "mtu", "576"}),
             qPrintable(chain.lab().lastError()));
    const ChildRun run = RunChild(
        chain.lab(), chain.tracer(),
        kQuick + QStringList{"--packet-length", "1400", "--target", chain.targetAddress()});
    CHILD_VERIFY(run.ran(), run);
    CHILD_COMPARE(run.all("exit").size(), qsizetype(1), run);
    CHILD_VERIFY(run.value("exit", 1) != "0", run);
    CHILD_COMPARE(run.value("dialog", 2), QStringLiteral("sendto: Message too long"), run);
    CHILD_COMPARE(run.value("status"), QStringLiteral("Send error"), run);
    // No probe went out: the report shows no silent route ("No reply packets received ...").
    CHILD_VERIFY(run.all("row").isEmpty(), run);
    // The pass has no finish time: its start time stands in for it.
    CHILD_COMPARE(run.all("vital").size(), qsizetype(1), run);
    const QString began = run.value("vital", 0), ended = run.value("vital", 1);
    CHILD_VERIFY(began.endsWith(" UTC") && began.size() > 4, run);
    CHILD_COMPARE(ended, began, run);
  }
};

WINDOW_CHILD_MAIN(TestWindowFaultsLab)

#include "tst_window_faults_lab.moc"
