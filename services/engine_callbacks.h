// The program's engine callbacks: every engine error and event becomes
// text posted to the session's owner (the main window); the end of a trace
// fills the report model and posts the exit event.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

struct VKTSession;
struct ProbeRecord;
class CRVRepModel;

void engineErrorHandler(VKTSession *session, int32_t code, void *data);
int32_t engineEventHandler(VKTSession *session, int32_t event, void *data);

// Posts a text piece (at most 1023 characters) to the receiver. The format
// is always a literal of ours.
__attribute__((format(printf, 3, 4))) void postEngineLog(QObject *receiver, int level,
                                                         const char *format, ...);
void postAddress(VKTSession *session, uint32_t address);
void postHopReply(VKTSession *session, const ProbeRecord *probe, uint32_t previousReplier);

// Writes the run's results from the session's hop table into the model
// (announced by BeginReportEvent to the window); returns the last reply code.
int buildTraceReport(QObject *window, VKTSession *session, CRVRepModel *model);
// Builds the report, posts the exit event and stops the engine. errorStatus: the status-bar
// text of a pass that an error ended.
void finishTrace(QObject *window, VKTSession *session, int errorCode, const QString &message,
                 const QString &errorStatus = {});
// sessId names the pass, so the window can tell a late event of an earlier pass. A pass that
// an error ended shows errorStatus ("Trace failed" when empty) instead of its last reply.
void SendExitEvent(QObject *receiver, int errorCode, const QString &message, int lastReplyCode,
                   int targetOpen, int protocol, int sessId = -1, const QString &errorStatus = {});

// The status-bar text of a pass's last reply code.
QString exitStatusText(int lastReplyCode, int targetOpen, bool *open);
