// The synopsis's records: the inputs of one generation, the per-host fragments it writes, its
// whole result, and the events through which the synopsis worker reports to its generator.
#pragma once

#include <QEvent>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

// One MX record of an e-mail domain.
struct MailServer {
  QString name;
  quint16 preference = 0;
};

// What one generation reads; copied whole when a generation starts.
struct SynopsisInputs {
  QList<MailServer> mxList;  // in the resolver's order
  QStringList aList;         // dotted addresses; read when mxList is empty
  QString emailAddress;
  QString domain;
  QString analysedHost;
  bool emailMode = false;
  bool asnSourceIsQuillnet = false;
};

// The fragments of one analysed host. Entry k of routing, registries and intercept belongs to
// entry k of dns (the same address); a host that did not resolve has no dns entry and one
// entry in each sentence list.
struct HostSynopsis {
  QStringList dns;
  QStringList routing;
  QStringList registries;
  QStringList intercept;
  int selectedDns = 0;
  bool resolved = false;
};

// Everything one generation writes.
struct SynopsisResult {
  QStringList emailVariants;  // one per row of the e-mail table
  std::vector<std::unique_ptr<HostSynopsis>> hosts;
  int selectedIndex = 0;
  bool isEmailSynopsis = false;
};

constexpr QEvent::Type SynopsisIdleType = QEvent::Type(1050);
constexpr QEvent::Type SynopsisReadyType = QEvent::Type(1051);
constexpr QEvent::Type SynopsisProgressType = QEvent::Type(1052);

// Posted by the worker to its generator. The text and the result travel in the event, so the
// GUI thread never reads what the worker is still writing.
class SynopsisEvent final : public QEvent {
 public:
  SynopsisEvent(QEvent::Type type, quint64 pass, QString status,
                std::unique_ptr<SynopsisResult> result = {})
      : QEvent(type), pass(pass), status(std::move(status)), result(std::move(result)) {}
  const quint64 pass;    // the generation it belongs to
  const QString status;  // progress or idle text; empty for ready
  // Ready: the whole result; idle: what the aborted pass had written.
  std::unique_ptr<SynopsisResult> result;
};
