#pragma once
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

#include "report/report_tabs_frame_form.h"

class MainForm;
class QAction;
class QLabel;
class QTreeWidgetItem;
class ReportTreeDelegate;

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
  MainForm *mainForm = nullptr;  // the window above the frame; not owned
  std::array<bool, 3> panelWasDisabled{};
  int currentSynopsis = -1;
  QDateTime timedTraceEnd;
  QString cellText;
  bool geoDataSource = true;  // true Quillnet, false CAIDA; set by the main window
  bool geoCreditShown = false;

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
  void ToggleColumn(int column, bool visible);
  void SetExplicitPort(int port);
  void SelectTarget(const QString &text);
};
