#pragma once
// report/control: the report tabs frame, its target bar, trace control and the statistics.
//
// The central report area of a main window: the target bar (target, destination port, the
// Smart switch, Trace/Stop and the trace style) over the six report tabs Report, Synopsis,
// Charts, Geo, Log and Stats. The main window's form creates it as the right pane of its
// splitter and names it "ReportFrame"; the frame reads and writes the main window's members
// directly.

#include <QColor>
#include <QDateTime>
#include <QFrame>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

#include "report/control/report_tabs_frame_form.h"
#include "report/control/trace_summary.h"
#include "report/control/trace_window.h"

class QAction;
class QLabel;
class QPrinter;
class QTextDocument;
class QTextTable;
class QTreeWidgetItem;
class SynopsisGenerator;
class ReportTreeDelegate;
class StatisticsRowItem;
class TargetResolver;

class ReportTabsFrame : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kColumnCount = 11;  // report columns 0 to 10; 11 is the blank filler

  explicit ReportTabsFrame(QWidget *parent = nullptr);
  ~ReportTabsFrame() override;

  // Creates the checkable action of every report column and "Show All" (once, by the
  // constructor).
  void BuildColumnActions();
  // Applies the stored column layout ("reportcols/..."): widths, positions and visibility.
  void LoadReportColumns();
  // Stores the current column layout.
  void SaveReportColumns();
  // The primary graph colour of the settings.
  QColor PrimaryGraphColor() const;

  // Trace control. The frame is running while the trace style box is disabled.
  bool IsRunning() const;
  // The target's name is being looked up before a trace starts (the button reads "Stop").
  bool IsResolving() const;
  // Forgets the look-up of the target's name: no trace starts from it.
  void CancelTargetResolution();
  void SetTargetEntryEnabled(bool enabled);
  void SetTracingState();
  void SetIdleState();
  // Whether another pass follows the one that just ended.
  bool ContinueTracing();
  // Asks for the length of a timed trace; false when the dialog was cancelled.
  bool AskTimedTraceEnd(QDateTime &end);
  // Reads the target field: sets an explicit or service port and returns the host.
  QString ParseTargetText();
  // The last row of the report tree has no address (or there is no row).
  bool LastHopUnanswered() const;

  // Counters of the current pass: responding hops and the networks they belong to.
  void StartNextPass();
  void CountRespondingHop(const QString &ip);
  void AddNetworkName(const QString &name);

  // After every pass, once the report tree is rebuilt: the title and times lines, a "Vital
  // Statistics" row for the pass and the trace's "Session Statistics" row.
  void UpdateStatistics(TraceSummary summary);

  // The Geo tab (map_controls.cpp): the map and its controls on or off, the geolocation
  // source and its credit over the map, and the public hops of a finished pass as the route.
  void EnableGeoFeatures(bool enable);
  void SetGeoDatasource(bool quillnet);
  void ShowGeoCredit(bool quillnet);
  void PlotRouteOnMap();
  // True for a text that is not a public dotted IPv4 address.
  static bool IsNonPublicAddress(const QString &text);

  // The Synopsis tab. Redraws the host record at index (-1: the one shown); an index outside
  // the generator's records changes nothing.
  void ShowSynopsis(int index);
  // Appends one framed section (title bar from the prefix's images) at the document's end.
  QTextTable *AddSynopsisSection(QTextDocument *document, const QString &prefix,
                                 const QString &title, const QString &content);
  // The shown synopsis as plain HTML, one bordered table per section.
  QString SynopsisHtml() const;
  // Fills a document for export and printing.
  void WriteSynopsisDocument(QTextDocument *document) const;
  // The look of the tab for a synopsis event: idle, progress or ready.
  void SynopsisStateChanged(int eventType, const QString &status);

  // Printing (print_actions.cpp), each on the main window's printer. The report and statistics
  // tables are appended to the document's end as HTML.
  void ComposeReportHtml(QTextDocument *document, bool report, bool statistics);
  void PrintReport();
  void PrintSynopsis();
  void PrintChart();
  void PrintMap();
  void PrintLog();
  void PrintStatistics();
  // The report's chart page and table: one job into a file, two jobs to a print queue.
  void PrintReportInOneJob(QPrinter *printer, const QTextDocument &document);
  void PrintReportInTwoJobs(QPrinter *printer, const QTextDocument &document);

  Ui_ReportTabsFrameClass form;
  std::array<QAction *, kColumnCount> columnActions{};
  QAction *showAllAction = nullptr;
  QLabel *geoCreditLabel = nullptr;
  bool portEditedByUser = false;
  QString reportTitle;
  QString reportTimes;
  ReportTreeDelegate *delegate = nullptr;  // paints TraceReportTree; a child of the frame
  QString targetIp;
  int respondingHops = 0;
  int networkCount = 0;
  QStringList networkList;
  TraceWindow *mainForm = nullptr;  // the window above the frame; not owned
  std::array<bool, 3> panelWasDisabled{};
  int currentSynopsis = -1;
  SynopsisGenerator *synopsisGenerator = nullptr;  // the window's; not owned
  QDateTime timedTraceEnd;
  QString cellText;
  bool geoDataSource = true;  // true Quillnet, false CAIDA; set by the main window
  bool geoCreditShown = false;
  // Whether the engine picks the ports for the passes of the current trace: fixed when the
  // trace starts, so a port written with the target holds for every pass although the Smart
  // box is checked again at once. None outside a trace started by the button.
  std::optional<bool> traceSmartPorts;
  // The print dialog on a printer, parented and modal; true when the user accepted. The
  // platform's dialog unless replaced (tests drive printing without a person at the screen).
  std::function<bool(QPrinter *, QWidget *)> printDialog;
  // Called just before every print job starts on the printer; none by default.
  std::function<void(QPrinter *)> printJobStarting;
  // Whether the printer writes a file, which takes the report in one job; asked of the printer
  // when unset (tests set false to read a print queue's two jobs from files of their own).
  std::optional<bool> printerWritesFile;
  // The "Session Statistics" row of the current trace; none until its first pass has ended.
  StatisticsRowItem *sessionRow = nullptr;

 public slots:
  void RunStopClick();
  void ReportHeaderContextMenuHandler(QPoint pos);
  void ReportCellCopyHandler();
  void ReportTableContextMenuHandler(QPoint pos);
  void IPResolved(QString ip);
  void NameAcquired(QString ip);
  void ToggleCol0(bool ch);
  void ToggleCol1(bool ch);
  void ToggleCol2(bool ch);
  void ToggleCol3(bool ch);
  void ToggleCol4(bool ch);
  void ToggleCol5(bool ch);
  void ToggleCol6(bool ch);
  void ToggleCol7(bool ch);
  void ToggleCol8(bool ch);
  void ToggleCol9(bool ch);
  void ToggleCol10(bool ch);
  void ShowAllColumns();
  void TraceStyleChange(int st);
  void exportactionhandler();
  void emailexportactionhandler();
  void kmlexporthandler();
  void printactionhandler();
  void MapStateIsChanged(QString message);
  void AfterMapZoom(int newW, int newH);

 private slots:
  void on_TargetPortSpinBox_valueChanged(int);
  void on_cb_Roads_toggled(bool);
  void on_cb_StateNames_toggled(bool);
  void on_cb_CountryNames_toggled(bool);
  void on_comboBox_currentIndexChanged(int);
  void ExecScript(QString name, QList<QPair<QString, QString> > Params);

 private:
  void TargetResolved(const QString &target, const QString &address);
  void ToggleColumn(int column, bool visible);
  void SetExplicitPort(int port);
  void SelectTarget(const QString &text);

  TargetResolver *targetResolver = nullptr;  // a child of the frame
  bool smartBeforeStart = false;             // the Smart box before the target text was read
};
