// The engine thread in the lab: a window stand-in receives the posted
// events while the thread traces, the model ends with the hops traceroute
// shows, and Stop and destruction end runs promptly.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <QtTest>

#include "engine/vkt.h"
#include "event_sink.h"
#include "lab.h"
#include "services/vkt_thread.h"
#include "traceroute_output.h"

namespace {

// Moves this (the main) thread into a lab namespace; threads created
// afterwards start there too. The old namespace comes back at the end.
class InNamespace {
 public:
  explicit InNamespace(const QString &ns) {
    m_home = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int fd = open(qPrintable("/var/run/netns/" + ns), O_RDONLY | O_CLOEXEC);
    m_entered = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0) close(fd);
  }
  ~InNamespace() {
    if (m_home >= 0) {
      setns(m_home, CLONE_NEWNET);
      close(m_home);
    }
  }
  bool entered() const { return m_entered; }

 private:
  int m_home = -1;
  bool m_entered = false;
};

VKTSession *traceTo(const QString &target, int protocol) {
  VKTSession *s = vkt_session_new();
  s->target_name = target.toStdString();
  s->protocol = protocol;
  if (protocol == VKT_PROTO_UDP) vkt_set_udp(s);
  s->resolve_names = 0;
  s->timeout_ms = 400;
  return s;
}

bool waitFor(EventSink &sink, const std::function<bool()> &done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    sink.deliver();
  }
  return done();
}

}  // namespace

class TestEngineThread : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QString why;
    if (!Lab::available(&why)) QFAIL(qPrintable(why));
  }

  void idleThread() {
    VKTThread thread;
    thread.start();
    QElapsedTimer timer;
    timer.start();
    QVERIFY(thread.waitForTrace(-1));  // nothing runs: at once
    QVERIFY(timer.elapsed() < 1000);
  }  // destroying an idle thread ends it at once

  void wholeRoad_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("option");  // of traceroute
    QTest::addColumn<QString>("status");
    QTest::newRow("icmp") << 2 << "-I"
                          << "TARGET CLOSED";
    QTest::newRow("udp") << 1 << "-U"
                         << "port unreachable";
    QTest::newRow("tcp") << 0 << "-T"
                         << "TARGET CLOSED";
  }

  void wholeRoad() {
    QFETCH(int, protocol);
    QFETCH(QString, option);
    QFETCH(QString, status);
    ChainLab chain("road", 3);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    const TracerouteRun reference = runTraceroute(
        chain.lab(), chain.tracer(), {option, "-q", "1", "-w", "1"}, chain.targetAddress());
    QVERIFY2(reference.finished, qPrintable(reference.text));

    EventSink sink;
    {
      InNamespace inside(chain.tracer());
      QVERIFY(inside.entered());
      VKTThread thread(&sink);
      thread.start();
      thread.setSession(&sink, traceTo(chain.targetAddress(), protocol));
      thread.startTrace();
      QVERIFY(waitFor(
          sink, [&] { return !sink.exits.empty(); }, 30000));
      QVERIFY(thread.waitForTrace(10000));
      QVERIFY(!thread.startTimeText.isEmpty());

      QCOMPARE(sink.exits.size(), size_t(1));
      QCOMPARE(sink.exits[0].errorCode, 0);
      QCOMPARE(sink.exits[0].statusText, status);
      QVERIFY(sink.beginReports == 1);
      QVERIFY2(sink.text(0).contains("TTL VKT trace to " + chain.targetAddress()),
               qPrintable(sink.text()));

      // The model holds the hops traceroute shows.
      QStringList ours, theirs;
      for (const auto &hop : thread.model.hops) {
        ours << (hop->current ? hop->current->ip : "*");
      }
      for (int ttl = 1; ttl <= reference.lastTtl(); ++ttl) theirs << reference.firstAddress(ttl);
      QCOMPARE(ours, theirs);
      QCOMPARE(thread.model.targetIp, chain.targetAddress());
      thread.releaseSession();
    }
  }

  // A pass that fails before it finishes has no finish time, not the one of the pass before:
  // the second pass cannot send its probes through a link of a smaller MTU.
  void failedPassKeepsNoOldFinishTime() {
    ChainLab chain("fin", 1);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    EventSink sink;
    InNamespace inside(chain.tracer());
    QVERIFY(inside.entered());
    VKTThread thread(&sink);
    thread.start();
    VKTSession *first = traceTo(chain.targetAddress(), VKT_PROTO_ICMP);
    first->timestamps = 1;  // as the window's sessions
    thread.setSession(&sink, first);
    thread.startTrace();
    QVERIFY(waitFor(
        sink, [&] { return sink.exits.size() == 1; }, 30000));
    QVERIFY(thread.waitForTrace(10000));
    QCOMPARE(sink.exits[0].errorCode, 0);
    QVERIFY(!thread.finishTimeText.isEmpty());
    thread.releaseSession();

    QVERIFY2(chain.lab().exec(chain.tracer(), {"ip", "link", "set", "right", "mtu", "576"}),
             qPrintable(chain.lab().lastError()));
    VKTSession *s = traceTo(chain.targetAddress(), VKT_PROTO_ICMP);
    s->timestamps = 1;
    vkt_set_packet_length(s, 1400);
    thread.setSession(&sink, s);
    thread.startTrace();
    QVERIFY(waitFor(
        sink, [&] { return sink.exits.size() == 2; }, 30000));
    QVERIFY(thread.waitForTrace(10000));
    QVERIFY(sink.exits[1].errorCode != 0);
    QVERIFY2(thread.finishTimeText.isEmpty(), qPrintable(thread.finishTimeText));
    thread.releaseSession();
  }

  // Stop right after Start is never lost; destroying a tracing thread
  // waits for the engine to unwind, which takes at most one probe timeout.
  void stopping_data() {
    QTest::addColumn<bool>("destroy");
    QTest::newRow("stop right after start") << false;
    QTest::newRow("destroy while tracing") << true;
  }

  void stopping() {
    QFETCH(bool, destroy);
    ChainLab chain("stop", 1);
    QVERIFY2(chain.ok(), qPrintable(chain.lab().lastError()));
    // Nothing comes back from beyond the router: the trace would take long.
    QVERIFY2(
        chain.lab().exec(chain.router(1), {"nft",
                                           "add table inet f { chain fw { type filter hook forward "
                                           "priority 0; drop; }; }"}),
        qPrintable(chain.lab().lastError()));
    EventSink sink;
    InNamespace inside(chain.tracer());
    QVERIFY(inside.entered());
    auto *thread = new VKTThread(&sink);
    thread->start();
    VKTSession *s = traceTo(chain.targetAddress(), VKT_PROTO_ICMP);
    // The stop is seen at the engine's next callback, at the latest when a
    // probe times out.
    s->timeout_ms = 1000;
    thread->setSession(&sink, s);
    QElapsedTimer timer;
    timer.start();
    thread->startTrace();
    if (destroy) {
      QThread::msleep(300);
      delete thread;  // sets the stop flag and waits
      QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
      // The session was the window's to free; it is still intact.
      vkt_session_free(s);
    } else {
      thread->stopRequested = true;
      QVERIFY(thread->waitForTrace(5000));
      QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
      QCOMPARE(s->status, -1);
      thread->releaseSession();
      delete thread;
    }
  }
};

QTEST_GUILESS_MAIN(TestEngineThread)
#include "tst_engine_thread.moc"
