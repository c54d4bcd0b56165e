#pragma once
// Generation stamps: one process-wide counter, advanced by every report model construction and
// every report tree rebuild, so rows of records last touched in an earlier pass can be told apart.

#include <atomic>

extern std::atomic<int> reportGenerationCounter;

// Advances the counter and returns the new stamp.
int AdvanceReportGeneration();
