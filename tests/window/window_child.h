#pragma once
// A main window driven through one scenario inside a lab namespace, as a child process of a
// lab test (the test runs its own program again with --window-child ARGS under `ip netns
// exec`). The child opens a real window on the offscreen platform, sets the options, presses
// Trace, then stops or closes as told, and prints what the test looks at, one tab-separated
// line per item, the first field naming it.
//
// Options:
//   --protocol icmp|udp|tcp   --target TEXT (typed into the target field)
//   --port N (Smart off, the port box N)   --smart (Smart on)   --trace-style 0|1|2
//   --lifetime MS   --packet-length N   --max-ttl N
//   --stop-after-passes N | --stop-at-ms MS    Stop once N passes ended / MS after Trace
//   --click-again            a second click on the button right after Stop
//   --close-after-passes N | --close-at-ms MS  close the window instead
//   --new-window             trace in a window opened with File > New (the first one stays)
//   --quit-on-last-close     the program's own ending: the last window closed quits the
//                            event loop, then the windows are destroyed and main returns
//   --settle-ms MS           how long the window is watched after Stop (default 1000)
//   --limit MS               the scenario's time limit (default 30000)
//
// Lines:
//   pass SESSID DPORT          each pass, when the poll first sees it, with its session's
//                              destination port then
//   exit SESSID ERRORCODE DPORT  each exit event as it reaches the window, with the ended
//                              session's destination port
//   dialog CLASS TITLE TEXT    each modal dialog (answered at once)
//   row HOP ADDRESS HOST LOSS  the report tree's top-level rows at the end
//   log LINE                   the trace log (pass log) at the end
//   status TEXT   state IDLE TRACING   ids BEFORE AFTER
//   stop-click-ms MS           how long the Stop click held the window
//   stopped-ms MS              from the Stop click until the engine had returned
//   max-gap-ms MS              the longest pause of a 20 ms timer on the GUI thread
//   closed-at NS               CLOCK_MONOTONIC when the window was closed
//   timeout                    the limit passed first
#include <QStringList>

// Runs the scenario; the return value is the child's exit code.
int RunWindowChild(const QStringList &args);

// CLOCK_MONOTONIC in nanoseconds, comparable between processes.
qint64 MonotonicNs();
