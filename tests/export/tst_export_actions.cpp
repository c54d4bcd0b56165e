// The Export actions of the report tabs frame end to end, with the save dialog answered by the
// test: each tab's dialog, the file written under the name the rules give, the folder kept for
// the next export and the daily log, the HTML read back, the message for a file that cannot be
// written, the overwrite question of Qt's save dialog about the file that will be written,
// the temporary KML in a private folder handed to the desktop's handler, and the KML exports
// without a located route, which say so and write nothing. Positions are answered into the
// lookup object's cache; no lookup leaves the machine.
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

#include "app/application_setup.h"
#include "common/log_writer.h"
#include "csv_reader.h"
#include "export_doubles.h"
#include "report/control/report_tabs_frame.h"
#include "report/output/export_pictures.h"
#include "report/output/save_file_dialog.h"
#include "report/tree/report_tree_rows.h"
#include "tests/settings_sandbox.h"
#include "tests/window/modal_watcher.h"

namespace {

QByteArray Contents(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void AddHop(QTreeWidget *tree, const QString &ttl, const QString &host) {
  auto *row = new ReportTreeRowItem(tree, HopRowKind, 0);
  row->setText(HopColumn, ttl);
  row->setText(AddressColumn, "198.18." + ttl + ".1");
  row->setText(HostNameColumn, host);
}

// A pass's hops in the report tree, then plotted on the map; "ip@lon,lat" answers the
// address's position first.
void PlotPass(ReportTabsFrame &frame, const QStringList &hops) {
  if (hops.isEmpty()) return;
  QTreeWidget *tree = frame.form.TraceReportTree;
  for (int i = 0; i < hops.size(); ++i) {
    const QStringList parts = hops[i].split(u'@');
    if (parts.size() == 2) {
      const QStringList at = parts[1].split(u',');
      AnswerPosition(parts[0], at.value(0).toDouble(), at.value(1).toDouble());
    }
    tree->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::number(i + 1), parts[0]}));
  }
  frame.PlotRouteOnMap();
}

// Three located public hops behind a private one.
const QStringList kLocatedPass{"192.168.1.1", "4.69.1.1@2.35,48.86", "4.69.2.2@-74,40.7",
                               "4.69.3.3@139.7,35.7"};

QString KmlOf(ReportTabsFrame &frame) {
  QString kml;
  frame.form.MapFrame->BuildKml(kml);
  return kml;
}

}  // namespace

class TestExportActions : public QObject {
  Q_OBJECT

 private slots:
  // A lookup object whose workers never start: positions come from its cache only.
  void initTestCase() {
    home = QDir::currentPath();
    resolver = new ASNResolver(nullptr, 0, ASNResolver::HeldWorkers);
    ASNResolver::instance = resolver;
  }
  void cleanupTestCase() {
    ASNResolver::instance = nullptr;
    delete resolver;
  }
  void init() {
    ClearStore();
    QVERIFY(work.isValid());
    QVERIFY(QDir::setCurrent(work.path()));
  }
  void cleanup() { QDir::setCurrent(home); }

