// The decoder of DNS answer messages: real answers of dnsmasq, hand-built answers with name
// compression and odd names, and messages that must be refused (cut short, marked truncated,
// compression loops, bad labels and records).
#include <QtTest>

#include "services/dns_answer.h"

namespace {

// Answers of dnsmasq 2.89 as they came off the wire.
// MX of corvane-lab.test: three exchangers in the server's order, owner names compressed, the
// exchanger's address in the additional section (a pointer into the second exchanger's name).
const char kDnsmasqMx[] =
    "1234858000010003000000010b636f7276616e652d6c6162047465737400000f0001c00c000f000100000000"
    "0019000a046d782d630b636f7276616e652d6c6162047465737400c00c000f0001000000000019000a046d78"
    "2d610b636f7276616e652d6c6162047465737400c00c000f00010000000000190014046d782d620b636f7276"
    "616e652d6c6162047465737400c05500010001000000000004c6120701";
// A of www.corvane-lab.test: two addresses.
const char kDnsmasqA[] =
    "123485800001000200000000037777770b636f7276616e652d6c616204746573740000010001c00c00010001"
    "000000000004c6120702c00c00010001000000000004c6120703";
// A of alias.corvane-lab.test: the alias record, then the name's two addresses.
const char kDnsmasqAlias[] =
    "12348580000100030000000005616c6961730b636f7276616e652d6c616204746573740000010001c00c0005"
    "0001000000000016037777770b636f7276616e652d6c6162047465737400c03400010001000000000004c612"
    "0703c03400010001000000000004c6120702";
// MX of a name the server does not serve: refused (rcode 5), no records.
const char kDnsmasqRefused[] =
    "123481850001000000000000076e6f74686572650b636f7276616e652d6c6162047465737400000f0001";

QByteArray U16(int value) {
  QByteArray out;
  out.append(char((value >> 8) & 0xff)).append(char(value & 0xff));
  return out;
}

// "a.b" as uncompressed labels with the closing zero; "" is the root name.
QByteArray Name(const QByteArray &dotted) {
  QByteArray out;
  for (const QByteArray &label : dotted.split('.')) {
    if (label.isEmpty()) continue;
    out.append(char(label.size())).append(label);
  }
  return out.append('\0');
}

QByteArray Pointer(int offset) {
  return U16(0xc000 | offset);
}

QByteArray Header(int flags, int questions, int answers) {
  return U16(0x1234) + U16(flags) + U16(questions) + U16(answers) + U16(0) + U16(0);
}

// A standard answer's header with one question for corvane-lab.test; the question's name is at
// offset 12 and the first answer record at offset 34.
QByteArray Start(int answers, int type = kDnsTypeMx, int flags = 0x8180) {
  return Header(flags, 1, answers) + Name("corvane-lab.test") + U16(type) + U16(1);
}

QByteArray Record(const QByteArray &owner, int type, const QByteArray &data, int rclass = 1) {
  return owner + U16(type) + U16(rclass) + U16(0) + U16(60) + U16(int(data.size())) + data;
}

QByteArray Mx(int preference, const QByteArray &name) {
  return U16(preference) + name;
}

QStringList MxTexts(const DnsAnswer &answer) {
  QStringList out;
  for (const DnsMxRecord &mx : answer.mx)
    out << QStringLiteral("%1 %2").arg(mx.preference).arg(QString::fromStdString(mx.host));
  return out;
}

QStringList ATexts(const DnsAnswer &answer) {
  QStringList out;
  for (const DnsIPv4 &a : answer.a)
    out << QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
  return out;
}

DnsAnswer Decode(const QByteArray &message) {
  return DecodeDnsAnswer(reinterpret_cast<const std::uint8_t *>(message.constData()),
                         std::size_t(message.size()));
}

}  // namespace

Q_DECLARE_METATYPE(DnsAnswerStatus)

class TestDnsAnswer : public QObject {
  Q_OBJECT

 private slots:
  void decodes_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<DnsAnswerStatus>("status");
    QTest::addColumn<int>("rcode");
    QTest::addColumn<QStringList>("mx");
    QTest::addColumn<QStringList>("a");
    using S = DnsAnswerStatus;
    const QStringList none;
    const QByteArray owner = Pointer(12);

