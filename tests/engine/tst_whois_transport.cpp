// The whois exchange against a server of ours on loopback: what is sent,
// what comes back, and every way a server can fail us.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtTest>
#include <atomic>
#include <thread>

#include "capture.h"
#include "engine/whois.h"

namespace {

// Accepts one connection, reads the query line, then behaves as told.
class LoopbackServer {
 public:
  // Reply sends the given text and closes; Silent holds the connection and sends nothing; Dribble
  // sends one byte every 50 ms without end; CloseAtOnce closes right after reading the query.
  enum class Mode { Reply, Silent, Dribble, CloseAtOnce };

  // A zero port in the bind lets the kernel pick a free one, which getsockname then reads back.
  // The serving thread starts last, once the socket listens and every member is set.
  LoopbackServer(Mode mode, std::string reply = {}) : m_mode(mode), m_reply(std::move(reply)) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &length);
    m_port = std::to_string(ntohs(a.sin_port));
    listen(m_fd, 1);
    m_thread = std::thread([this] { serve(); });
  }
  // Setting m_stop ends the Reply, Silent and Dribble loops. Shutting down the listening socket
  // makes a still-blocked accept return, so join cannot hang when no client ever connected.
  ~LoopbackServer() {
    m_stop = true;
    shutdown(m_fd, SHUT_RDWR);
    m_thread.join();
    close(m_fd);
  }
  const char *port() const { return m_port.c_str(); }
  // Joining waits until serve has read the query and closed the connection, so m_received is
  // complete. The empty thread put in its place keeps the destructor's join valid.
  std::string received() {
    m_thread.join();
    m_thread = std::thread([] {});
    return m_received;
  }

 private:
  void serve() {
    const int c = accept(m_fd, nullptr, nullptr);
    if (c < 0) return;
    char buffer[4096];
    // The 300 ms receive timeout ends the read when a client never sends a line feed.
    timeval tv{0, 300000};
    setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // Reads until a line feed has arrived, a receive times out, or the client closes.
    while (m_received.find('\n') == std::string::npos) {
      const ssize_t n = recv(c, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      m_received.append(buffer, size_t(n));
    }
    switch (m_mode) {
      case Mode::Reply:
        for (size_t at = 0; at < m_reply.size() && !m_stop;) {
          // With MSG_NOSIGNAL, writing to a client that has gone returns an error instead of
          // raising SIGPIPE, which would end the test process.
          const ssize_t n = send(c, m_reply.data() + at, m_reply.size() - at, MSG_NOSIGNAL);
          if (n <= 0) break;
          at += size_t(n);
        }
        break;
      case Mode::Silent:
        while (!m_stop) usleep(20000);
        break;
      case Mode::Dribble:
        while (!m_stop && send(c, "x", 1, MSG_NOSIGNAL) == 1) usleep(50000);
        break;
      case Mode::CloseAtOnce: break;
    }
    close(c);
  }

  Mode m_mode;
  std::string m_reply;
  int m_fd = -1;
  std::string m_port;
  std::thread m_thread;
  std::string m_received;
  std::atomic<bool> m_stop{false};
};

// Short limits so the failing cases end quickly.
struct ShortLimits {
  // Sets a 300 ms read timeout, a 1500 ms total timeout and a 1 << 20 = 1 MiB reply cap. The
  // destructor puts back a default-constructed WhoisLimits.
  ShortLimits() {
    WhoisLimits l;
    l.read_timeout_ms = 300;
    l.total_timeout_ms = 1500;
    l.max_reply = 1 << 20;
    whois_set_limits(l);
  }
  ~ShortLimits() { whois_set_limits(WhoisLimits{}); }
};

}  // namespace

