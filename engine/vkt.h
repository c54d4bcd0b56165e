// The probe engine's interface for its callers: sessions, setters,
// handlers and the run.
#pragma once

#include "engine/codes.h"
#include "engine/execute.h"
#include "engine/printers.h"
#include "engine/session.h"
#include "engine/setters.h"