    QTest::newRow("dnsmasq: three exchangers, in the server's order")
        << QByteArray::fromHex(kDnsmasqMx) << S::Ok << 0
        << QStringList{"10 mx-c.corvane-lab.test", "10 mx-a.corvane-lab.test",
                       "20 mx-b.corvane-lab.test"}
        << none;
    QTest::newRow("dnsmasq: two addresses") << QByteArray::fromHex(kDnsmasqA) << S::Ok << 0 << none
                                            << QStringList{"198.18.7.2", "198.18.7.3"};
    QTest::newRow("dnsmasq: the alias record is passed over")
        << QByteArray::fromHex(kDnsmasqAlias) << S::Ok << 0 << none
        << QStringList{"198.18.7.3", "198.18.7.2"};
    QTest::newRow("dnsmasq: refused")
        << QByteArray::fromHex(kDnsmasqRefused) << S::Ok << 5 << none << none;

    // Exchanger names compressed as most servers write them: a label and a pointer to the
    // question, then a pointer to a name inside the previous record's data.
    {
      QByteArray m = Start(2);
      m += Record(owner, kDnsTypeMx, Mx(20, "\x03mx1" + Pointer(12)));
      const int firstName = 34 + 12 + 2;  // owner pointer, fixed fields, preference
      m += Record(owner, kDnsTypeMx, Mx(5, Pointer(firstName)));
      QTest::newRow("compressed exchanger names")
          << m << S::Ok << 0 << QStringList{"20 mx1.corvane-lab.test", "5 mx1.corvane-lab.test"}
          << none;
    }
    QTest::newRow("the root as exchanger") << Start(1) + Record(owner, kDnsTypeMx, Mx(0, Name("")))
                                           << S::Ok << 0 << QStringList{"0 ."} << none;
    QTest::newRow("odd bytes of a label are escaped")
        << Start(1) + Record(owner, kDnsTypeMx,
                             Mx(1, QByteArray("\x08"
                                              "a.b\\c \xff"
                                              "Z",
                                              9) +
                                       Pointer(12)))
        << S::Ok << 0 << QStringList{R"(1 a\.b\\c\032\255Z.corvane-lab.test)"} << none;
    QTest::newRow("records of another class are passed over")
        << Start(2) + Record(owner, kDnsTypeMx, Mx(1, Name("chaos.test")), 3) +
               Record(owner, kDnsTypeMx, Mx(2, Name("in.test")))
        << S::Ok << 0 << QStringList{"2 in.test"} << none;
    QTest::newRow("MX and A records in one answer")
        << Start(2) + Record(owner, kDnsTypeA, QByteArray::fromHex("c6120709")) +
               Record(owner, kDnsTypeMx, Mx(7, Name("mx.test")))
        << S::Ok << 0 << QStringList{"7 mx.test"} << QStringList{"198.18.7.9"};
    QTest::newRow("no records") << Start(0) << S::Ok << 0 << none << none;

