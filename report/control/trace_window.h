#pragma once
// What the report tabs frame asks of the window it sits in: the window's trace session, its
// option panels, its busy signs, its lookup session and its printer. The main window
// implements it; the frame finds it among its ancestors and never includes the window.

#include <QString>
#include <array>

class CRVRepModel;
class QPrinter;
class QWidget;
struct VKTSession;

class TraceWindow {
 public:
  // The window itself: the busy cursor, the parent of the frame's dialogs, the task bar alert.
  virtual QWidget *Widget() = 0;

  // Starts a pass toward target (a dotted address) with the given port.
  virtual void StartSession(const QString &target, int port) = 0;
  // Asks a running pass to end and returns at once.
  virtual void StopSession() = 0;
  // A stop was asked and the engine has not returned yet.
  virtual bool StopPending() const = 0;
  // The next pass is the first of a trace.
  virtual void MarkFirstPass() = 0;
  // The report model that the window's engine thread fills.
  virtual CRVRepModel &ReportModel() = 0;
  // Whether passes follow each other (timed and continuous traces).
  virtual void SetRepeatTrace(bool repeat) = 0;
  // The window is writing the ports of a protocol into the port boxes, not the user.
  virtual bool LoadingPorts() const = 0;

  // "tcp", "udp" or "icmp", as chosen in the Standard Options.
  virtual const char *ProbeProtocol() const = 0;
  // The Standard Options, Advanced Probe Details and Advanced Trace Details panels.
  virtual std::array<QWidget *, 3> OptionPanels() = 0;
  // The busy indicator and the status bar's progress bar run while a trace runs.
  virtual void ShowBusy(bool busy) = 0;

  // What AS lookups of the window's rows are asked with.
  virtual int LookupSessionId() const = 0;
  virtual VKTSession *LookupSession() const = 0;
  // The printer of the window's printouts.
  virtual QPrinter *Printer() const = 0;

 protected:
  ~TraceWindow() = default;
};
