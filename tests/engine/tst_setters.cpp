// Session defaults, setters with their order-dependent refusals and
// warnings, service ports and port auto-configuration.
#include <QtTest>

#include "capture.h"
#include "engine/codes.h"
#include "engine/session.h"
#include "engine/setters.h"

namespace {

// Maps a column name to the matching int32_t field of the session so the table can both set and
// check fields by text; any name not listed yields nullptr.
int32_t *field(VKTSession *s, const QString &name) {
  if (name == "dport") return &s->dport;
  if (name == "sport") return &s->sport;
  if (name == "adaptive") return &s->adaptive;
  if (name == "fin_only") return &s->fin_only;
  if (name == "packet_length") return &s->packet_length;
  if (name == "resolve_names") return &s->resolve_names;
  if (name == "hostnames_only") return &s->hostnames_only;
  if (name == "random_sport") return &s->random_sport;
  if (name == "auto_ports") return &s->auto_ports;
  if (name == "protocol") return &s->protocol;
  if (name == "local_time") return &s->local_time;
  if (name == "timestamps") return &s->timestamps;
  if (name == "dport_set_count") return &s->dport_set_count;
  if (name == "max_ttl") return &s->max_ttl;
  return nullptr;
}

// Runs one operation and returns the setter's result (-1 for plain writes).
int run(VKTSession *s, const QString &op) {
  // An operation reads "name:arg", and section(':', 1) keeps everything after the first colon, so
  // "set:max_ttl=255" gives name "set" and arg "max_ttl=255", which is then split again at '='.
  const QString name = op.section(':', 0, 0);
  const QString arg = op.section(':', 1);
  if (name == "adaptive") return vkt_set_adaptive(s);
  if (name == "fin") return vkt_set_fin_only(s);
  if (name == "udp") return vkt_set_udp(s);
  if (name == "dport") return vkt_set_dport(s, arg.toStdString());
  if (name == "len") return vkt_set_packet_length(s, arg.toInt());
  if (name == "sport") return vkt_set_sport(s, arg.toInt());
  if (name == "nores") return vkt_disable_name_resolution(s);
  if (name == "utc") return vkt_use_utc_timestamps(s);
  if (name == "set") {
    *field(s, arg.section('=', 0, 0)) = arg.section('=', 1).toInt();
    return -1;
  }
  // qFatal aborts the run, so a misspelt operation in the table stops the test instead of being
  // skipped.
  qFatal("unknown operation %s", qPrintable(op));
}

}  // namespace

// QtTest runs each private slot as a test, and each slot ending in _data supplies the rows for the
// slot of the same name without the suffix.
class TestSetters : public QObject {
  Q_OBJECT
 private slots:
  // Pins every default that the table-driven rows below rely on, such as dport 80, sport 53,
  // auto_ports 1 and max_ttl 30.
  void defaults() {
    VKTSession *s = vkt_session_new();
    QVERIFY(s);
    QCOMPARE(s->send_interval_ms, 20.0);
    QCOMPARE(s->tcp_flags, uint8_t(TCP_SYN));
    QCOMPARE(s->dport, 80);
    QCOMPARE(s->sport, 53);
    QCOMPARE(s->auto_ports, 1);
    QCOMPARE(s->tcp_window, 32768);
    QCOMPARE(s->timeout_ms, 800);
    QCOMPARE(s->max_probes, 2);
    QCOMPARE(s->min_probes, 2);
    QCOMPARE(s->ahead_limit, 5);
    QCOMPARE(s->max_ttl, 30);
    QCOMPARE(s->stop_on_any_reply, 1);
    QCOMPARE(s->resolve_names, 1);
    QCOMPARE(s->local_time, 1);
    QCOMPARE(s->protocol, int32_t(VKT_PROTO_TCP));
    QCOMPARE(s->send_socket, VKT_NO_SOCKET);
    QCOMPARE(s->recv_socket, VKT_NO_SOCKET);
    QCOMPARE(s->status, 0);
    vkt_session_free(s);
  }

