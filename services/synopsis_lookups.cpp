/*
 * Answers the synopsis's three questions (a host entry by name or dotted address, an address's
 * routing origin, and its registrar organisation) through the reentrant resolver calls and a fresh
 * whois context per query. The inner optional is none when nothing was found. Each public lookup
 * hands its blocking work to CallAbandonable together with the generation's abort signal. resolve
 * does the blocking work itself and can be called directly.
 */
#include "services/synopsis_lookups.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <functional>
#include <vector>

#include "engine/whois.h"
#include "services/abandonable_call.h"

namespace {

using HostResult = std::optional<SynopsisHostEntry>;

// A host entry taken apart before its buffer goes.
HostResult FromHostEntry(const hostent *entry) {
  // Only IPv4 entries with 4-byte addresses are taken; a null entry or any other family reads as
  // not resolved.
  if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4) return std::nullopt;
  SynopsisHostEntry result;
  // A null official name becomes an empty string instead of failing.
  result.officialName = QString::fromUtf8(entry->h_name ? entry->h_name : "");
  for (char **a = entry->h_addr_list; a && *a; ++a) {
    char text[INET_ADDRSTRLEN];
    // Addresses inet_ntop cannot format are skipped, so addresses may hold fewer items than
    // h_addr_list.
    if (inet_ntop(AF_INET, *a, text, sizeof text))
      result.addresses.append(QString::fromLatin1(text));
  }
  for (char **alias = entry->h_aliases; alias && *alias; ++alias)
    result.aliases.append(QString::fromUtf8(*alias));
  return result;
}

// The reentrant host lookups of the resolver library: unlike getaddrinfo they give the
// entry's aliases. The buffer grows until the entry fits.
template <typename Lookup>
HostResult LookUp(Lookup lookup) {
  // Starts at 8192 bytes and doubles on ERANGE while below 1 MiB: 524288 still doubles to 1048576,
  // and an ERANGE at that size falls through to none.
  std::vector<char> buffer(8192);
  for (;;) {
    // Fresh storage on each try, because a resize may move the buffer the entry points into.
    hostent storage{};
    hostent *entry = nullptr;
    int herr = 0;
    const int rc = lookup(&storage, buffer.data(), buffer.size(), &entry, &herr);
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // Any other error, or success with no entry (name not found), is none; herr is not looked at.
    if (rc != 0 || !entry) return std::nullopt;
    // Converted while the buffer is still alive; the entry's pointers go with the vector on
    // return.
    return FromHostEntry(entry);
  }
}

QString Text(const std::string &text) {
  // The length is passed explicitly, so embedded null bytes do not cut the text short.
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

SystemSynopsisLookups::SystemSynopsisLookups(std::shared_ptr<AbortSignal> abort)
    : abort(std::move(abort)) {}

std::optional<SynopsisHostEntry> SystemSynopsisLookups::resolve(const QString &host,
                                                                bool byAddress) {
  if (byAddress) {
    in_addr address{};
    // By address only a dotted IPv4 text is accepted; anything inet_pton rejects is none without a
    // query.
    if (inet_pton(AF_INET, host.toLatin1().constData(), &address) != 1) return std::nullopt;
    return LookUp([&](hostent *s, char *b, size_t n, hostent **e, int *h) {
      return gethostbyaddr_r(&address, sizeof address, AF_INET, s, b, n, e, h);
    });
  }
  const QByteArray name = host.toUtf8();
  // Empty names and names with an embedded null are refused, since the C call would see only the
  // part before the null.
  if (name.isEmpty() || name.contains('\0')) return std::nullopt;
  return LookUp([&](hostent *s, char *b, size_t n, hostent **e, int *h) {
    return gethostbyname2_r(name.constData(), AF_INET, s, b, n, e, h);
  });
}

std::optional<std::optional<SynopsisHostEntry>> SystemSynopsisLookups::host(const QString &host,
                                                                            bool byAddress) {
  // host is captured by value, so the call holds its own copy and not a reference into this frame.
  const std::function<HostResult()> call = [host, byAddress] { return resolve(host, byAddress); };
  return CallAbandonable<HostResult>(abort, call);
}

std::optional<std::optional<SynopsisRouting>> SystemSynopsisLookups::routing(const QString &address,
                                                                             bool quillnet) {
  // A text that is not a dotted address gets an answer of none at once, with no whois query and no
  // thread.
  if (!IsDottedAddress(address)) return std::optional<SynopsisRouting>();
  const std::string dotted = address.toStdString();
  // A context of its own per query: an abandoned query touches nothing of the worker.
  const std::function<std::optional<SynopsisRouting>()> call =
      [dotted, quillnet]() -> std::optional<SynopsisRouting> {
    const std::unique_ptr<WhoisContext> whois(whois_context_new());
    if (!whois) return std::nullopt;
    // quillnet picks the lookup service; any nonzero code is none.
    const int rc =
        quillnet ? quillnet_lookup(whois.get(), dotted) : ris_lookup(whois.get(), dotted);
    if (rc != 0) return std::nullopt;
    // Read from the context only after a successful lookup: origin AS, prefix, then organisation
    // name.
    return SynopsisRouting{Text(whois->origin_as), Text(whois->prefix), Text(whois->org_name)};
  };
  return CallAbandonable<std::optional<SynopsisRouting>>(abort, call);
}

std::optional<std::optional<QString>> SystemSynopsisLookups::registrar(const QString &address) {
  if (!IsDottedAddress(address)) return std::optional<QString>();
  const std::string dotted = address.toStdString();
  const std::function<std::optional<QString>()> call = [dotted]() -> std::optional<QString> {
    const std::unique_ptr<WhoisContext> whois(whois_context_new());
    if (!whois) return std::nullopt;
    // A missing organisation name is none, the same as a context that could not be made.
    const std::optional<std::string> org = arin_orgname(whois.get(), dotted);
    if (!org) return std::nullopt;
    return Text(*org);
  };
  return CallAbandonable<std::optional<QString>>(abort, call);
}
