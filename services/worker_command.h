// The command word on which the engine thread and the lookup and synopsis
// workers sleep.
#pragma once

enum WorkerCommand : int {
  WorkerNone = 0,
  WorkerWork = 1,
  WorkerQuit = 2,
};
