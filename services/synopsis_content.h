// One generation of the synopsis: the DNS and whois lookups made for the traced host (and for
// every mail exchanger of an e-mail target) and the HTML fragments and sentences written from
// their answers. Every value from outside (names, aliases, whois fields, the typed target) is
// HTML-escaped before it enters a fragment.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "services/synopsis_types.h"

// The answer of a host lookup.
struct SynopsisHostEntry {
  QString officialName;
  QStringList addresses;  // dotted, in entry order
  QStringList aliases;
};

// The answer of a routing lookup (prefix, origin AS and the AS's organisation).
struct SynopsisRouting {
  QString originAs;
  QString prefix;
  QString organisation;
};

// The lookups a generation makes. Each returns none when the generation was told to stop
// while the lookup ran (the lookup is then abandoned).
class SynopsisLookups {
 public:
  virtual ~SynopsisLookups() = default;
  // By address for a dotted address, else by name; an inner none: the host did not resolve.
  virtual std::optional<std::optional<SynopsisHostEntry>> host(const QString &host,
                                                               bool byAddress) = 0;
  // address is always a validated dotted address. Inner none: the lookup failed.
  virtual std::optional<std::optional<SynopsisRouting>> routing(const QString &address,
                                                                bool quillnet) = 0;
  // The registrar's organisation name; inner none: the lookup failed.
  virtual std::optional<std::optional<QString>> registrar(const QString &address) = 0;
};

// Texts of the stages and of the idle state.
extern const char *const kSynopsisStartText;
extern const char *const kSynopsisEmailText;
extern const char *const kSynopsisDnsText;
extern const char *const kSynopsisRoutingText;
extern const char *const kSynopsisRegistriesText;
extern const char *const kSynopsisInterceptText;
extern const char *const kSynopsisIdleText;

// Escapes text for HTML content and quoted attribute values.
QString SynopsisEscape(const QString &text);
// True for a strict dotted IPv4 address ("a.b.c.d").
bool IsDottedAddress(const QString &text);

class SynopsisPass {
 public:
  // post(type, status) reports a stage (1052) or the idle state (1050); aborted() is tested
  // between lookups.
  SynopsisPass(const SynopsisInputs &inputs, SynopsisLookups &lookups,
               std::function<void(QEvent::Type, const QString &)> post,
               std::function<bool()> aborted);

  // Runs the generation. True: complete; false: it was aborted (idle already reported).
  bool run();
  SynopsisResult &result() { return out; }

 private:
  bool abortTest();
  void progress(const char *text);
  bool hostSynopsis(const QString &host);
  bool routingSynopsis(HostSynopsis &record, const QString &address, QString &organisation);
  bool registriesSynopsis(HostSynopsis &record, const QString &address,
                          const QString &organisation);
  bool interceptSynopsis(HostSynopsis &record, const QString &organisation);
  bool sentences(HostSynopsis &record, const QString &address);
  bool emailTable();

  const SynopsisInputs &in;
  SynopsisLookups &lookups;
  std::function<void(QEvent::Type, const QString &)> post;
  std::function<bool()> aborted;
  SynopsisResult out;
};
