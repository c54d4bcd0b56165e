#pragma once
// The classification sent with every probe result; the names are the settings words of the
// report colours.

enum class AnomalyKind : int {
  none = 0,
  inspfirewall = 1,  // the next gateway may statefully inspect packets
  filtfirewall = 2,  // the next gateway may implement a flag-based state filter
  bcdbug = 3,        // the next gateway may reply with reused TTLs (4.2-3 BSD bug)
};