    // Refused messages.
    QTest::newRow("empty") << QByteArray() << S::Truncated << 0 << none << none;
    QTest::newRow("header cut short") << Start(0).left(11) << S::Truncated << 0 << none << none;
    QTest::newRow("question cut short") << Start(0).left(30) << S::Truncated << 0 << none << none;
    QTest::newRow("fewer records than announced")
        << Start(2) + Record(owner, kDnsTypeMx, Mx(1, Name("mx.test"))) << S::Truncated << 0 << none
        << none;
    QTest::newRow("marked truncated (TC)")
        << Start(1, kDnsTypeMx, 0x8380) + Record(owner, kDnsTypeMx, Mx(1, Name("mx.test")))
        << S::Truncated << 0 << none << none;
    QTest::newRow("a query, not an answer")
        << Start(0, kDnsTypeMx, 0x0100) << S::NotAnAnswer << 0 << none << none;
    QTest::newRow("another opcode")
        << Start(0, kDnsTypeMx, 0x9180) << S::NotAnAnswer << 0 << none << none;
    QTest::newRow("pointer to itself")
        << Start(1) + Record(Pointer(34), kDnsTypeMx, Mx(1, Name("mx.test"))) << S::BadName << 0
        << none << none;
    QTest::newRow("pointer forward")
        << Start(1) + Record(Pointer(40), kDnsTypeMx, Mx(1, Name("mx.test"))) << S::BadName << 0
        << none << none;
    QTest::newRow("a label, then a pointer back to it")
        << Start(1) + Record("\x01x" + Pointer(34), kDnsTypeMx, Mx(1, Name("mx.test")))
        << S::BadName << 0 << none << none;
    QTest::newRow("pointer loop inside the exchanger's name")
        << Start(1) + Record(owner, kDnsTypeMx, Mx(1, "\x01y" + Pointer(48))) << S::BadName << 0
        << none << none;
    QTest::newRow("extended label type (0x40)")
        << Start(1) + Record(QByteArray("\x40", 1) + Name("x"), kDnsTypeMx, Mx(1, Name("m")))
        << S::BadName << 0 << none << none;
    QTest::newRow("reserved label type (0x80)")
        << Start(1) + Record(owner, kDnsTypeMx, Mx(1, QByteArray("\x81x\0", 3))) << S::BadName << 0
        << none << none;
    {
      // Four names of one 63-byte label each, every one continuing the one before: the last
      // is 257 bytes long on the wire.
      const QByteArray label = char(63) + QByteArray(63, 'q');
      QByteArray m = Start(4);
      int previous = -1;
      for (int i = 0; i < 4; ++i) {
        const int at = int(m.size());
        m += Record(label + (previous < 0 ? QByteArray(1, '\0') : Pointer(previous)), 16,
                    QByteArray("\x01t", 2));
        previous = at;
      }
      QTest::newRow("name longer than 255 bytes") << m << S::BadName << 0 << none << none;
    }
    QTest::newRow("A record of five bytes")
        << Start(1, kDnsTypeA) + Record(owner, kDnsTypeA, QByteArray::fromHex("c612070901"))
        << S::BadRecord << 0 << none << none;
    {
      QByteArray m = Start(1) + Record(owner, kDnsTypeMx, Mx(1, Name("mx.test")));
      m[34 + 2 + 8 + 1] = char(6);  // the record's length ends inside the name
      QTest::newRow("exchanger's name runs past its record")
          << m + QByteArray(8, '\0') << S::BadRecord << 0 << none << none;
    }
    QTest::newRow("bytes after the exchanger's name")
        << Start(1) + Record(owner, kDnsTypeMx, Mx(1, Name("mx.test") + "zz")) << S::BadRecord << 0
        << none << none;
  }
  void decodes() {
    QFETCH(QByteArray, message);
    QFETCH(DnsAnswerStatus, status);
    QFETCH(int, rcode);
    QFETCH(QStringList, mx);
    QFETCH(QStringList, a);
    const DnsAnswer answer = Decode(message);
    QCOMPARE(DnsAnswerStatusName(answer.status), DnsAnswerStatusName(status));
    if (status == DnsAnswerStatus::Ok) QCOMPARE(int(answer.rcode), rcode);
    QCOMPARE(MxTexts(answer), mx);
    QCOMPARE(ATexts(answer), a);
  }

  // Every shorter piece of a real answer is refused, with nothing in the lists.
  void everyPrefixOfARealAnswerIsRefused_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("MX") << QByteArray::fromHex(kDnsmasqMx);
    QTest::newRow("alias and A") << QByteArray::fromHex(kDnsmasqAlias);
  }
  void everyPrefixOfARealAnswerIsRefused() {
    QFETCH(QByteArray, message);
    // The additional section is not read: the answer ends where the last answer record ends.
    qsizetype answerEnd = message.size();
    if (message == QByteArray::fromHex(kDnsmasqMx)) answerEnd -= 16;
    QCOMPARE(Decode(message.left(answerEnd)).status, DnsAnswerStatus::Ok);
    for (qsizetype length = 0; length < answerEnd; ++length) {
      const DnsAnswer answer = Decode(message.left(length));
      QVERIFY2(
          answer.status == DnsAnswerStatus::Truncated,
          qPrintable(
              QStringLiteral("length %1: %2").arg(length).arg(DnsAnswerStatusName(answer.status))));
      QVERIFY(answer.mx.empty() && answer.a.empty());
    }
  }

  // Any byte of a real answer changed to values that matter to the decoder: it answers, within
  // bounds (the sanitizers watch every read), and a name it gives is at most what 255 bytes of
  // wire can spell.
  void damagedAnswersStayInBounds() {
    const QByteArray original = QByteArray::fromHex(kDnsmasqMx);
    int refused = 0;
    for (qsizetype at = 0; at < original.size(); ++at) {
      for (const int value : {0x00, 0x01, 0x3f, 0x40, 0x80, 0xc0, 0xc0 | 12, 0xff}) {
        QByteArray damaged = original;
        damaged[at] = char(value);
        const DnsAnswer answer = Decode(damaged);
        if (answer.status != DnsAnswerStatus::Ok) {
          ++refused;
          QVERIFY(answer.mx.empty() && answer.a.empty());
        }
        for (const DnsMxRecord &mx : answer.mx) QVERIFY(mx.host.size() <= 4 * 255);
        QVERIFY(answer.mx.size() <= 3 && answer.a.size() <= 3);
      }
    }
    QVERIFY(refused > 0);
  }
};

QTEST_GUILESS_MAIN(TestDnsAnswer)

#include "tst_dns_answer.moc"
