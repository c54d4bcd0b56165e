// One synopsis generation whose inputs and lookup answers come from the input: mail
// exchangers and A records of an e-mail target, host entries (names, addresses, aliases),
// routing and registrar answers. What the generation writes keeps its shape (one e-mail
// variant per row, the routing, registries and intercept sentences paired with the DNS
// fragments) and no outside text reaches a fragment unescaped.
#include <QMap>
#include <QString>
#include <QStringList>

#include "fuzz_support.h"
#include "services/synopsis_content.h"

namespace {

// A tag our fragments never write: outside texts carry it when the input says so.
const QString kMark = QStringLiteral("<fz");

class Texts {
 public:
  Texts(FuzzInput &in, bool marked) : m_in(in), m_marked(marked) {}
  QString next() {
    const std::string_view bytes = m_in.shortText();
    QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    if (m_marked) text.insert(text.size() / 2, kMark + QStringLiteral("\"'&>"));
    return text;
  }
  // A dotted address, mostly (an outside text sometimes).
  QString address() {
    if (m_in.below(4) == 0) return next();
    return QStringLiteral("%1.%2.%3.%4")
        .arg(m_in.u8())
        .arg(m_in.u8())
        .arg(m_in.u8())
        .arg(m_in.u8());
  }

 private:
  FuzzInput &m_in;
  bool m_marked;
};

class TableLookups final : public SynopsisLookups {
 public:
  std::optional<std::optional<SynopsisHostEntry>> host(const QString &host, bool) override {
    const auto it = hosts.constFind(host);
    if (it == hosts.cend()) return std::optional<SynopsisHostEntry>();
    return std::optional<SynopsisHostEntry>(*it);
  }
  std::optional<std::optional<SynopsisRouting>> routing(const QString &address, bool) override {
    FUZZ_CHECK(IsDottedAddress(address));  // only a checked address goes to a whois server
    const auto it = routes.constFind(address);
    if (it == routes.cend()) return std::optional<SynopsisRouting>();
    return std::optional<SynopsisRouting>(*it);
  }
  std::optional<std::optional<QString>> registrar(const QString &address) override {
    FUZZ_CHECK(IsDottedAddress(address));
    const auto it = registrars.constFind(address);
    if (it == registrars.cend()) return std::optional<QString>();
    return std::optional<QString>(*it);
  }

  QMap<QString, SynopsisHostEntry> hosts;
  QMap<QString, SynopsisRouting> routes;
  QMap<QString, QString> registrars;
};

void checkFragment(const QString &fragment) {
  FUZZ_CHECK(!fragment.contains(kMark));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t switches = in.u8();
  Texts texts(in, switches & 1);
  SynopsisInputs inputs;
  inputs.emailMode = switches & 2;
  inputs.asnSourceIsQuillnet = switches & 4;
  inputs.emailAddress = texts.next();
  inputs.domain = texts.next();
  QStringList names;  // every host name or address the generation may look up
  const int rows = in.below(6);
  for (int i = 0; i < rows; ++i) {
    if (switches & 8) {
      inputs.aList.append(texts.address());
      names.append(inputs.aList.last());
    } else {
      MailServer mx;
      mx.name = in.bit() ? texts.address() : texts.next();
      mx.preference = in.u16();
      inputs.mxList.append(mx);
      names.append(mx.name);
    }
  }
  inputs.analysedHost =
      names.isEmpty() || in.bit() ? texts.next() : names.at(in.below(names.size()));
  names.append(inputs.analysedHost);

  TableLookups lookups;
  for (const QString &name : std::as_const(names)) {
    if (in.below(4) == 0) continue;  // does not resolve
    SynopsisHostEntry entry;
    entry.officialName = texts.next();
    const int addresses = in.below(4);
    for (int k = 0; k < addresses; ++k) entry.addresses.append(texts.address());
    const int aliases = in.below(3);
    for (int k = 0; k < aliases; ++k) entry.aliases.append(texts.next());
    for (const QString &address : std::as_const(entry.addresses)) {
      if (in.bit()) lookups.routes.insert(address, {texts.next(), texts.next(), texts.next()});
      if (in.bit()) lookups.registrars.insert(address, texts.next());
    }
    lookups.hosts.insert(name, entry);
  }

  int idle = 0;
  SynopsisPass pass(
      inputs, lookups,
      [&idle](QEvent::Type type, const QString &) { idle += type == SynopsisIdleType; },
      [] { return false; });
  FUZZ_CHECK(pass.run());
  FUZZ_CHECK(idle == 0);
  const SynopsisResult &result = pass.result();
  FUZZ_CHECK(result.isEmailSynopsis == inputs.emailMode);
  if (inputs.emailMode) {
    FUZZ_CHECK(result.emailVariants.size() == rows);
    FUZZ_CHECK(result.hosts.size() == size_t(rows));
    FUZZ_CHECK(result.selectedIndex >= 0 && (rows == 0 || result.selectedIndex < rows));
  } else {
    FUZZ_CHECK(result.emailVariants.isEmpty());
    FUZZ_CHECK(result.hosts.size() == 1);
    FUZZ_CHECK(result.selectedIndex == 0);
  }
  for (const QString &variant : result.emailVariants) checkFragment(variant);
  for (const auto &host : result.hosts) {
    FUZZ_CHECK(host != nullptr);
    const qsizetype n = host->resolved ? host->dns.size() : 1;
    FUZZ_CHECK(host->resolved ? n >= 1 : host->dns.isEmpty());
    FUZZ_CHECK(host->routing.size() == n && host->registries.size() == n &&
               host->intercept.size() == n);
    FUZZ_CHECK(host->selectedDns >= 0 && host->selectedDns < n);
    for (const QStringList *list :
         {&host->dns, &host->routing, &host->registries, &host->intercept})
      for (const QString &fragment : *list) checkFragment(fragment);
  }
  return 0;
}
