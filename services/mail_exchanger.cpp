#include "services/mail_exchanger.h"

std::optional<QString> BestMailExchanger(const QList<MailServer> &mailServers) {
  // Above any 16-bit preference, so the first record always starts the walk.
  int best = 100000;
  std::optional<QString> host;
  for (const MailServer &server : mailServers) {
    if (server.preference < best) {
      best = server.preference;
      host = server.name;
    }
  }
  return host;
}

std::optional<QString> MailTraceHost(const QList<MailServer> &mailServers,
                                     const QStringList &addresses) {
  if (!mailServers.isEmpty()) {
    // A best exchanger named "." (the root) says the domain takes no mail at all.
    const std::optional<QString> best = BestMailExchanger(mailServers);
    if (best && (best->isEmpty() || *best == QLatin1String("."))) return std::nullopt;
    return best;
  }
  if (!addresses.isEmpty()) return addresses.first();
  return std::nullopt;
}