  // Results hold only setter return values, because plain "set:" writes return -1 and are dropped
  // before comparing. Warnings are the error codes the capture records, in the order they were
  // raised.
  void setters_data() {
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QList<int>>("results");   // per setter call, in order
    QTest::addColumn<QList<int>>("warnings");  // codes raised, in order
    QTest::addColumn<QStringList>("expect");   // field=value after the calls

    auto row = [](const char *name, QStringList ops, QList<int> results, QList<int> warnings,
                  QStringList expect) {
      QTest::newRow(name) << ops << results << warnings << expect;
    };
    // The two rows for adaptive and FIN-only show that the outcome depends on call order.
    // Whichever setter runs second is refused with result 0, and each order raises a different
    // warning code.
    row("adaptive then FIN-only: FIN refused", {"adaptive", "fin"}, {1, 0}, {-1},
        {"adaptive=1", "fin_only=0", "dport=80"});
    row("FIN-only then adaptive: adaptive refused", {"fin", "adaptive"}, {1, 0}, {-12},
        {"fin_only=1", "adaptive=0", "dport=25000", "auto_ports=0"});
    row("UDP then adaptive: refused", {"udp", "adaptive"}, {1, 0}, {-3}, {"adaptive=0"});
    row("adaptive then UDP: adaptive dropped", {"adaptive", "udp"}, {1, 1}, {-3},
        {"adaptive=0", "protocol=1", "dport=33433"});
    row("FIN-only then UDP: FIN dropped", {"fin", "udp"}, {1, 1}, {-4},
        {"fin_only=0", "protocol=1", "dport=33433"});
    row("fresh UDP", {"udp"}, {1}, {}, {"dport=33433", "auto_ports=0"});
    // The UDP rows expect the stored port to be one below the one given, so 53 becomes 52 both
    // from a number and from the name "domain".
    row("TCP port 53 then UDP", {"dport:53", "udp"}, {1, 1}, {},
        {"dport=52", "dport_set_count=2", "protocol=1"});
    // The clamped values fit dport = 65535 - max_ttl - 1: with max_ttl 30 this gives 65504, and
    // with max_ttl 255 it gives 65279.
    row("UDP start port too high", {"udp", "dport:65530"}, {1, 1}, {-6}, {"dport=65504"});
    row("UDP start port too high, max_ttl 255", {"set:max_ttl=255", "udp", "dport:65400"}, {1, 1},
        {-6}, {"dport=65279"});
    row("UDP port from a service name", {"udp", "dport:domain"}, {1, 1}, {}, {"dport=52"});
    row("TCP port from a service name", {"dport:smtp"}, {1}, {}, {"dport=25", "auto_ports=0"});
    // An out-of-range port is refused with result 0 and no warning, and the port, its set count
    // and auto_ports keep their defaults.
    row("port past 65535 refused", {"dport:70000"}, {0}, {},
        {"dport=80", "dport_set_count=0", "auto_ports=1"});
    row("port 0 refused", {"dport:0"}, {0}, {}, {"dport=80", "dport_set_count=0"});
    row("UDP: port past 65535 refused", {"udp", "dport:65536"}, {1, 0}, {}, {"dport=33433"});
    row("highest port taken", {"dport:65535"}, {1}, {}, {"dport=65535"});
    // The four length rows show lengths clamped into 60..16384 with result 1. A length below the
    // range raises -8, one above it raises -7, and the bounds themselves raise nothing.
    row("length too low", {"len:40"}, {1}, {-8}, {"packet_length=60"});
    row("length too high", {"len:16385"}, {1}, {-7}, {"packet_length=16384"});
    row("length at the low bound", {"len:60"}, {1}, {}, {"packet_length=60"});
    row("length at the high bound", {"len:16384"}, {1}, {}, {"packet_length=16384"});
    row("names off", {"nores"}, {1}, {}, {"resolve_names=0"});
    row("names kept for host-names-only", {"set:hostnames_only=1", "nores"}, {1}, {-9},
        {"resolve_names=1"});
    row("fixed source port", {"sport:4000"}, {1}, {}, {"sport=4000"});
    row("source port already random", {"set:random_sport=1", "sport:4000"}, {0}, {-10},
        {"sport=53"});
    row("UTC time stamps", {"utc"}, {1}, {}, {"local_time=0", "timestamps=1"});
  }

  void setters() {
    QFETCH(QStringList, ops);
    QFETCH(QList<int>, results);
    QFETCH(QList<int>, warnings);
    QFETCH(QStringList, expect);

    // The capture is created before the session and before any operation, so it records every code
    // the setters raise in this row.
    EngineCapture capture;
    VKTSession *s = vkt_session_new();
    QList<int> got;
    for (const QString &op : ops) {
      const int result = run(s, op);
      // Skips the -1 of plain writes so that only real setter results line up with the results
      // column.
      if (result >= 0) got << result;
    }
    QCOMPARE(got, results);
    QList<int> raised;
    for (int32_t code : capture.errorCodes()) raised << code;
    QCOMPARE(raised, warnings);
    for (const QString &e : expect) {
      const QString name = e.section('=', 0, 0);
      // Checks that the name is known before dereferencing it on the next line, and names the
      // field if the check fails.
      QVERIFY2(field(s, name), qPrintable(name));
      QCOMPARE(*field(s, name), e.section('=', 1).toInt());
    }
    QCOMPARE(s->status, 0);  // warnings never stop a session
    vkt_session_free(s);
  }

