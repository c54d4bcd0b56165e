// The synopsis's lookups through the system resolver and the whois client. Each runs on a
// thread of its own, so that a generation told to stop leaves a slow name server or whois
// server behind at once.
#pragma once

#include <memory>

#include "services/synopsis_content.h"

class AbortSignal;

class SystemSynopsisLookups final : public SynopsisLookups {
 public:
  explicit SystemSynopsisLookups(std::shared_ptr<AbortSignal> abort);

  std::optional<std::optional<SynopsisHostEntry>> host(const QString &host,
                                                       bool byAddress) override;
  std::optional<std::optional<SynopsisRouting>> routing(const QString &address,
                                                        bool quillnet) override;
  std::optional<std::optional<QString>> registrar(const QString &address) override;

  // The resolver's entry for a name or a dotted address (reentrant calls only); none when it
  // did not resolve.
  static std::optional<SynopsisHostEntry> resolve(const QString &host, bool byAddress);

 private:
  std::shared_ptr<AbortSignal> abort;
};
