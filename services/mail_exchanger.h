// Which host the trace of an e-mail address goes to, from its domain's DNS records.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "services/synopsis_types.h"

// The host of the first record of the lowest preference, walking the list in its order (the
// resolver's): among equal preferences the first one listed wins. None for an empty list.
std::optional<QString> BestMailExchanger(const QList<MailServer> &mailServers);

// The host to trace for a domain: its best mail exchanger, or, when it has no MX record, its
// first address (dotted text, as the resolver listed them). None when it has neither, and
// when its best exchanger is the root name: the domain declares that it takes no mail.
std::optional<QString> MailTraceHost(const QList<MailServer> &mailServers,
                                     const QStringList &addresses);
