// The daily log: file name, line format, levels, links and concurrent writers.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>
#include <vector>

#include "common/log_writer.h"

namespace {

// Returns empty on any open failure, so a missing log reads the same as an empty one.
QByteArray ReadAll(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Lists everything in the current directory, hidden and system entries included. QDir::System also
// takes in dangling symlinks, so any file or link the writer left, or left in place, shows up.
QStringList Entries() {
  return QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System |
                                   QDir::Hidden);
}

// Built once and shared by all tests. It matches the stamp shape with an unpadded day, such as Mon
// Mar 4 07:00:09 2024. The seconds digit pattern also admits 60.
const QRegularExpression &StampPattern() {
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
      "(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
      "[1-9][0-9]? [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}"));
  return pattern;
}

}  // namespace

class TestLogWriter : public QObject {
  Q_OBJECT

  QTemporaryDir *dir = nullptr;
  // The writer creates its file in the current directory, so every test runs in a fresh temporary
  // one. The previous directory is put back in cleanup before the temporary one is deleted.
  QString previousDir;

 private slots:
  // Runs before each test row, so every row starts with an empty directory.
  void init() {
    previousDir = QDir::currentPath();
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    QVERIFY(QDir::setCurrent(dir->path()));
  }
  // Level 0 turns logging off, so nothing logged after this test lands in a later test's
  // directory.
  void cleanup() {
    SetLogLevel(0);
    QDir::setCurrent(previousDir);
    delete dir;
    dir = nullptr;
  }

