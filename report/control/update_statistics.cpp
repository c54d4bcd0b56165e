// The Stats tab after every pass: the title and times lines of pictures and printouts, one
// "Vital Statistics" row for the pass and the "Session Statistics" row of the trace.
#include <QTreeWidget>
#include <algorithm>

#include "common/log_writer.h"
#include "report/control/report_tabs_frame.h"
#include "report/control/trace_statistics.h"

namespace {

constexpr int kStatisticsLogLevel = 5;

// Columns 0 to 5 of a new row; the target's latency only when it answered.
void FillPassCells(StatisticsRowItem *row, const TraceSummary &summary, const PassCounts &pass) {
  row->SetCell(SourceStatColumn, StatisticsSourceText(summary), std::nullopt);
  row->SetCell(TargetStatColumn, StatisticsTargetText(summary), std::nullopt);
  row->SetCell(ProtocolStatColumn, ProtocolName(summary.protocol), std::nullopt);
  row->SetCell(DistanceStatColumn, QString::number(pass.distance), pass.distance);
  if (pass.targetFound) {
    row->SetCell(AvgLatencyStatColumn, StatisticsLatencyText(pass.targetLatency),
                 pass.targetLatency);
  }
  row->SetTimeCell(BeganStatColumn, summary.began);
}

}  // namespace

void ReportTabsFrame::UpdateStatistics(TraceSummary summary) {
  WriteLog(kStatisticsLogLevel, QStringLiteral("Prepare images header"));
  reportTitle = ReportTitle(summary);
  const PassCounts pass = CountPass(form.TraceReportTree, summary.targetIp);
  WriteLog(
      kStatisticsLogLevel,
      QStringLiteral("UpdateStatistics: avgcnt=%1, anomcnt=%2").arg(pass.avgcnt).arg(pass.anomcnt));
  // A pass without a finish time shows its start in its place.
  const QString ended = summary.ended.isEmpty() ? summary.began : summary.ended;

  auto *vital = new StatisticsRowItem(form.SessionStatTreeWidget);
  FillPassCells(vital, summary, pass);
  vital->SetTimeCell(EndedStatColumn, ended);
  vital->SetCell(FiltersStatColumn, QString::number(pass.anomcnt), pass.anomcnt);

  if (!sessionRow) {
    sessionRow = new StatisticsRowItem(form.StatTreeWidget);
    FillPassCells(sessionRow, summary, pass);
  } else {
    const int distance = std::min(sessionRow->text(DistanceStatColumn).toInt(), pass.distance);
    sessionRow->SetCell(DistanceStatColumn, QString::number(distance), distance);
    // The trace's latency: the mean over the passes in which the target answered.
    if (pass.avgcnt != 0) {
      if (const std::optional<double> mean = MeanTargetLatency(form.SessionStatTreeWidget))
        sessionRow->SetCell(AvgLatencyStatColumn, StatisticsLatencyText(*mean), *mean);
    }
  }
  // The session's first start: the pass's own on the first pass.
  reportTimes = QStringLiteral("Began: %1 Ended: %2").arg(sessionRow->text(BeganStatColumn), ended);
  sessionRow->SetTimeCell(EndedStatColumn, ended);
  sessionRow->SetCell(FiltersStatColumn, QString::number(pass.anomcnt), pass.anomcnt);

  ResortStatistics(form.SessionStatTreeWidget);
  ResortStatistics(form.StatTreeWidget);
}