  // Names are looked up per protocol. Text starting with digits gives its leading number, unknown
  // or empty text gives 0, and an overlong number saturates at 2147483647.
  void servicePort_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port");
    QTest::newRow("smtp over TCP") << 0 << "smtp" << 25;
    QTest::newRow("domain over UDP") << 1 << "domain" << 53;
    QTest::newRow("unknown name") << 0 << "abc" << 0;
    QTest::newRow("number") << 0 << "8080" << 8080;
    QTest::newRow("leading number") << 0 << "8080abc" << 8080;
    QTest::newRow("empty") << 0 << "" << 0;
    QTest::newRow("huge number saturates") << 0 << "999999999999999" << 2147483647;
  }

  void servicePort() {
    QFETCH(int, protocol);
    QFETCH(QString, text);
    QFETCH(int, port);
    VKTSession *s = vkt_session_new();
    s->protocol = protocol;
    // The protocol is set first because the same name can map to different ports over TCP and UDP.
    QCOMPARE(vkt_service_port(s, text.toStdString()), port);
    vkt_session_free(s);
  }

  // In these rows the source port either equals the destination port (25, 53, 123) or is 19000
  // plus it (21 becomes 19021). A target that matches nothing keeps 80 and 53.
  void autoconfigure_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("dport");
    QTest::addColumn<int>("sport");
    QTest::addColumn<QString>("after");
    QTest::newRow("mail word") << "mailgate" << 25 << 25 << "mailgate";
    QTest::newRow("prefix wins over mail word") << "ftp-mailhost" << 21 << 19021 << "ftp-mailhost";
    QTest::newRow("short text untouched") << "NS1" << 80 << 53 << "NS1";
    QTest::newRow("lower-cased, whois") << "WhoisServer" << 43 << 19043 << "whoisserver";
    QTest::newRow("relay word") << "relay7" << 25 << 25 << "relay7";
    QTest::newRow("imap") << "imap.example" << 143 << 19143 << "imap.example";
    QTest::newRow("pop") << "pop3.example" << 110 << 19110 << "pop3.example";
    QTest::newRow("dns") << "dns.example" << 53 << 53 << "dns.example";
    QTest::newRow("ns") << "ns1.example" << 53 << 53 << "ns1.example";
    QTest::newRow("udns") << "udns01" << 53 << 53 << "udns01";
    QTest::newRow("ntp") << "ntp.example" << 123 << 123 << "ntp.example";
    QTest::newRow("clock") << "clock.example" << 123 << 123 << "clock.example";
    QTest::newRow("inbound word") << "eu-inbound.example" << 25 << 25 << "eu-inbound.example";
    QTest::newRow("nothing matches") << "www.example.com" << 80 << 53 << "www.example.com";
  }

  void autoconfigure() {
    QFETCH(QString, target);
    QFETCH(int, dport);
    QFETCH(int, sport);
    QFETCH(QString, after);

    const std::string callers = target.toStdString();
    // Both verbosity levels are run so the test checks that the notice appears only when verbose
    // and that the ports are the same either way.
    for (int verbosity : {0, 1}) {
      EngineCapture capture;
      VKTSession *s = vkt_session_new();
      s->target_name = callers;
      s->verbosity = verbosity;
      vkt_autoconfigure_ports(s, s->dport);
      QCOMPARE(s->dport, dport);
      QCOMPARE(s->sport, sport);
      QCOMPARE(QString::fromStdString(s->target_name), after);
      // Every row that keeps destination port 80 also keeps source port 53, so comparing with 80
      // tells whether anything was changed.
      const bool changed = dport != 80;
      QCOMPARE(capture.events.size(), size_t(verbosity && changed ? 1 : 0));
      if (!capture.events.empty()) {
        QCOMPARE(capture.events[0].code, int32_t(EVT_PORTS_AUTOCONFIGURED));
        QCOMPARE(QString::fromStdString(capture.events[0].text),
                 QString("Autoconfigured to source port %1, destination port %2.\n")
                     .arg(sport)
                     .arg(dport));
      }
      vkt_session_free(s);
    }
    QCOMPARE(QString::fromStdString(callers), target);  // the caller's text is never touched
  }

  void maxTtlClamp() {
    VKTSession *s = vkt_session_new();
    // Covers both ends of the clamp: 1000 becomes 255 and 0 or -5 becomes 1, while values inside
    // 1..255 stay as they are.
    for (auto [given, kept] : {std::pair{1000, 255}, {255, 255}, {30, 30}, {0, 1}, {-5, 1}}) {
      s->max_ttl = given;
      vkt_clamp_max_ttl(s);
      QCOMPARE(s->max_ttl, kept);
    }
    vkt_session_free(s);
  }
};

// Builds a main that runs the slots without creating an application object, since no event loop is
// needed.
QTEST_APPLESS_MAIN(TestSetters)
#include "tst_setters.moc"