  // The file name is the prefix plus yyyyMMdd. The stamp uses English day and month names with an
  // unpadded day and zero-padded time fields.
  void nameAndStampOfAMoment_data() {
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("stamp");
    QTest::newRow("15 December 2007")
        << QDateTime(QDate(2007, 12, 15), QTime(21, 10, 5)) << "corvn20071215.log"
        << "Sat Dec 15 21:10:05 2007";
    QTest::newRow("single-digit day, morning")
        << QDateTime(QDate(2024, 3, 4), QTime(7, 0, 9)) << "corvn20240304.log"
        << "Mon Mar 4 07:00:09 2024";
    QTest::newRow("last second of a year")
        << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)) << "corvn19991231.log"
        << "Fri Dec 31 23:59:59 1999";
  }
  void nameAndStampOfAMoment() {
    QFETCH(QDateTime, moment);
    QFETCH(QString, fileName);
    QFETCH(QString, stamp);
    QCOMPARE(LogFileName(moment), fileName);
    QCOMPARE(LogTimeStamp(moment), stamp);
  }

  void lineFormat_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "Creating of main window";
    QTest::newRow("format fields") << "SendExitEvent: err=0; errmsg=; icmp_type=3";
    QTest::newRow("tab inside") << "a\tb";
    QTest::newRow("non-ASCII") << QString::fromUtf8("H\xc3\xb6he \xe2\x9c\x93");
    QTest::newRow("empty") << "";
    QTest::newRow("two lines") << "first\nsecond";
  }
  // The stamp is bracketed by now minus and plus one second, so a whole-second stamp still falls
  // inside the window. If that window spans midnight, the file may carry either date; the first
  // attempt then deletes what it wrote and tries once more.
  void lineFormat() {
    QFETCH(QString, text);
    SetLogLevel(2);
    for (int attempt = 0; attempt < 2; ++attempt) {
      const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
      WriteLog(2, text);
      const QDateTime after = QDateTime::currentDateTime().addMSecs(1000);
      if (before.date() != after.date() && attempt == 0) {  // midnight: try once more
        for (const QString &entry : Entries()) QFile::remove(entry);
        continue;
      }
      QCOMPARE(Entries(), QStringList{LogFileName(after)});
      const QByteArray content = ReadAll(LogFileName(after));
      // A line is the stamp, one tab, the text as UTF-8 and a newline. Tabs and newlines inside
      // the text are written as given, so only the first tab ends the stamp.
      const qsizetype tab = content.indexOf('\t');
      QVERIFY(tab > 0);
      const QString stamp = QString::fromLatin1(content.left(tab));
      QVERIFY2(StampPattern().match(stamp).hasMatch(), qPrintable(stamp));
      // Parsed with the C locale, so the English names read back whatever the system locale is.
      const QDateTime written = QLocale::c().toDateTime(stamp, "ddd MMM d HH:mm:ss yyyy");
      QVERIFY(written.isValid());
      QVERIFY(written >= before && written <= after);
      QCOMPARE(content.mid(tab), QByteArray("\t" + text.toUtf8() + "\n"));
      return;
    }
  }

  // A file that already exists under today's name is appended to, not truncated: its earlier line
  // must stay first.
  void appendsLines() {
    SetLogLevel(5);
    const QString name = LogFileName(QDateTime::currentDateTime());
    {
      QFile existing(name);
      QVERIFY(existing.open(QIODevice::WriteOnly));
      existing.write("earlier line\n");
    }
    const QStringList texts{"Starting VKT", "Open VKT session", "Create VKT thread"};
    for (const QString &text : texts) WriteLog(5, text);
    // Skips rather than fails when the date changed, since the later lines would then be in the
    // next day's file.
    if (LogFileName(QDateTime::currentDateTime()) != name) QSKIP("the day changed mid-test");
    const QList<QByteArray> lines = ReadAll(name).split('\n');
    QCOMPARE(lines.size(), texts.size() + 2);  // earlier line, three lines, final empty part
    QCOMPARE(lines[0], QByteArray("earlier line"));
    for (int i = 0; i < texts.size(); ++i) QVERIFY(lines[i + 1].endsWith("\t" + texts[i].toUtf8()));
    QVERIFY(lines.last().isEmpty());
  }

  // A line is written only when the clamped log level is above 0 and the line's level is at most
  // that level. Level 0 switches everything off, even lines of level 0 or below.
  void levelFiltering_data() {
    QTest::addColumn<int>("logLevel");
    QTest::addColumn<int>("lineLevel");
    QTest::addColumn<bool>("written");
    QTest::newRow("off, level 0") << 0 << 0 << false;
    QTest::newRow("off, level 1") << 0 << 1 << false;
    QTest::newRow("off, negative") << 0 << -1 << false;
    QTest::newRow("1 takes 1") << 1 << 1 << true;
    QTest::newRow("1 drops 2") << 1 << 2 << false;
    QTest::newRow("5 takes 2") << 5 << 2 << true;
    QTest::newRow("5 takes 5") << 5 << 5 << true;
    QTest::newRow("5 drops 6") << 5 << 6 << false;
    QTest::newRow("10 takes 10") << 10 << 10 << true;
    QTest::newRow("10 drops 11") << 10 << 11 << false;
    QTest::newRow("11 acts as 10, takes 10") << 11 << 10 << true;
    QTest::newRow("11 acts as 10, drops 11") << 11 << 11 << false;
    // 1000 clamps to 10, and 11 is above that, so the line is dropped.
    QTest::newRow("1000 acts as 10") << 1000 << 11 << false;
    QTest::newRow("-3 acts as 0, level 0") << -3 << 0 << false;
    QTest::newRow("-3 acts as 0, level -5") << -3 << -5 << false;
  }
  void levelFiltering() {
    QFETCH(int, logLevel);
    QFETCH(int, lineLevel);
    QFETCH(bool, written);
    SetLogLevel(logLevel);
    WriteLog(lineLevel, QStringLiteral("line of level %1").arg(lineLevel));
    const QStringList entries = Entries();
    QCOMPARE(entries.size(), written ? 1 : 0);  // nothing written: no file at all
    if (written) {
      QVERIFY(entries[0].startsWith("corvn"));
      QVERIFY(ReadAll(entries[0])
                  .endsWith(QStringLiteral("\tline of level %1\n").arg(lineLevel).toUtf8()));
    }
  }

  // SetLogLevel must store the level clamped to 0..10, the int extremes included.
  void levelClamped_data() {
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("stored");
    for (int level : {INT_MIN, -100, -1, 0, 1, 5, 9, 10, 11, 100, INT_MAX})
      QTest::addRow("%d", level) << level << std::clamp(level, 0, 10);
  }
  void levelClamped() {
    QFETCH(int, given);
    QFETCH(int, stored);
    SetLogLevel(given);
    QCOMPARE(LogLevel(), stored);
  }

  void linkIsNotFollowed_data() {
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("link to a file") << true;
    QTest::newRow("dangling link") << false;
  }
  // Today's and tomorrow's log names are made symlinks. The writer must neither write through them
  // nor replace them, whether the target exists or the link dangles; a dangling link must not
  // bring its target into being.
  void linkIsNotFollowed() {
    QFETCH(bool, targetExists);
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString target = elsewhere.filePath("precious.txt");
    const QByteArray original("must stay as it is\n");
    if (targetExists) {
      QFile file(target);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(original);
    }
    // Today's name and tomorrow's, so a test run across midnight still meets a link.
    const QDateTime now = QDateTime::currentDateTime();
    for (const QDateTime &day : {now, now.addDays(1)})
      QVERIFY(QFile::link(target, LogFileName(day)));

    SetLogLevel(10);
    WriteLog(1, QStringLiteral("redirected?"));

    QCOMPARE(QFileInfo::exists(target), targetExists);
    if (targetExists) QCOMPARE(ReadAll(target), original);
    for (const QDateTime &day : {now, now.addDays(1)})
      QVERIFY(QFileInfo(LogFileName(day)).isSymLink());

    // Once the link is gone, logging goes on as usual.
    for (const QDateTime &day : {now, now.addDays(1)}) QVERIFY(QFile::remove(LogFileName(day)));
    // With the links gone, the writer creates a plain file under today's name again.
    WriteLog(1, QStringLiteral("after the link"));
    const QByteArray content = ReadAll(LogFileName(QDateTime::currentDateTime()));
    QVERIFY(content.endsWith("\tafter the link\n"));
  }

  // A directory under the log's name blocks the write. WriteLog must return and leave the
  // directory as it was: still a directory and empty.
  void otherThingsInTheWayFailSilently() {
    const QString name = LogFileName(QDateTime::currentDateTime());
    QVERIFY(QDir().mkdir(name));
    SetLogLevel(10);
    WriteLog(1, QStringLiteral("nowhere to go"));
    QVERIFY(QFileInfo(name).isDir());
    QVERIFY(QDir(name).isEmpty());
  }

  void concurrentWritersGiveWholeLines_data() {
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("perThread");
    QTest::addColumn<int>("padding");
    QTest::newRow("16 x 500, short") << 16 << 500 << 10;
    QTest::newRow("16 x 500, long") << 16 << 500 << 2000;
  }
  // The two rows differ only in line length, from short lines to ones of over 2000 bytes. Lines
  // from different threads that were interleaved or cut would then fail the checks below.
  void concurrentWritersGiveWholeLines() {
    QFETCH(int, threads);
    QFETCH(int, perThread);
    QFETCH(int, padding);
    SetLogLevel(6);
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
      writers.emplace_back([t, perThread, padding] {
        // Each writer pads with its own letter, a to p for 16 threads, so a line that mixes text
        // of two writers fails the padding comparison.
        const QString pad(padding, QChar(u'a' + t % 26));
        for (int i = 0; i < perThread; ++i)
          WriteLog(6, QStringLiteral("writer=%1 line=%2 %3").arg(t).arg(i).arg(pad));
      });
    }
    for (std::thread &writer : writers) writer.join();

    QByteArray content;
    for (const QString &entry : Entries()) content += ReadAll(entry);  // midnight: two files
    QVERIFY(content.endsWith('\n'));
    // The final newline is dropped before splitting, which avoids an empty last part. The count
    // must then equal exactly threads times perThread.
    const QList<QByteArray> lines = content.left(content.size() - 1).split('\n');
    QCOMPARE(lines.size(), threads * perThread);

    static const QRegularExpression body(
        QRegularExpression::anchoredPattern("writer=([0-9]+) line=([0-9]+) ([a-z]+)"));
    QList<int> next(threads, 0);
    for (const QByteArray &line : lines) {
      const qsizetype tab = line.indexOf('\t');
      QVERIFY2(tab > 0, line.left(80).constData());
      QVERIFY(StampPattern().match(QString::fromLatin1(line.left(tab))).hasMatch());
      const QRegularExpressionMatch match = body.match(QString::fromUtf8(line.mid(tab + 1)));
      QVERIFY2(match.hasMatch(), line.left(80).constData());
      const int t = match.captured(1).toInt();
      QVERIFY(t >= 0 && t < threads);
      QCOMPARE(match.captured(2).toInt(), next[t]);  // each writer's lines in its order
      ++next[t];
      QCOMPARE(match.captured(3), QString(padding, QChar(u'a' + t % 26)));
    }
    // Every writer's lines all arrived, none lost and none repeated.
    for (int t = 0; t < threads; ++t) QCOMPARE(next[t], perThread);
  }
};

QTEST_GUILESS_MAIN(TestLogWriter)
#include "tst_log_writer.moc"
