// The save dialog of each report tab (title, proposed path, filter), the rules that turn
// the chosen name into the file written and its format, and which existing file the dialog
// asks about before it accepts a name.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "report/output/export_dialog_rules.h"
#include "report/output/save_file_dialog.h"

// Registers ExportFormat with Qt's meta-type system so that the names table can hold it through
// QTest::addColumn<ExportFormat> and read it back with QFETCH.
Q_DECLARE_METATYPE(ExportFormat)

class TestExportRules : public QObject {
  Q_OBJECT

 private slots:
  // There is one row for each report tab index, 0 through 5. Each row pairs the dialog title with
  // the path proposed in "/home/u" and the filter string.
  void dialogs_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("path");  // proposed in the folder "/home/u"
    QTest::addColumn<QString>("filter");
    QTest::newRow("report") << 0 << "Save Report As"
                            << "/home/u/untitled.csv"
                            << "CSV Files (*.csv);;All Files (*)";
    QTest::newRow("synopsis") << 1 << "Save Synopsis As"
                              << "/home/u/synopsis.html"
                              << "HTML Files (*.html);;All Files (*)";
    QTest::newRow("charts") << 2 << "Save Graph As"
                            << "/home/u/untitled.png"
                            << "PNG Files (*.png);;All Files (*)";
    // Only the geo tab offers two formats. PNG comes first in its filter and in its proposed name,
    // matching the names rows below where a geo name without an extension resolves to RoutePng.
    QTest::newRow("geo") << 3 << "Save Route As"
                         << "/home/u/untitled.png"
                         << "PNG Files (*.png);;KML Files (*.kml);;All Files (*)";
    QTest::newRow("log") << 4 << "Save Log As"
                         << "/home/u/lastlog.html"
                         << "HTML Files (*.html);;All Files (*)";
    QTest::newRow("stats") << 5 << "Save Statistics As"
                           << "/home/u/untitled.csv"
                           << "CSV Files (*.csv);;All Files (*)";
  }
  // ExportDialogRuleFor returns an optional, so QVERIFY(rule) must pass before it is dereferenced.
  // ProposedExportPath joins the folder with the rule's default name, for example "/home/u" with
  // the report rule gives "/home/u/untitled.csv".
  void dialogs() {
    QFETCH(int, tab);
    QFETCH(QString, title);
    QFETCH(QString, path);
    QFETCH(QString, filter);
    const std::optional<ExportDialogRule> rule = ExportDialogRuleFor(tab);
    QVERIFY(rule);
    QCOMPARE(rule->title, title);
    QCOMPARE(ProposedExportPath(QStringLiteral("/home/u"), *rule), path);
    QCOMPARE(rule->filter, filter);
  }

  // Only tabs 0 to 5 have a rule. The indexes just past either end, -1 and 6, give an empty
  // optional.
  void noDialogOutsideTheTabs() {
    QVERIFY(!ExportDialogRuleFor(-1));
    QVERIFY(!ExportDialogRuleFor(6));
  }

  // A chosen name whose extension matches the tab's format, in any letter case, is kept as typed.
  // Any other name gets the extension appended, so "/t/r.txt" becomes "/t/r.txt.csv" and "/t/r."
  // becomes "/t/r..csv". Only the geo tab picks its format from the name.
  void names_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<ExportFormat>("format");
    QTest::newRow("report without extension") << 0 << "/t/r"
                                              << "/t/r.csv" << ExportFormat::ReportCsv;
    QTest::newRow("report with extension") << 0 << "/t/r.csv"
                                           << "/t/r.csv" << ExportFormat::ReportCsv;
    QTest::newRow("report in capitals kept") << 0 << "/t/R.CSV"
                                             << "/t/R.CSV" << ExportFormat::ReportCsv;
    QTest::newRow("report mixed case kept") << 0 << "/t/r.CsV"
                                            << "/t/r.CsV" << ExportFormat::ReportCsv;
    QTest::newRow("report other extension") << 0 << "/t/r.txt"
                                            << "/t/r.txt.csv" << ExportFormat::ReportCsv;
    QTest::newRow("report bare dot") << 0 << "/t/r."
                                     << "/t/r..csv" << ExportFormat::ReportCsv;
    // The match needs the dot: "rcsv" ends in the letters csv but still gets ".csv" appended.
    QTest::newRow("report ending in csv without dot") << 0 << "/t/rcsv"
                                                      << "/t/rcsv.csv" << ExportFormat::ReportCsv;
    QTest::newRow("synopsis") << 1 << "/t/s"
                              << "/t/s.html" << ExportFormat::SynopsisHtml;
    // For the synopsis only ".html" counts, so ".htm" is treated like any other extension.
    QTest::newRow("synopsis .htm") << 1 << "/t/s.htm"
                                   << "/t/s.htm.html" << ExportFormat::SynopsisHtml;
    QTest::newRow("synopsis capitals") << 1 << "/t/S.HTML"
                                       << "/t/S.HTML" << ExportFormat::SynopsisHtml;
    QTest::newRow("chart") << 2 << "/t/c"
                           << "/t/c.png" << ExportFormat::ChartPng;
    QTest::newRow("chart capitals") << 2 << "/t/c.PNG"
                                    << "/t/c.PNG" << ExportFormat::ChartPng;
    // ".kml" selects RouteKml on the geo tab alone. On the chart tab it is just another extension
    // and gets ".png".
    QTest::newRow("chart .kml is no route") << 2 << "/t/c.kml"
                                            << "/t/c.kml.png" << ExportFormat::ChartPng;
    QTest::newRow("geo without extension") << 3 << "/t/g"
                                           << "/t/g.png" << ExportFormat::RoutePng;
    QTest::newRow("geo png") << 3 << "/t/g.png"
                             << "/t/g.png" << ExportFormat::RoutePng;
    QTest::newRow("geo PNG") << 3 << "/t/g.PNG"
                             << "/t/g.PNG" << ExportFormat::RoutePng;
    QTest::newRow("geo kml") << 3 << "/t/g.kml"
                             << "/t/g.kml" << ExportFormat::RouteKml;
    QTest::newRow("geo KmL") << 3 << "/t/g.KmL"
                             << "/t/g.KmL" << ExportFormat::RouteKml;
    QTest::newRow("geo other extension") << 3 << "/t/g.jpg"
                                         << "/t/g.jpg.png" << ExportFormat::RoutePng;
    // ".kml" must be the last suffix. In "g.kml.x" it sits inside the name, so the result is a
    // PNG.
    QTest::newRow("geo kml inside the name") << 3 << "/t/g.kml.x"
                                             << "/t/g.kml.x.png" << ExportFormat::RoutePng;
    QTest::newRow("log") << 4 << "/t/l"
                         << "/t/l.html" << ExportFormat::LogHtml;
    QTest::newRow("stats") << 5 << "/t/st"
                           << "/t/st.csv" << ExportFormat::StatisticsCsv;
    QTest::newRow("stats capitals") << 5 << "/t/ST.CSV"
                                    << "/t/ST.CSV" << ExportFormat::StatisticsCsv;
  }
  // The second resolve checks that the rule is idempotent. Resolving the written name again must
  // give the same name and format, so "/t/r" to "/t/r.csv" to "/t/r.csv" never gains a second
  // ".csv".
  void names() {
    QFETCH(int, tab);
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(ExportFormat, format);
    const ExportTarget target = ResolveExportTarget(tab, chosen);
    QCOMPARE(target.fileName, written);
    QCOMPARE(target.format, format);
    // The dialog answers with the file written; the export resolves that name once more.
    const ExportTarget again = ResolveExportTarget(tab, written);
    QCOMPARE(again.fileName, written);
    QCOMPARE(again.format, format);
  }

  // Accepting a name asks about the file that will be written, when it exists, and about
  // nothing else.
  void fileToConfirm_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("existing");  // a trailing "/" makes a folder
    QTest::addColumn<QString>("asked");         // empty: no question
    // The typed name is resolved before anything is checked, so typing "report" asks about
    // "report.csv". A bare "report" file alone raises nothing.
    QTest::newRow("bare name, its csv exists")
        << 0 << "report" << QStringList{"report.csv"} << "report.csv";
    QTest::newRow("bare name exists, its csv not") << 0 << "report" << QStringList{"report"} << "";
    QTest::newRow("bare name and its csv exist")
        << 0 << "report" << QStringList{"report", "report.csv"} << "report.csv";
    QTest::newRow("capitals exist") << 0 << "R.CSV" << QStringList{"R.CSV"} << "R.CSV";
    // Existence is checked for the resolved name exactly as typed, R.CSV. A file differing only in
    // letter case, r.csv, is expected to raise no question.
    QTest::newRow("capitals typed, small letters exist")
        << 0 << "R.CSV" << QStringList{"r.csv"} << "";
    QTest::newRow("other extension exists, its csv not")
        << 0 << "r.txt" << QStringList{"r.txt"} << "";
    QTest::newRow("other extension, its csv exists")
        << 0 << "r.txt" << QStringList{"r.txt", "r.txt.csv"} << "r.txt.csv";
    QTest::newRow("nothing exists") << 0 << "report" << QStringList{} << "";
    QTest::newRow("synopsis html exists") << 1 << "s" << QStringList{"s.html"} << "s.html";
    QTest::newRow("route png exists") << 3 << "route" << QStringList{"route.png"} << "route.png";
    QTest::newRow("route kml exists")
        << 3 << "route.KML" << QStringList{"route.KML"} << "route.KML";
    QTest::newRow("route jpg gets png")
        << 3 << "g.jpg" << QStringList{"g.jpg", "g.jpg.png"} << "g.jpg.png";
    // These two rows hold no question when a folder is involved. One is a typed name that is an
    // existing folder, even though dir.csv also exists. The other is a resolved name that is
    // itself a folder.
    QTest::newRow("a folder typed is opened") << 0 << "dir" << QStringList{"dir/", "dir.csv"} << "";
    QTest::newRow("the file written is a folder") << 0 << "dir" << QStringList{"dir.csv/"} << "";
  }
  void fileToConfirm() {
    QFETCH(int, tab);
    QFETCH(QString, typed);
    QFETCH(QStringList, existing);
    QFETCH(QString, asked);
    QTemporaryDir folder;
    // Builds the fixtures. A trailing "/" makes a folder through mkdir with the slash chopped. Any
    // other name is created as an empty file by opening it for writing, and QFile closes it at the
    // end of its scope.
    for (const QString &name : existing) {
      if (name.endsWith(u'/')) {
        QVERIFY(QDir(folder.path()).mkdir(name.chopped(1)));
      } else {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
      }
    }
    // FileToConfirm learns the name that will be written through this function. It captures the
    // tab by value and applies that tab's resolution rule.
    const FileWrittenFunction written = [tab](const QString &name) {
      return ResolveExportTarget(tab, name).fileName;
    };
    // The expected value is a null QString when no question is due. Otherwise it is the asked name
    // joined to the temporary folder's path.
    QCOMPARE(FileToConfirm(folder.filePath(typed), written),
             asked.isEmpty() ? QString() : folder.filePath(asked));
  }

  // A link whose target is missing is still replaced by the write: asked about.
  void danglingLinkIsConfirmed() {
    // QFile::link makes r.csv a link to a file that does not exist. A check that follows the link
    // would see no file, yet typing "r" must still ask about r.csv.
    QTemporaryDir folder;
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("missing")),
                        folder.filePath(QStringLiteral("r.csv"))));
    QCOMPARE(
        FileToConfirm(folder.filePath(QStringLiteral("r")),
                      [](const QString &name) { return ResolveExportTarget(0, name).fileName; }),
        folder.filePath(QStringLiteral("r.csv")));
  }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication without a GUI. That is enough here,
// because these tests only call the rule functions and touch the file system.
QTEST_GUILESS_MAIN(TestExportRules)
#include "tst_export_rules.moc"