class TestWhoisTransport : public QObject {
  Q_OBJECT
 private slots:
  void queryLine_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("sent");
    // A line feed is appended when the query lacks one; a query already ending in CRLF, or a bulk
    // block, is sent unchanged.
    QTest::newRow("newline appended") << "1.2.3.4"
                                      << "1.2.3.4\n";
    QTest::newRow("CRLF kept") << "1.2.3.4\r\n"
                               << "1.2.3.4\r\n";
    QTest::newRow("bulk kept whole") << "begin\n1.2.3.4\nend\n"
                                     << "begin\n1.2.3.4\nend\n";
  }

  void queryLine() {
    QFETCH(QString, query);
    QFETCH(QString, sent);
    ShortLimits limits;
    LoopbackServer server(LoopbackServer::Mode::Reply, "origin: AS1\n");
    const auto reply = whois_query("127.0.0.1", query.toStdString(), server.port());
    QCOMPARE(reply.value_or("<none>"), std::string("origin: AS1\n"));
    // received() is called only after whois_query returns, and it waits for the server to finish
    // reading.
    QCOMPARE(QString::fromStdString(server.received()), sent);
  }

  void largeReplyArrivesWhole() {
    ShortLimits limits;
    std::string big;
    // Builds at least 5000 bytes of numbered lines, which must come back byte for byte.
    for (int i = 0; big.size() < 5000; ++i) big += "line " + std::to_string(i) + "\n";
    LoopbackServer server(LoopbackServer::Mode::Reply, big);
    QCOMPARE(whois_query("127.0.0.1", "x", server.port()).value_or(""), big);
  }

  // Each failure must end within 5000 ms. The closing server gives no bytes, the silent one can
  // only be ended by the 300 ms read timeout, and the dribble only by the 1500 ms total. 3 << 20 =
  // 3 MiB exceeds the 1 MiB cap.
  void failures_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("replyBytes");
    QTest::newRow("closes without a byte") << int(LoopbackServer::Mode::CloseAtOnce) << 0;
    QTest::newRow("stays silent") << int(LoopbackServer::Mode::Silent) << 0;
    QTest::newRow("endless dribble") << int(LoopbackServer::Mode::Dribble) << 0;
    QTest::newRow("reply over the size cap") << int(LoopbackServer::Mode::Reply) << (3 << 20);
  }

  void failures() {
    QFETCH(int, mode);
    QFETCH(int, replyBytes);
    ShortLimits limits;
    LoopbackServer server(LoopbackServer::Mode(mode), std::string(size_t(replyBytes), 'a'));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!whois_query("127.0.0.1", "1.2.3.4", server.port()));
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
  }

  void refusedAndUnresolvable() {
    ShortLimits limits;
    // The block yields a port that had a listener and then has none, so the later query to it is
    // refused. The query inside the block gives the server its one connection.
    int port = 0;
    {
      LoopbackServer closed(LoopbackServer::Mode::CloseAtOnce);
      port = std::stoi(closed.port());
      whois_query("127.0.0.1", "x", closed.port());
    }
    const std::string gone = std::to_string(port);
    QVERIFY(!whois_query("127.0.0.1", "1.2.3.4", gone.c_str()));
    // Names under .invalid never resolve. A null host, an empty query and port "0" must all fail
    // too.
    QVERIFY(!whois_query("no-such-host.invalid", "1.2.3.4"));
    QVERIFY(!whois_query(nullptr, "1.2.3.4"));
    QVERIFY(!whois_query("127.0.0.1", ""));
    QVERIFY(!whois_query("127.0.0.1", "x", "0"));
  }

  void noReplyMessage() {
    EngineCapture capture;
    VKTSession *s = vkt_session_new();
    WhoisContext c;
    c.session = s;
    // With verbose set, the call gives exactly one event, code 57, whose text names the server.
    whois_no_reply(&c, "whois.example");  // quiet unless verbose
    QVERIFY(capture.events.empty());
    c.verbose = 1;
    whois_no_reply(&c, "whois.example");
    QCOMPARE(capture.events.size(), size_t(1));
    QCOMPARE(capture.events[0].code, 57);
    QCOMPARE(capture.events[0].text, std::string("No reply from whois.example.\n"));
    vkt_session_free(s);
  }

  // Each lookup refuses an empty string, an address followed by CRLF and an option, a bare option
  // and a host name: ris_lookup returns -1, radb_asn returns 0 and arin_netname returns no value.
  void lookupsRefuseWhatIsNotAnAddress() {
    WhoisContext c;
    for (const char *bad : {"", "1.2.3.4\r\n-i origin AS1", "-h", "www.example.com"}) {
      QCOMPARE(ris_lookup(&c, bad), -1);
      QCOMPARE(radb_asn(&c, bad), 0u);
      QVERIFY(!arin_netname(&c, bad));
    }
  }
};

QTEST_GUILESS_MAIN(TestWhoisTransport)
#include "tst_whois_transport.moc"