  // Each tab's dialog, parented by the frame, proposes the current folder; a cancelled dialog
  // writes nothing and keeps the folder.
  void dialogOfEachTab_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::newRow("report") << 0 << "Save Report As"
                            << "/untitled.csv"
                            << "CSV Files (*.csv);;All Files (*)";
    QTest::newRow("synopsis") << 1 << "Save Synopsis As"
                              << "/synopsis.html"
                              << "HTML Files (*.html);;All Files (*)";
    QTest::newRow("charts") << 2 << "Save Graph As"
                            << "/untitled.png"
                            << "PNG Files (*.png);;All Files (*)";
    QTest::newRow("geo") << 3 << "Save Route As"
                         << "/untitled.png"
                         << "PNG Files (*.png);;KML Files (*.kml);;All Files (*)";
    QTest::newRow("log") << 4 << "Save Log As"
                         << "/lastlog.html"
                         << "HTML Files (*.html);;All Files (*)";
    QTest::newRow("stats") << 5 << "Save Statistics As"
                           << "/untitled.csv"
                           << "CSV Files (*.csv);;All Files (*)";
  }
  void dialogOfEachTab() {
    QFETCH(int, tab);
    QFETCH(QString, title);
    QFETCH(QString, name);
    QFETCH(QString, filter);
    ReportTabsFrame frame;
    frame.form.ReportTabs->setCurrentIndex(tab);
    DialogAnswer cancel{QString()};
    ModalWatcher watcher;
    frame.exportactionhandler();
    QCOMPARE(cancel.calls.size(), 1);
    QCOMPARE(cancel.calls[0].parent, static_cast<QWidget *>(&frame));
    QCOMPARE(cancel.calls[0].title, title);
    QCOMPARE(cancel.calls[0].path, work.path() + name);
    QCOMPARE(cancel.calls[0].filter, filter);
    QCOMPARE(QDir::currentPath(), work.path());
    QVERIFY(QDir(work.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    QVERIFY(watcher.seen.isEmpty());
  }

  // The name typed, the file written and what is in it, per tab.
  void writesEachTab_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("report, no extension") << 0 << "r"
                                          << "r.csv";
    QTest::newRow("report, capitals") << 0 << "R.CSV"
                                      << "R.CSV";
    QTest::newRow("synopsis") << 1 << "s"
                              << "s.html";
    QTest::newRow("chart") << 2 << "c.Png"
                           << "c.Png";
    QTest::newRow("geo off: the notice") << 3 << "g.jpg"
                                         << "g.jpg.png";
    QTest::newRow("log") << 4 << "l"
                         << "l.html";
    QTest::newRow("stats") << 5 << "st"
                           << "st.csv";
  }
  void writesEachTab() {
    QFETCH(int, tab);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QTemporaryDir target;
    ReportTabsFrame frame;
    AddHop(frame.form.TraceReportTree, "1", "gw,\"one\"");
    frame.form.LogTextBrowser->append(QStringLiteral("<b>bold</b> & <script>"));
    frame.form.LogTextBrowser->append(QStringLiteral("Ünïcode line"));
    frame.form.ReportTabs->setCurrentIndex(tab);
    DialogAnswer answer{target.filePath(typed)};
    ModalWatcher watcher;
    frame.exportactionhandler();
    QVERIFY2(watcher.seen.isEmpty(), qPrintable(watcher.seen.value(0).text));
    QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList{written});
    const QString path = target.filePath(written);
    const QByteArray bytes = Contents(path);
    switch (tab) {
      case 0: {
        bool ok = false;
        const QList<QStringList> records = ReadCsv(QString::fromUtf8(bytes), &ok);
        QVERIFY(ok);
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[0].value(0), QStringLiteral("Hop"));
        QCOMPARE(records[1].value(HostNameColumn), QStringLiteral("gw,\"one\""));
        break;
      }
      case 1:
      case 4: {
        QVERIFY(bytes.startsWith("<!DOCTYPE HTML"));
        QTextDocument document;
        document.setHtml(QString::fromUtf8(bytes));
        const QString text = document.toPlainText();
        if (tab == 1) {
          QCOMPARE(text, QStringLiteral("There is no synopsis data."));
        } else {
          // The log's text as shown, markup kept as text, names as written.
          QCOMPARE(text, frame.form.LogTextBrowser->toPlainText());
          QVERIFY(text.contains(QStringLiteral("Ünïcode line")));
        }
        break;
      }
      case 2: {
        const QImage picture(path);
        QCOMPARE(picture.size(), QSize(800, 607));
        break;
      }
      case 3:
        QCOMPARE(QImage(path), NoticePicture(frame.form.DisabledMapLabel->text())
                                   .convertToFormat(QImage(path).format()));
        break;
      case 5:
        QCOMPARE(bytes, QByteArray("Source,Target,Protocol,Distance,Avg Latency,Trace Began,"
                                   "Trace Ended,Filters,\n"));
        break;
    }
  }

  // An existing file is replaced, not appended to.
  void replacesAnExistingFile() {
    QTemporaryDir target;
    const QString path = target.filePath(QStringLiteral("r.csv"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(5000, 'x'));
    old.close();
    ReportTabsFrame frame;
    DialogAnswer answer{path};
    frame.exportactionhandler();
    QCOMPARE(Contents(path), QByteArray("Hop,IP Address,Hostname,ASN,Network Name,% Loss,Min "
                                        "Latency,Latency,Avg Latency,Max Latency,Std Dev\n"));
  }

  // Qt's save dialog, a name typed in it and Save pressed: the question, when one comes, is
  // about the file the export writes, its extension added; No leaves the dialog open and
  // writes nothing, Yes replaces that file.
  void overwriteQuestion_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("existing");  // each holds "old"
    QTest::addColumn<QString>("asked");         // empty: no question
    QTest::addColumn<bool>("replace");          // the answer to the question
    QTest::addColumn<QString>("written");       // empty: nothing written
    QTest::newRow("bare name, its csv exists, No")
        << 0 << "report" << QStringList{"report.csv"} << "report.csv" << false << "";
    QTest::newRow("bare name, its csv exists, Yes")
        << 0 << "report" << QStringList{"report.csv"} << "report.csv" << true << "report.csv";
    QTest::newRow("bare name exists, not its csv")
        << 0 << "report" << QStringList{"report"} << "" << false << "report.csv";
    QTest::newRow("other extension, its csv exists, No")
        << 0 << "r.txt" << QStringList{"r.txt", "r.txt.csv"} << "r.txt.csv" << false << "";
    QTest::newRow("capitals kept, Yes")
        << 5 << "ST.CSV" << QStringList{"ST.CSV"} << "ST.CSV" << true << "ST.CSV";
    QTest::newRow("route, its png exists, No")
        << 3 << "route" << QStringList{"route.png"} << "route.png" << false << "";
    QTest::newRow("nothing exists") << 0 << "fresh" << QStringList{} << "" << false << "fresh.csv";
  }
  void overwriteQuestion() {
    QFETCH(int, tab);
    QFETCH(QString, typed);
    QFETCH(QStringList, existing);
    QFETCH(QString, asked);
    QFETCH(bool, replace);
    QFETCH(QString, written);
    QTemporaryDir target;
    for (const QString &name : existing) {
      QFile file(target.filePath(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("old");
    }
    ReportTabsFrame frame;
    frame.form.ReportTabs->setCurrentIndex(tab);
    bool leftOpen = false;
    ModalWatcher watcher([&](QDialog *dialog) {
      if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        box->done(replace ? QMessageBox::Yes : QMessageBox::No);
        return;
      }
      auto *files = qobject_cast<QFileDialog *>(dialog);
      QVERIFY(files);
      files->setDirectory(target.path());
      auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
      auto *buttons = files->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
      QVERIFY(name && buttons && buttons->button(QDialogButtonBox::Save));
      name->setText(typed);
      // Pressed once the watcher has returned: it answers the question that Save may open.
      QTimer::singleShot(0, files, [&, files, buttons] {
        buttons->button(QDialogButtonBox::Save)->click();
        leftOpen = files->isVisible();
        if (leftOpen) files->reject();
      });
    });
    frame.exportactionhandler();
    QVERIFY(!watcher.seen.isEmpty());
    QCOMPARE(watcher.seen[0].className, QStringLiteral("QFileDialog"));
    QCOMPARE(watcher.seen[0].parent, static_cast<QWidget *>(&frame));
    if (asked.isEmpty()) {
      QCOMPARE(watcher.seen.size(), 1);
    } else {
      QCOMPARE(watcher.seen.size(), 2);
      const SeenDialog &question = watcher.seen[1];
      QCOMPARE(question.className, QStringLiteral("QMessageBox"));
      QCOMPARE(question.title, watcher.seen[0].title);
      QCOMPARE(question.text,
               asked + QStringLiteral(" already exists.\nDo you want to replace it?"));
      QVERIFY(question.plainText);
    }
    QCOMPARE(leftOpen, written.isEmpty());
    // What existed is untouched unless it was the file written; nothing else appeared.
    QStringList expected = existing;
    if (!written.isEmpty() && !expected.contains(written)) expected << written;
    expected.sort();
    QCOMPARE(QDir(target.path()).entryList(QDir::Files, QDir::Name), expected);
    for (const QString &name : existing)
      if (name != written) QCOMPARE(Contents(target.filePath(name)), QByteArray("old"));
    if (!written.isEmpty()) {
      const QByteArray bytes = Contents(target.filePath(written));
      QVERIFY2(bytes.startsWith(tab == 3   ? "\x89PNG"
                                : tab == 5 ? "Source,"
                                           : "Hop,"),
               bytes.left(20).constData());
    }
  }

  // The chosen folder becomes the current one: the next dialog proposes it and the daily log
  // continues there.
  void folderIsKept() {
    QTemporaryDir other;
    ReportTabsFrame frame;
    frame.form.ReportTabs->setCurrentIndex(5);
    {
      DialogAnswer answer{other.filePath(QStringLiteral("stats"))};
      frame.exportactionhandler();
    }
    QCOMPARE(QDir::currentPath(), QFileInfo(other.path()).canonicalFilePath());
    DialogAnswer next{QString()};
    frame.form.ReportTabs->setCurrentIndex(0);
    frame.exportactionhandler();
    QCOMPARE(next.calls.value(0).path, QDir::currentPath() + QStringLiteral("/untitled.csv"));
    SetLogLevel(1);
    WriteLog(1, QStringLiteral("after the export"));
    SetLogLevel(0);
    const QString log = other.filePath(LogFileName(QDateTime::currentDateTime()));
    QVERIFY2(Contents(log).contains("after the export"), qPrintable(log));
    QVERIFY(!QFile::exists(work.filePath(LogFileName(QDateTime::currentDateTime()))));
  }

  // A file that cannot be created or written in full is reported with its name and the
  // reason, in plain text; the folder has already changed.
  void unwritable_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("typed");  // in a folder holding a file "plain" and a folder "dir"
    QTest::addColumn<QString>("written");
    QTest::newRow("report into a folder's name") << 0 << "dir.csv"
                                                 << "dir.csv";
    QTest::newRow("report under a file") << 0 << "plain/r"
                                         << "plain/r.csv";
    QTest::newRow("report, disk full") << 0 << "full.csv"
                                       << "full.csv";
    QTest::newRow("synopsis, disk full") << 1 << "full.html"
                                         << "full.html";
    // More than the file's buffer: the failed write happens before close().
    QTest::newRow("long log, disk full") << 4 << "full.html"
                                         << "full.html";
    QTest::newRow("chart into a folder's name") << 2 << "dir.png"
                                                << "dir.png";
    QTest::newRow("chart, disk full") << 2 << "full.png"
                                      << "full.png";
    QTest::newRow("notice, disk full") << 3 << "full.png"
                                       << "full.png";
    QTest::newRow("kml into a folder's name") << 3 << "dir.kml"
                                              << "dir.kml";
    QTest::newRow("kml, disk full") << 3 << "full.kml"
                                    << "full.kml";
    QTest::newRow("stats in a missing folder") << 5 << "missing/<b>st"
                                               << "missing/<b>st.csv";
  }
  void unwritable() {
    QFETCH(int, tab);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QTemporaryDir target;
    QVERIFY(QDir(target.path()).mkdir(QStringLiteral("dir.csv")));
    QVERIFY(QDir(target.path()).mkdir(QStringLiteral("dir.png")));
    QVERIFY(QDir(target.path()).mkdir(QStringLiteral("dir.kml")));
    QFile plain(target.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    for (const char *full : {"full.csv", "full.html", "full.png", "full.kml"})
      QVERIFY(QFile::link(QStringLiteral("/dev/full"), target.filePath(QLatin1String(full))));
    ReportTabsFrame frame;
    frame.form.LogTextBrowser->append(QString(20000, u'x'));
    const bool kml = typed.endsWith(QLatin1String(".kml"));
    if (kml) {  // a route to write
      frame.EnableGeoFeatures(true);
      PlotPass(frame, kLocatedPass);
    }
    frame.form.ReportTabs->setCurrentIndex(tab);
    DialogAnswer answer{target.filePath(typed)};
    ModalWatcher watcher;
    frame.exportactionhandler();
    if (kml) frame.EnableGeoFeatures(false);
    QCOMPARE(watcher.seen.size(), 1);
    const SeenDialog &box = watcher.seen[0];
    QCOMPARE(box.className, QStringLiteral("QMessageBox"));
    QCOMPARE(box.title, QStringLiteral("Export"));
    QCOMPARE(box.parent, static_cast<QWidget *>(&frame));
    QVERIFY(box.plainText);
    const QString prefix = QStringLiteral("Could not save \"%1\":\n").arg(target.filePath(written));
    QVERIFY2(box.text.startsWith(prefix), qPrintable(box.text));
    QVERIFY2(box.text.size() > prefix.size(), qPrintable(box.text));  // the reason
    const QFileInfo folder(QFileInfo(target.filePath(typed)).absolutePath());
    if (folder.isDir()) QCOMPARE(QDir::currentPath(), folder.canonicalFilePath());
  }

  // The map switched on but not drawn yet: no picture, and the user is told.
  void routeBeforeTheMapIsDrawn() {
    QTemporaryDir target;
    ReportTabsFrame frame;
    frame.EnableGeoFeatures(true);
    QVERIFY(frame.form.MapFrame->MapImage().isNull());
    frame.form.ReportTabs->setCurrentIndex(3);
    DialogAnswer answer{target.filePath(QStringLiteral("route"))};
    ModalWatcher watcher;
    frame.exportactionhandler();
    QCOMPARE(watcher.seen.size(), 1);
    QVERIFY(watcher.seen[0].text.endsWith(QStringLiteral("The map is not drawn yet.")));
    QVERIFY(!QFile::exists(target.filePath(QStringLiteral("route.png"))));
    frame.EnableGeoFeatures(false);
  }

  // No located route: both KML exports (a ".kml" name on the Geo tab, and Export KML) say so
  // and write, create and open nothing. (Runs before the temporary folder of the process is
  // made, so that its absence shows.)
  void kmlWithoutLocatedRoute_data() {
    QTest::addColumn<bool>("geo");
    QTest::addColumn<QStringList>("hops");  // the pass plotted; none: no pass
    QTest::newRow("geocoding off") << false << kLocatedPass;
    QTest::newRow("map on, no pass") << true << QStringList{};
    QTest::newRow("hops not located yet")
        << true << QStringList{"192.168.1.1", "4.70.1.1", "4.70.2.2"};
    QTest::newRow("hops located nowhere") << true << QStringList{"4.71.1.1@0,0", "4.71.2.2@0,0"};
    QTest::newRow("one public hop") << true << QStringList{"10.0.0.1", "4.72.1.1@2.35,48.86"};
  }
  void kmlWithoutLocatedRoute() {
    QFETCH(bool, geo);
    QFETCH(QStringList, hops);
    QTemporaryDir target, temporary;
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", temporary.path().toLocal8Bit());
    ReportTabsFrame frame;
    frame.EnableGeoFeatures(geo);
    PlotPass(frame, hops);
    QVERIFY(KmlOf(frame).isEmpty());
    frame.form.ReportTabs->setCurrentIndex(3);
    FileOpener opener;
    ModalWatcher watcher;
    {
      DialogAnswer answer{target.filePath(QStringLiteral("route.kml"))};
      frame.exportactionhandler();
    }
    frame.kmlexporthandler();
    qputenv("TMPDIR", saved);
    frame.EnableGeoFeatures(false);
    QCOMPARE(watcher.seen.size(), 2);
    for (const SeenDialog &box : watcher.seen) {
      QCOMPARE(box.className, QStringLiteral("QMessageBox"));
      QCOMPARE(box.title, QStringLiteral("Export"));
      QCOMPARE(box.text, QStringLiteral("There is no located route to export."));
      QVERIFY(box.plainText);
      QCOMPARE(box.parent, static_cast<QWidget *>(&frame));
    }
    QCOMPARE(QDir(target.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
    QVERIFY(opener.opened.isEmpty());
  }

  // No private folder can be made in the temporary folder: the user is told, nothing opens.
  // (Runs before the folder of the process is made.)
  void temporaryKmlWithoutFolder() {
    QTemporaryDir target;
    const QString notAFolder = target.filePath(QStringLiteral("file"));
    QFile file(notAFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", notAFolder.toLocal8Bit());
    ReportTabsFrame frame;
    frame.EnableGeoFeatures(true);
    PlotPass(frame, kLocatedPass);
    QVERIFY(frame.form.MapFrame->RouteDrawn());
    FileOpener opener;
    ModalWatcher watcher;
    frame.kmlexporthandler();
    qputenv("TMPDIR", saved);
    frame.EnableGeoFeatures(false);
    QCOMPARE(watcher.seen.size(), 1);
    QVERIFY(watcher.seen[0].text.startsWith(QStringLiteral("Could not save \"crvresult.kml\":\n")));
    QVERIFY(opener.opened.isEmpty());
  }

  // The temporary KML: "crvresult.kml" in a folder of the temporary folder that only this user
  // can enter, the same folder each time, handed over as a local file.
  void temporaryKml() {
    ReportTabsFrame frame;
    frame.EnableGeoFeatures(true);
    PlotPass(frame, kLocatedPass);
    const QString routeKml = KmlOf(frame);
    QVERIFY(!routeKml.isEmpty());
    FileOpener opener;
    ModalWatcher watcher;
    frame.kmlexporthandler();
    frame.kmlexporthandler();
    QVERIFY(watcher.seen.isEmpty());
    QCOMPARE(opener.opened.size(), 2);
    QCOMPARE(opener.opened[0], opener.opened[1]);
    QVERIFY(opener.opened[0].isLocalFile());
    const QFileInfo kml(opener.opened[0].toLocalFile());
    QCOMPARE(kml.fileName(), QStringLiteral("crvresult.kml"));
    QCOMPARE(Contents(kml.absoluteFilePath()), routeKml.toUtf8());
    const QFileInfo folder(kml.absolutePath());
    QCOMPARE(QFileInfo(folder.absolutePath()).canonicalFilePath(),
             QFileInfo(QDir::tempPath()).canonicalFilePath());
    QVERIFY(folder.absoluteFilePath() != QFileInfo(QDir::tempPath()).absoluteFilePath());
    QVERIFY(!folder.isSymLink());
    QCOMPARE(folder.ownerId(), uint(getuid()));
    const QFileDevice::Permissions owner =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(folder.permissions() & (owner | others), owner);
    // Removed by someone: made again.
    QVERIFY(QDir(folder.absoluteFilePath()).removeRecursively());
    frame.kmlexporthandler();
    QCOMPARE(opener.opened.size(), 3);
    QVERIFY(QFile::exists(opener.opened[2].toLocalFile()));
    QVERIFY(watcher.seen.isEmpty());
    frame.EnableGeoFeatures(false);
  }

  // A located route: a ".kml" name on the Geo tab writes its KML, in any letter case.
  void kmlOfALocatedRoute() {
    QTemporaryDir target;
    ReportTabsFrame frame;
    frame.EnableGeoFeatures(true);
    PlotPass(frame, kLocatedPass);
    const QString kml = KmlOf(frame);
    QVERIFY(kml.contains(QStringLiteral("139.7,35.7")));
    frame.form.ReportTabs->setCurrentIndex(3);
    ModalWatcher watcher;
    {
      DialogAnswer answer{target.filePath(QStringLiteral("route.Kml"))};
      frame.exportactionhandler();
    }
    frame.EnableGeoFeatures(false);
    QVERIFY(watcher.seen.isEmpty());
    QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList{"route.Kml"});
    QCOMPARE(Contents(target.filePath(QStringLiteral("route.Kml"))), kml.toUtf8());
  }

 private:
  ASNResolver *resolver = nullptr;
  QString home;
  QTemporaryDir work;
};

int main(int argc, char *argv[]) {
  SettingsSandbox settings;
  QApplication app(argc, argv);
  SetUpApplication();
  TestExportActions test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_export_actions.moc"
