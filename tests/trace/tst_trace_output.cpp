// The reader of corvane-trace's output, on texts in the printers' layout.
#include <QtTest>

#include "trace_output.h"

// Runs parseTrace on texts laid out like the tracer's printout: a "Tracing" line of progress
// marks, the banner, hop rows, rows starting with "**" that carry bracketed notes, and a closing
// line.
class TestTraceOutput : public QObject {
  Q_OBJECT
 private slots:
  void rows_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("ttl");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<int>("replies");
    QTest::newRow("one replier") << " 1  198.18.0.2 0.1/0.2ms" << 1 << QStringList{"198.18.0.2"}
                                 << QStringList{} << 2;
    QTest::newRow("two repliers") << " 2  198.18.1.2 0.1 198.18.2.2 0.3/12.5ms" << 2
                                  << QStringList{"198.18.1.2", "198.18.2.2"} << QStringList{} << 3;
    QTest::newRow("target with port")
        << " 3  [target open] 198.18.2.2:8080 0.1/0.1ms" << 3 << QStringList{"198.18.2.2"}
        << QStringList{"target open"} << 2;
    QTest::newRow("name and address")
        << "12  [prohibited] r2.lab (198.18.1.2) 1.0ms" << 12 << QStringList{"198.18.1.2"}
        << QStringList{"prohibited"} << 1;
    QTest::newRow("notes on a second replier")
        << " 4  198.18.3.2 0.4 [port unreachable] 198.18.4.2 0.5ms" << 4
        << QStringList{"198.18.3.2", "198.18.4.2"} << QStringList{"port unreachable"} << 2;
    QTest::newRow("same replier again later")
        << " 5  198.18.1.2 0.1 198.18.2.2 0.2 198.18.1.2 0.3ms" << 5
        << QStringList{"198.18.1.2", "198.18.2.2"} << QStringList{} << 3;
  }

  // Each row gets a header and a banner so that its line is parsed as the one and only hop row.
  void rows() {
    QFETCH(QString, line);
    QFETCH(int, ttl);
    QFETCH(QStringList, addresses);
    QFETCH(QStringList, notes);
    QFETCH(int, replies);
    const TraceOutput out =
        parseTrace("Tracing ..T\nTTL VKT trace to 198.18.2.2/icmp\n" + line + "\n");
    QCOMPARE(out.hops.size(), 1);
    QCOMPARE(out.hops[0].ttl, ttl);
    QCOMPARE(out.hops[0].addresses, addresses);
    QCOMPARE(out.hops[0].notes, notes);
    QCOMPARE(out.hops[0].replies, replies);
  }

  // Hop rows here are at TTL 1, 3 and 4. The "**" rows are kept as annotations and do not count as
  // hops.
  void wholeTrace() {
    const QString text =
        "Tracing ..*..!?.T\n"
        "TTL VKT trace to 198.18.3.2:80/tcp\n"
        " 1  198.18.0.2 0.1/0.2ms\n"
        "**  [neglected] no reply packets received from TTL 2\n"
        " 3  198.18.2.2 0.1/0.1ms\n"
        "**  [firewall] the next gateway may statefully inspect packets\n"
        " 4  [target closed] 198.18.3.2:80 0.2/0.1ms\n"
        "VKT trace finished at 14-Dec-25 10:00:00 UTC (1.20s elapsed)\n";
    const TraceOutput out = parseTrace(text);
    // The progress keeps the marks between "Tracing " and the final "T". That "T" is what sets
    // reached.
    QCOMPARE(out.progress, QString("..*..!?."));
    QVERIFY(out.reached);
    QCOMPARE(out.banner, QString("TTL VKT trace to 198.18.3.2:80/tcp"));
    QCOMPARE(out.hops.size(), 3);
    QCOMPARE(out.lastTtl(), 4);
    // TTL 2 appears only in an annotation, so hop(2) gives no hop.
    QVERIFY(!out.hop(2));
    QCOMPARE(out.hop(3)->addresses, QStringList{"198.18.2.2"});
    QCOMPARE(out.annotations.size(), 2);
    QVERIFY(out.hasAnnotation("[neglected] no reply packets received from TTL 2"));
    // rowAfterAnnotation matches a fragment of the annotation text and gives the TTL of the next
    // hop row, or -1 when no annotation matches.
    QCOMPARE(out.rowAfterAnnotation("[neglected]"), 3);
    QCOMPARE(out.rowAfterAnnotation("statefully inspect"), 4);
    QCOMPARE(out.rowAfterAnnotation("BSD bug"), -1);
    QCOMPARE(out.ttlsOf("198.18.3.2"), QList<int>{4});
    // addresses() lists each address once, in hop order.
    QCOMPARE(out.addresses(), (QStringList{"198.18.0.2", "198.18.2.2", "198.18.3.2"}));
  }

  void unreachedTrace() {
    const TraceOutput out = parseTrace(
        "Tracing ..**\nTTL VKT trace to 198.18.2.2/icmp\n 1  198.18.0.2 0.1ms\n"
        "**  [icmp no reply from target]  Try advanced options (use -VV to see packets).\n");
    QVERIFY(!out.reached);
    QCOMPARE(out.progress, QString("..**"));
    // No hop row follows this annotation, so the result is 0, not the -1 given for no match.
    QCOMPARE(out.rowAfterAnnotation("no reply from target"), 0);
    QCOMPARE(out.lastTtl(), 1);
  }
};

QTEST_GUILESS_MAIN(TestTraceOutput)
#include "tst_trace_output.moc"
