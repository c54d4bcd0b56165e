// The e-mail road of the Trace button: an e-mail address is traced at its domain's mail
// exchanger of the best preference, or, when the domain has no MX record, at its first address.
#pragma once

#include <QString>
#include <optional>

class QComboBox;
class QWidget;
class SynopsisGenerator;

// Runs the DNS acquisition dialog (parented to `dialogParent`) for the domain of `address` and
// returns the host to trace, after making it the current entry of `targets` (added at the top
// when the list lacks it). Writes the synopsis's e-mail inputs on the way (e-mail mode, the
// address, its domain, the MX and A lists), when `synopsis` is given.
// None when the user cancelled a lookup (silently) or when the domain has neither an MX nor an A
// record (after telling the user so).
std::optional<QString> AcquireMailTarget(const QString &address, QWidget *dialogParent,
                                         QComboBox *targets, SynopsisGenerator *synopsis);
