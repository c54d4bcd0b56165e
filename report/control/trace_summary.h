#pragma once
// What the statistics and the reports say about one pass: the probe's protocol and ends, the
// local host and the pass's times. Collected by the main window when a pass ends.

#include <QString>

struct TraceSummary {
  int protocol = 0;
  QString targetIp;
  QString target;
  int targetPort = 0;
  QString sourceIp;
  int sourcePort = 0;
  QString localHostName;  // empty when the source address has no name (or none in time)
  QString deviceName;
  QString began;
  QString ended;
};
