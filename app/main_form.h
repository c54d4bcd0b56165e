#pragma once
// The program's main window: actions, menus and toolbar, the three collapsible option panels
// on the left, the report tabs frame on the right and the status bar. Each window owns its
// engine thread and shares the process-wide lookup object with the other windows.

#include <QMainWindow>
#include <QRect>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "app/main_form_form.h"
#include "report/control/trace_summary.h"
#include "report/control/trace_window.h"

class AnimationFrame;
class CRVRepModel;
class QLabel;
class QMenu;
class QPrinter;
class QProgressBar;
class SynopsisGenerator;
class VKTExitEvent;
class VKTThread;
class VersionChecker;
struct VKTSession;

// The rectangle the route map is fitted to at first activation, from the report tree's
// geometry: the tree less 80 pixels at the bottom, then 25 pixels off the right edge when the
// area is relatively wider than the map (2549 by 1654) or off the bottom when it is relatively
// taller. None when the tree is too small to leave a rectangle.
std::optional<QRect> MapFitRectangle(const QRect &tree);

class MainForm : public QMainWindow, public TraceWindow {
  Q_OBJECT

 public:
  static constexpr int kToolbarHeightWithText = 55;
  static constexpr int kToolbarHeightIconsOnly = 39;

  MainForm(QWidget *parent = nullptr, Qt::WindowFlags flags = {},
           MainForm *templateWindow = nullptr);
  ~MainForm() override;

  // Windows opened with File > New, oldest first; they live until the process ends.
  static const QList<MainForm *> &OpenedWindows();
  // Destroys the windows opened with File > New, oldest first (main does this once the event
  // loop has ended, so that no thread outlives the application object).
  static void DestroyOpenedWindows();

  // Whether raw TCP probes can be sent here; TCP is offered only then. Replaceable for tests.
  static std::function<bool()> rawTcpProbingPossible;

  // Starts a pass toward target (a dotted address) with the port box's port; nothing happens
  // while a pass runs or a stop is under way.
  void StartSession(const QString &target, int port) override;
  // Stops a pass: a running one is asked to end and the call returns at once, with the Trace
  // button disabled until the run has returned (StopPending); then, or at once when nothing
  // runs, collects the summary of a bound session and frees it. Never waits for the engine,
  // so the window answers during the stop and no click made meanwhile starts a trace. Safe
  // at any time.
  void StopSession() override;
  // A stop was asked and the engine has not returned yet.
  bool StopPending() const override { return stopPending; }
  // What the report tabs frame asks of the window.
  QWidget *Widget() override { return this; }
  void MarkFirstPass() override { firstPass = true; }
  CRVRepModel &ReportModel() override;
  void SetRepeatTrace(bool repeat) override { repeatTrace = repeat; }
  bool LoadingPorts() const override { return loadingPorts; }
  const char *ProbeProtocol() const override;
  std::array<QWidget *, 3> OptionPanels() override;
  void ShowBusy(bool busy) override;
  int LookupSessionId() const override { return sessId; }
  VKTSession *LookupSession() const override { return lookupSession; }
  QPrinter *Printer() const override { return printer; }

  // Copies the option widgets, the target and the port into a new session, as a pass starts.
  void ConfigureSession(VKTSession *session, const QString &target, int port);
  // Process-wide: the last session id handed out.
  static int LastSessionId();

  void LoadGeneralSettings();
  void LoadInspectorSettings();
  void SaveInspectorSettings();

  Ui_MainFormClass form;
  VKTThread *engineThread = nullptr;
  // The start-up version check (run by a window opened without a template).
  VersionChecker *versionChecker = nullptr;
  VKTSession *lookupSession = nullptr;
  SynopsisGenerator *synopsisGenerator = nullptr;  // a child of the window, made last
  int sessId = -1;
  QByteArray targetText;  // the current pass's target, 8-bit, at most 255 characters
  TraceSummary summary;   // of the last pass whose session was collected
  QString logLineBuffer;  // engine output not yet ended by a line feed
  // For each pass still in the session log, the position just after its separator.
  std::array<int, 5> sessionLogPassEnds{};
  int sessionLogPassCount = 0;
  QPrinter *printer = nullptr;
  MainForm *templateWindow = nullptr;
  bool firstActivation = true;
  int toolbarHeight = kToolbarHeightWithText;
  bool useUtcTimes = true;
  bool repeatTrace = false;
  bool firstPass = true;
  bool loadingPorts = false;
  bool sourcePortEditedByUser = false;
  QLabel *statusCaption = nullptr;
  QLabel *statusLed = nullptr;
  QLabel *statusText = nullptr;
  QProgressBar *statusBarProgress = nullptr;
  AnimationFrame *animation = nullptr;
  QMenu *columnsMenu = nullptr;
  // The map rectangle computed at first activation; the route map is fitted to it.
  std::optional<QRect> mapFitRect;

 public slots:
  void GeoUnavailable(bool quillnet, int sessId);
  void openpreferences();
  void openaboutdialog();
  void loadprotocolports();
  void newwindow();
  void openfeedback();
  void openhelp();
  void opencheckforupdates();
  void pagesetupactionhandler();
  void TogglePDOptions(bool en);
  void ToggleTDOptions(bool en);
  void CheckTCPBasicState(bool en);
  void toggleToolbarText();
  void hideShowOptions();
  void splitterMoved();
  void vercheckedhandler(QString verstr, QString build);
  void vercheckerrhandler();
  void on_SPortSpinBox_valueChanged(int);
  void on_RandomSPortCheckBox_stateChanged(int);
  // The engine's port auto-configuration: the source port box and the target port box.
  void setAutoconfiguredPorts(int sport, int dport);

 protected:
  bool event(QEvent *e) override;
  void customEvent(QEvent *e) override;
  void closeEvent(QCloseEvent *e) override;

 private:
  void BuildStatusBar();
  void BuildBusyIndicator();
  void BuildColumnsMenu();
  void ApplyFirstActivation();
  void ApplyToolbarHeight();
  void FitOptionsPane();
  int OptionsPaneWidth() const;
  void SourcePortEdited();
  void AppendEngineText(const QString &text);
  void AppendBackgroundText(const QString &text);
  void EngineRunEnded();
  void CollectSummary();
  void EndOfPass(const VKTExitEvent &exit);
  void TrimSessionLog();
  void StartVersionCheck();
  void EndVersionCheck();
  void ShowNewVersion(const QString &version);

  bool stopPending = false;
  // The exit event of a pass whose run was still unwinding when it came; handled once the run
  // has returned.
  std::unique_ptr<VKTExitEvent> pendingExit;
};
