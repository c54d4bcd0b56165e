#pragma once
// The daily diagnostic log: "corvn" + yyyyMMdd + ".log" in the current directory, one
// time-stamped line per call, from any thread.

#include <QDateTime>
#include <QString>

// Appends "<date and time>\t<text>\n" when 0 < level <= the log level; failures are silent.
void WriteLog(int level, const QString &text);
// Stores level clamped to 0..10; 0 (the start value) writes nothing.
void SetLogLevel(int level);
int LogLevel();

// The file name and the line stamp for a moment, e.g. "corvn20071215.log" and
// "Sat Dec 15 21:10:05 2007".
QString LogFileName(const QDateTime &moment);
QString LogTimeStamp(const QDateTime &moment);
