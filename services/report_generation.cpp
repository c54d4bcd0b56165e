/*
 * Hands out increasing generation stamps from one shared atomic counter.
 */
#include "services/report_generation.h"

std::atomic<int> reportGenerationCounter{0};

int AdvanceReportGeneration() {
  return ++reportGenerationCounter;
}
